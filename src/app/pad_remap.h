#pragma once
// Carrying the manual edits of one side over to a new extraction of its pads.
//
// Overrides and confirmations are keyed by pad id, and ids are only positions in one
// extraction (1..n in row order): after the side's pads are extracted again — other filters,
// another source layer — the same id names another pad. So every edited pad is looked up by
// its signature (centre, width, height, shape) among the new pads and its edits move to that
// pad's id; edits whose pad is not among the new pads are dropped, and counted so that the
// user is told.
#include <cstddef>
#include <vector>

#include "core/identify/layer_class.h"
#include "core/pads/pad_record.h"
#include "store/manual_edits.h"

namespace kv {

// Centre and sizes agree within this (mm), and the shape is the same.
inline constexpr double kPadSignatureTolerance = 0.001;

bool same_pad_signature(const PadRecord& a, const PadRecord& b);

// Re-keys the side's overrides and confirmations from `old_pads` to `new_pads`; returns the
// number of edited pads (ids with an override or a confirmation) that were dropped. Each new
// pad takes the edits of at most one old pad.
std::size_t remap_side_edits(ManualEditSnapshot& edits, LayerSide side,
                             const std::vector<PadRecord>& old_pads,
                             const std::vector<PadRecord>& new_pads);

}  // namespace kv
