/*
 * Turns a loaded board into the pads of its top and bottom sides. A side's pads come from the
 * paste layer chosen for it; without a parsed one, they come from the first copper and solder mask
 * layers of that side in the chosen board group, together with the board's holes. Both sides are
 * worked out at once from the same board, which is only read.
 */
#include "core/board/board_pads.h"

#include <set>
#include <string>

#include <tbb/parallel_invoke.h>

#include "core/pads/paste_pads.h"

namespace kv {
namespace {

std::optional<std::size_t> first_layer(const Board& board, LayerKind kind, LayerSide side) {
  for (std::size_t i = 0; i < board.layers.size(); ++i) {
    const LayerRecord& r = board.layers[i];
    if (r.gerber_layer && r.layer_class.kind == kind && r.layer_class.side == side &&
        in_board_group(r, board.board_group)) {
      return i;
    }
  }
  return std::nullopt;
}

// Null covers three cases alike: no index, an index past the end, and a record without a parsed
// layer.
const GerberLayer* layer_at(const Board& board, std::optional<std::size_t> i) {
  if (!i || *i >= board.layers.size()) return nullptr;
  return board.layers[*i].gerber_layer.get();
}

}  // namespace

std::optional<CopperMaskPair> copper_mask_pair(const Board& board, LayerSide side) {
  const auto mask = first_layer(board, LayerKind::SolderMask, side);
  const auto copper = first_layer(board, LayerKind::Copper, side);
  // A pair is given only when both layers are parsed, so callers may dereference them without a
  // check.
  if (!mask || !copper) return std::nullopt;
  return CopperMaskPair{*mask, *copper};
}

std::vector<Hole> holes_for_pad_filters(const Board& board) {
  std::set<std::string> gerber_drill;
  for (const LayerRecord& r : board.layers)
    if (r.gerber_layer && r.file_kind == FileKind::Gerber && r.layer_class.kind == LayerKind::Drill)
      gerber_drill.insert(r.name);
  std::vector<Hole> holes = board.holes;
  if (gerber_drill.empty()) return holes;
  for (Hole& h : holes) {
    // Only slots from Gerber drill layers are moved to their midpoint, as Excellon slots already
    // stand there: x 2 with end.x 6 becomes 4.
    if (h.kind != HoleKind::Slot || !gerber_drill.contains(h.file)) continue;
    h.x = (h.x + h.end.x) / 2.0;
    h.y = (h.y + h.end.y) / 2.0;
  }
  return holes;
}

SideExtraction extract_side_pads(const Board& board, LayerSide side, PadFilterFlags filters) {
  SideExtraction out;
  const std::optional<std::size_t> paste =
      side == LayerSide::Top ? board.top_paste : board.bottom_paste;
  if (const GerberLayer* layer = layer_at(board, paste)) {
    out.pads = extract_pads_from_regions(*layer, side, kPadMinArea, kPadMaxArea);
    out.pad_count = out.pads.size();
    // A paste layer that yields no pads still ends here, with no fallback to copper and mask.
    return out;
  }
  const auto pair = copper_mask_pair(board, side);
  if (!pair) return out;
  CopperMaskPads r = extract_pads_copper_mask(
      *board.layers[pair->mask].gerber_layer, *board.layers[pair->copper].gerber_layer,
      holes_for_pad_filters(board), board.outline, board.bbox, side, filters);
  out.pads = std::move(r.pads);
  out.pad_count = out.pads.size();
  out.from_copper_mask = !out.pads.empty();
  out.removed_vias = r.removed_vias;
  out.removed_marks = r.removed_marks;
  out.removed_gold_fingers = r.removed_gold_fingers;
  return out;
}

BoardPads extract_board_pads(const Board& board) {
  BoardPads out;
  // Each task writes only its own side's member, so no lock is needed.
  tbb::parallel_invoke([&] { out.top = extract_side_pads(board, LayerSide::Top); },
                       [&] { out.bottom = extract_side_pads(board, LayerSide::Bottom); });
  return out;
}

}  // namespace kv
