#include "core/board/board_pads.h"

namespace kv {

// Pad extraction is not built yet: both sides stay empty.
BoardPads extract_board_pads(const Board& /*board*/) { return {}; }

}  // namespace kv
