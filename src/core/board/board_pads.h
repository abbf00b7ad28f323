#pragma once
// The pad step of a board load: both sides' pads, from the side's paste layer when it has
// one, otherwise from copper ∩ solder-mask openings.
#include <cstdint>
#include <vector>

#include "core/board/board.h"

namespace kv {

struct SideExtraction {
  std::vector<PadRecord> pads;
  bool from_copper_mask = false;  // the pads came from copper ∩ solder mask
  // Read only when from_copper_mask is set: the pad count and what the filters removed.
  std::uint64_t pad_count = 0;
  std::uint64_t removed_vias = 0;
  std::uint64_t removed_marks = 0;
  std::uint64_t removed_gold_fingers = 0;
};

struct BoardPads {
  SideExtraction top;
  SideExtraction bottom;
};

// Reads the board's sorted layer records, chosen paste layers, holes, outline and box;
// runs both sides as one fork-join on the thread pool.
BoardPads extract_board_pads(const Board& board);

}  // namespace kv
