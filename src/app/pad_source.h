#pragma once
// Where each side's pads were extracted from. The App records it with the pads (and every
// undo step that carries pads keeps it), and the project file stores it by layer file names,
// so that a reopened project extracts its pads the same way.
#include <cstddef>
#include <optional>

#include "app/jobs.h"
#include "core/board/board.h"
#include "core/pads/copper_mask.h"
#include "store/project_openings.h"

namespace kv {

// The record of a source chosen for an extraction. Filters are kept for copper ∩ mask only
// (the regions of a layer are not filtered).
PadSourceRecord pad_source_record(const Board& board, const PadSourceChoice& choice,
                                  PadFilterFlags filters);

// The regions of one board layer.
PadSourceRecord layer_pad_source(const Board& board, std::size_t layer_index);

// What the board loader extracts for a side when it extracts pads: the side's paste layer,
// else the first copper and solder-mask layers of that side with the load filters.
PadSourceRecord loader_pad_source(const Board& board, LayerSide side);

// The layers of a record on this board (the first parsed layer of each stored name); none
// when a named layer is not on the board. A record of kind None resolves to no source.
std::optional<PadSourceChoice> resolve_pad_source(const Board& board,
                                                  const PadSourceRecord& record);

}  // namespace kv
