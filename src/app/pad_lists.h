#pragma once
// Copies of pad lists for job snapshots, undo steps and the initial pads (each pad's rings
// and texts copied, its source aperture shared).
#include <vector>

#include "core/pads/pad_record.h"

namespace kv {

std::vector<PadRecord> clone_pad_list(const std::vector<PadRecord>& pads);

}  // namespace kv
