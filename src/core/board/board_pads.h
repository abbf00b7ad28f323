#pragma once
// The pad step of a board load: both sides' pads, from the side's paste layer when it has
// one, otherwise from copper ∩ solder-mask openings.
#include <cstdint>
#include <optional>
#include <vector>

#include "core/board/board.h"
#include "core/pads/copper_mask.h"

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

// The filters of a board load: vias, marks and gold fingers, no test points.
inline constexpr PadFilterFlags kLoadPadFilters{true, true, true, false};

// The solder-mask and copper layers of a side without paste: the first of each kind on that
// side (indices into board.layers, records with a parsed layer only, of the chosen board).
struct CopperMaskPair {
  std::size_t mask = 0;
  std::size_t copper = 0;
};
std::optional<CopperMaskPair> copper_mask_pair(const Board& board, LayerSide side);

// One side: the paste layer when the side has one (a paste layer without pads leaves the
// side empty), else copper ∩ solder mask with the given filters, else nothing.
SideExtraction extract_side_pads(const Board& board, LayerSide side,
                                 PadFilterFlags filters = kLoadPadFilters);

// Reads the board's sorted layer records, chosen paste layers, holes, outline and box;
// runs both sides as one fork-join on the thread pool.
BoardPads extract_board_pads(const Board& board);

// The holes as copper ∩ mask extraction reads them: a slot taken from a Gerber drill layer
// (position at its first end) gets its midpoint as position, like an Excellon slot.
std::vector<Hole> holes_for_pad_filters(const Board& board);

}  // namespace kv
