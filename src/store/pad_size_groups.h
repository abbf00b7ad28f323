#pragma once
// Pads counted by specification: pads of one shape whose longer and shorter sides agree to a
// hundredth of a millimetre, whatever their orientation.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/pads/pad_record.h"

namespace kv {

struct PadSizeGroup {
  std::vector<std::uint32_t> pad_ids;  // in the order of the input
  double max_side = 0.0;               // of the group's first pad, rounded to 0.001 mm
  double min_side = 0.0;
  std::size_t count = 0;  // pad_ids.size()
  PadShape shape = PadShape::Custom;
  friend bool operator==(const PadSizeGroup&, const PadSizeGroup&) = default;
};

// Largest group first; groups of equal count in the order their first pad appears.
std::vector<PadSizeGroup> group_pads_by_size(std::span<const PadRecord> pads);

}  // namespace kv
