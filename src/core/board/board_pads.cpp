#include "core/board/board_pads.h"

#include <set>
#include <string>

#include <fmt/format.h>
#include <tbb/parallel_invoke.h>

#include "core/pads/paste_pads.h"
#include "platform/out_of_memory.h"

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

const GerberLayer* layer_at(const Board& board, std::optional<std::size_t> i) {
  if (!i || *i >= board.layers.size()) return nullptr;
  return board.layers[*i].gerber_layer.get();
}

}  // namespace

std::optional<CopperMaskPair> copper_mask_pair(const Board& board, LayerSide side) {
  const auto mask = first_layer(board, LayerKind::SolderMask, side);
  const auto copper = first_layer(board, LayerKind::Copper, side);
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
    if (h.kind != HoleKind::Slot || !gerber_drill.contains(h.file)) continue;
    h.x = (h.x + h.end.x) / 2.0;
    h.y = (h.y + h.end.y) / 2.0;
  }
  return holes;
}

namespace {

const char* side_text(LayerSide side) { return side == LayerSide::Bottom ? "底层" : "顶层"; }

SideExtraction too_many_pads(LayerSide side, std::uint64_t found, std::uint64_t max_pads,
                             bool estimated) {
  SideExtraction out;
  out.refused = too_many_pads_text(side, found, max_pads, estimated);
  return out;
}

SideExtraction extract_side(const Board& board, LayerSide side, PadFilterFlags filters,
                            std::uint64_t max_pads) {
  SideExtraction out;
  const std::optional<std::size_t> paste =
      side == LayerSide::Top ? board.top_paste : board.bottom_paste;
  if (const GerberLayer* layer = layer_at(board, paste)) {
    // The boxes tell early when a layer holds far too many pads, before any outline is built.
    if (const std::size_t groups = count_overlap_groups(*layer); groups > max_pads)
      return too_many_pads(side, groups, max_pads, true);
    out.pads = extract_pads_from_regions(*layer, side, kPadMinArea, kPadMaxArea);
    if (out.pads.size() > max_pads) return too_many_pads(side, out.pads.size(), max_pads, false);
    out.pad_count = out.pads.size();
    return out;
  }
  const auto pair = copper_mask_pair(board, side);
  if (!pair) return out;
  const GerberLayer& mask = *board.layers[pair->mask].gerber_layer;
  if (const std::size_t groups = count_overlap_groups(mask); groups > max_pads)
    return too_many_pads(side, groups, max_pads, true);
  CopperMaskPads r = extract_pads_copper_mask(mask, *board.layers[pair->copper].gerber_layer,
                                              holes_for_pad_filters(board), board.outline,
                                              board.bbox, side, filters);
  if (r.pads.size() > max_pads) return too_many_pads(side, r.pads.size(), max_pads, false);
  out.pads = std::move(r.pads);
  out.pad_count = out.pads.size();
  out.from_copper_mask = !out.pads.empty();
  out.removed_vias = r.removed_vias;
  out.removed_marks = r.removed_marks;
  out.removed_gold_fingers = r.removed_gold_fingers;
  return out;
}

}  // namespace

std::string too_many_pads_text(LayerSide side, std::uint64_t found, std::uint64_t max_pads,
                               bool estimated) {
  return fmt::format("{}焊盘{} {} 个，超过每面 {} 个的上限，未提取焊盘", side_text(side),
                     estimated ? "约" : "", found, max_pads);
}

std::string pads_out_of_memory_text(LayerSide side) {
  return fmt::format("{}，未能提取{}焊盘", kOutOfMemoryText, side_text(side));
}

SideExtraction extract_side_pads(const Board& board, LayerSide side, PadFilterFlags filters,
                                 std::uint64_t max_pads) {
  return guard_memory([&] { return extract_side(board, side, filters, max_pads); },
                      [&] {
                        SideExtraction out;
                        out.refused = pads_out_of_memory_text(side);
                        out.out_of_memory = true;
                        return out;
                      });
}

BoardPads extract_board_pads(const Board& board, std::uint64_t max_pads) {
  BoardPads out;
  tbb::parallel_invoke(
      [&] { out.top = extract_side_pads(board, LayerSide::Top, kLoadPadFilters, max_pads); },
      [&] { out.bottom = extract_side_pads(board, LayerSide::Bottom, kLoadPadFilters, max_pads); });
  return out;
}

}  // namespace kv
