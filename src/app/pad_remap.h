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
#include <cstdint>
#include <map>
#include <vector>

#include "core/identify/layer_class.h"
#include "core/pads/pad_record.h"
#include "model/manual_edits.h"
#include "model/step_region.h"
#include "store/project_openings.h"

namespace kv {

// Centre and sizes agree within this (mm), and the shape is the same.
inline constexpr double kPadSignatureTolerance = 0.001;

bool same_pad_signature(const PadRecord& a, const PadRecord& b);
bool signature_matches(const PadSignature& s, const PadRecord& pad);

// The id of the new pad each signed pad became: in ascending order of the old ids, the first
// new pad (in list order) whose signature matches and that no earlier id took. Ids without a
// match are not in the result.
std::map<std::uint32_t, std::uint32_t> match_pad_signatures(const PadSignatureMap& signed_pads,
                                                            const std::vector<PadRecord>& new_pads);

// Re-keys the side's overrides and confirmations from `old_pads` to `new_pads`; returns the
// number of edited pads (ids with an override or a confirmation) that were dropped. Each new
// pad takes the edits of at most one old pad.
std::size_t remap_side_edits(ManualEditSnapshot& edits, LayerSide side,
                             const std::vector<PadRecord>& old_pads,
                             const std::vector<PadRecord>& new_pads);

// A reopened project's edits and step-region pads of one side, moved from the ids they were
// saved under to the pads of this extraction whose signatures match. An id saved without a
// signature (no pad had it when the project was saved) keeps its id unless a matched pad took
// that id. What cannot be placed is dropped and counted.
struct SavedEditsRemap {
  std::size_t dropped_edits = 0;        // pads with an override or a confirmation
  std::size_t dropped_region_pads = 0;  // pad ids of step regions
};
SavedEditsRemap remap_saved_side(ManualEditSnapshot& edits, std::vector<StepRegion>& regions,
                                 LayerSide side, const PadSignatureMap& saved,
                                 const std::vector<PadRecord>& pads);

}  // namespace kv
