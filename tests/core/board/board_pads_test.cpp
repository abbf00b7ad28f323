/*
 * Checks how the pads of each board side are found: from the paste layer if the side has one, else
 * from copper and mask together, with pads over vias taken out. The boards are built in memory
 * from short Gerber texts, so no file is loaded. Layer choices are indexes into the board's layer
 * list, which makes the order of the push_back calls matter. The last test covers the hole list
 * that is prepared for the pad filters.
 */
#include <memory>

#include <gtest/gtest.h>

#include "../pads/gerber_text.h"
#include "core/board/board_pads.h"

namespace kv {
namespace {

using test::flash_at;
using test::gerber_layer;

// The path is just the name again; the layer comes from the body text, not from disk.
LayerRecord record(std::string name, LayerKind kind, LayerSide side, std::string body) {
  LayerRecord r;
  r.name = name;
  r.path = name;
  r.file_kind = FileKind::Gerber;
  r.layer_class.kind = kind;
  r.layer_class.side = side;
  r.gerber_layer = std::make_shared<const GerberLayer>(gerber_layer(body, name));
  return r;
}

// Three pads in a row, as paste, copper or mask.
std::string three_pads(const char* aperture) {
  return fmt::format("%ADD10{}*%\nD10*\n", aperture) + flash_at(0, 0) + flash_at(3, 0) +
         flash_at(6, 0);
}

TEST(BoardPads, PasteWhereThereIsPasteElseCopperAndMask) {
  Board b;
  b.layers.push_back(record("top.gtp", LayerKind::Paste, LayerSide::Top, three_pads("R,1X1")));
  b.layers.push_back(record("bot.gbl", LayerKind::Copper, LayerSide::Bottom, three_pads("R,1X1")));
  b.layers.push_back(
      record("bot.gbs", LayerKind::SolderMask, LayerSide::Bottom, three_pads("R,1.2X1.2")));
  b.top_paste = 0;
  // A via under the middle bottom pad.
  Hole h;
  // The pads sit at x = 0, 3 and 6, so this hole hits the middle one.
  h.x = 3;
  h.diameter = 0.5;
  b.holes.push_back(h);

  const BoardPads pads = extract_board_pads(b);
  EXPECT_FALSE(pads.top.from_copper_mask);
  EXPECT_EQ(pads.top.pads.size(), 3u);
  EXPECT_EQ(pads.top.pad_count, 3u);
  EXPECT_EQ(pads.top.pads[0].source, PadSource::Flash);
  EXPECT_EQ(pads.top.pads[0].side, LayerSide::Top);

  EXPECT_TRUE(pads.bottom.from_copper_mask);
  EXPECT_EQ(pads.bottom.pad_count, 2u);
  EXPECT_EQ(pads.bottom.removed_vias, 1u);
  ASSERT_EQ(pads.bottom.pads.size(), 2u);
  // Numbered after the via pad is dropped: the pad at x = 6 is the third drawn but gets id 2.
  EXPECT_EQ(pads.bottom.pads[1].id, 2u);
  EXPECT_EQ(pads.bottom.pads[1].side, LayerSide::Bottom);

  // A paste layer without pads leaves its side empty; copper and mask are not tried then.
  b.layers.push_back(record("bot.gbp", LayerKind::Paste, LayerSide::Bottom, ""));
  // The three layers above hold indexes 0 to 2, so the new paste layer is 3.
  b.bottom_paste = 3;
  const SideExtraction bottom = extract_side_pads(b, LayerSide::Bottom);
  EXPECT_TRUE(bottom.pads.empty());
  EXPECT_FALSE(bottom.from_copper_mask);
}

// Copper without a mask on the same side makes no pair, so it yields no pads.
TEST(BoardPads, SidesWithoutLayersStayEmpty) {
  Board b;
  b.layers.push_back(record("top.gtl", LayerKind::Copper, LayerSide::Top, three_pads("R,1X1")));
  const BoardPads pads = extract_board_pads(b);
  EXPECT_TRUE(pads.top.pads.empty());
  EXPECT_FALSE(pads.top.from_copper_mask);
  EXPECT_TRUE(pads.bottom.pads.empty());
  EXPECT_FALSE(copper_mask_pair(b, LayerSide::Top));
}

TEST(BoardPads, GerberDrillSlotsAreGivenTheirMidpoint) {
  Board b;
  // This record marks drill.gbr as a Gerber file; board.drl has no such record, so its slot is
  // left as it is.
  b.layers.push_back(record("drill.gbr", LayerKind::Drill, LayerSide::None, ""));
  Hole gerber_slot;
  gerber_slot.kind = HoleKind::Slot;
  gerber_slot.x = 0;  // its first end
  gerber_slot.end = {4, 0};
  gerber_slot.file = "drill.gbr";
  Hole excellon_slot = gerber_slot;
  excellon_slot.x = 2;  // already the midpoint
  excellon_slot.file = "board.drl";
  b.holes = {gerber_slot, excellon_slot};
  const std::vector<Hole> holes = holes_for_pad_filters(b);
  // Midpoint of 0 and 4. The end point stays unchanged, as checked below.
  EXPECT_DOUBLE_EQ(holes[0].x, 2);
  EXPECT_DOUBLE_EQ(holes[1].x, 2);
  EXPECT_EQ(holes[0].end, (Point{4, 0}));
}

}  // namespace
}  // namespace kv
