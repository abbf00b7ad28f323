/*
 * Places glue dots between pairs of chip pads and checks their position, size, numbering and
 * conflict texts. Most tests go through place, which numbers the pads, makes openings from them
 * and runs the placement for the top side; one calls the conflict check directly. Pad order
 * matters throughout: it decides which pad picks its partner first, the order of the dots and
 * their ids, and the pad numbers in the texts. Lengths are in mm, and the expected conflict gaps
 * run from the edge of the dot.
 */
#include "rules/glue.h"

#include <gtest/gtest.h>

#include "core/geometry/kernel.h"
#include "support/stencil_builders.h"

namespace kv {
namespace {

using test::copy_openings;
using test::numbered;
using test::rect_pad;
using test::via;

// Only the switch is changed, because default settings place nothing. The diameters and minimum
// distances expected below therefore depend on the defaults of GlueSettings.
GlueSettings on() {
  GlueSettings s;
  s.enabled = true;
  return s;
}

// Pads may be written with id 0, since numbered gives them ids from 1 in list order. The defaults
// mean no holes and no step regions, so nothing but the pads influences the dots.
std::vector<GlueDot> place(const std::vector<PadRecord>& pads, const Board& board = {},
                           const std::vector<StepRegion>& regions = {}, GlueSettings s = on()) {
  return place_glue_dots(board, copy_openings(numbered(pads)), LayerSide::Top, regions, s);
}

TEST(GluePairing, ChipPadsPairAlongAnAxis) {
  // Centre and diameter describe the first dot only and are not looked at when no dot is expected.
  struct Case {
    const char* name;
    std::vector<PadRecord> pads;
    std::size_t dots;
    Point centre;  // of the first dot
    double diameter;
  };
  // A dot sits midway between the two pad centres, so pads at 0 and 1.6 give 0.8. A pad is used
  // once: in the row of three, the middle one is equally near to both neighbours and goes to the
  // first, leaving the third alone. With partners at 2.0 and -1.4 the nearer one wins, although it
  // comes later in the list.
  const Case cases[] = {
      {"1.0 × 0.6 pads 1.6 apart",
       {rect_pad(0, 0, 0, 1.0, 0.6), rect_pad(0, 1.6, 0, 1.0, 0.6)},
       1,
       {0.8, 0},
       0.55},
      {"vertical pair",
       {rect_pad(0, 2, 0, 0.6, 1.0), rect_pad(0, 2, 1.6, 0.6, 1.0)},
       1,
       {2, 0.8},
       0.55},
      {"0.6 apart: too close",
       {rect_pad(0, 0, 0, 1.0, 0.6), rect_pad(0, 0.6, 0, 1.0, 0.6)},
       0,
       {},
       0},
      {"4.0 apart: too far",
       {rect_pad(0, 0, 0, 1.0, 0.6), rect_pad(0, 4.0, 0, 1.0, 0.6)},
       0,
       {},
       0},
      {"0.4 off the axis",
       {rect_pad(0, 0, 0, 1.0, 0.6), rect_pad(0, 1.6, 0.4, 1.0, 0.6)},
       0,
       {},
       0},
      {"heights differ by 0.2",
       {rect_pad(0, 0, 0, 1.0, 0.6), rect_pad(0, 1.6, 0, 1.0, 0.8)},
       0,
       {},
       0},
      {"three in a row: the first two pair",
       {rect_pad(0, 0, 0, 1.0, 0.6), rect_pad(0, 1.6, 0, 1.0, 0.6), rect_pad(0, 3.2, 0, 1.0, 0.6)},
       1,
       {0.8, 0},
       0.55},
      {"nearest partner wins",
       {rect_pad(0, 0, 0, 1.0, 0.6), rect_pad(0, 2.0, 0, 1.0, 0.6), rect_pad(0, -1.4, 0, 1.0, 0.6)},
       1,
       {-0.7, 0},
       0.44},
      {"small gap: diameter raised to 0.22",
       {rect_pad(0, 0, 0, 0.6, 0.6), rect_pad(0, 0.8, 0, 0.6, 0.6)},
       1,
       {0.4, 0},
       0.22},
      {"large gap: diameter held to 1.1",
       {rect_pad(0, 0, 0, 0.6, 0.6), rect_pad(0, 3.1, 0, 0.6, 0.6)},
       1,
       {1.55, 0},
       1.1},
      {"0.2 × 0.5 pads are no chips",
       {rect_pad(0, 0, 0, 0.2, 0.5), rect_pad(0, 0.6, 0, 0.2, 0.5)},
       0,
       {},
       0},
      {"3.0 × 1.0 pads are no chips",
       {rect_pad(0, 0, 0, 1.0, 3.0), rect_pad(0, 2.0, 0, 1.0, 3.0)},
       0,
       {},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto dots = place(c.pads);
    ASSERT_EQ(dots.size(), c.dots);
    // Cases without a dot end here, before dots[0] would be read from an empty vector.
    if (dots.empty()) continue;
    EXPECT_NEAR(dots[0].center.x, c.centre.x, 1e-9);
    EXPECT_NEAR(dots[0].center.y, c.centre.y, 1e-9);
    EXPECT_NEAR(dots[0].diameter, c.diameter, 1e-9);
    EXPECT_TRUE(dots[0].conflicts.empty());
    ASSERT_EQ(dots[0].outline.size(), 1u);
    // The area is compared with a circle polygon of the same diameter, so the difference between a
    // polygon and a true circle needs no allowance.
    EXPECT_NEAR(polygons_area(dots[0].outline), polygons_area({circle_polygon(0, 0, c.diameter)}),
                1e-12);
  }
}

// Four chip pads of two components in a row, the second component 0.05 mm lower, so that it
// comes first in pad order and its inner pad lies nearest to the first component's inner pad.
TEST(GluePairing, NamedPadsPairOnlyWithinTheirComponent) {
  // The pads of b are listed first although they lie to the right, so they choose first. The pad
  // at 1.8 is 0.8 from a's pad at 1.0 but 1.0 from its own partner at 2.8, so distance alone would
  // pair across the components.
  auto row = [](std::optional<std::string> a, std::optional<std::string> b) {
    return std::vector<PadRecord>{rect_pad(0, 1.8, 0, 0.5, 0.6, 0, PadShape::Rectangle, b),
                                  rect_pad(0, 2.8, 0, 0.5, 0.6, 0, PadShape::Rectangle, b),
                                  rect_pad(0, 0, 0.05, 0.5, 0.6, 0, PadShape::Rectangle, a),
                                  rect_pad(0, 1.0, 0.05, 0.5, 0.6, 0, PadShape::Rectangle, a)};
  };
  struct Case {
    const char* name;
    std::vector<PadRecord> pads;
    std::vector<Point> centres;  // of the dots, in placement order
  };
  // With names, the midpoints are (1.8 + 2.8) / 2 = 2.3 and (0 + 1.0) / 2 = 0.5. Without them, 1.8
  // pairs with 1.0 and 2.8 with 0, and both midpoints fall on 1.4; the height 0.025 is halfway
  // between the two rows.
  const Case cases[] = {
      {"named: each component its own dot", row("R81", "R82"), {{2.3, 0}, {0.5, 0.05}}},
      // Without names the geometry decides: the nearest partner of R82's left pad is R81's
      // right pad, and the outer two pads then pair across both.
      {"unnamed: the nearest pads pair",
       row(std::nullopt, std::nullopt),
       {{1.4, 0.025}, {1.4, 0.025}}},
      {"a named pad never pairs with an unnamed one",
       {rect_pad(0, 0, 0, 1.0, 0.6, 0, PadShape::Rectangle, "C3"), rect_pad(0, 1.6, 0, 1.0, 0.6)},
       {}},
      {"empty name counts as none", row("", ""), {{1.4, 0.025}, {1.4, 0.025}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto dots = place(c.pads);
    // The sizes must agree before the loop, since k indexes both lists.
    ASSERT_EQ(dots.size(), c.centres.size());
    for (std::size_t k = 0; k < dots.size(); ++k) {
      EXPECT_NEAR(dots[k].center.x, c.centres[k].x, 1e-9);
      EXPECT_NEAR(dots[k].center.y, c.centres[k].y, 1e-9);
    }
  }
}

TEST(GluePairing, OffOrTooFewOpeningsGiveNoDots) {
  const std::vector<PadRecord> pair{rect_pad(0, 0, 0, 1.0, 0.6), rect_pad(0, 1.6, 0, 1.0, 0.6)};
  // GlueSettings{} replaces the enabled default of place, so even a valid pair gives nothing.
  EXPECT_TRUE(place(pair, {}, {}, GlueSettings{}).empty());
  EXPECT_TRUE(place({pair[0]}).empty());
  // An opening without rings is no candidate.
  auto openings = copy_openings(numbered(pair));
  // The pad record stays in place; only its rings go. One candidate is left, which has no partner.
  openings[1].outline.clear();
  EXPECT_TRUE(place_glue_dots({}, openings, LayerSide::Top, {}, on()).empty());
}

TEST(GlueConflicts, TextsAndSidewaysShift) {
  // A pair along x with its dot at (0.8, 0), diameter 0.55 (radius 0.275).
  const std::vector<PadRecord> pair{rect_pad(0, 0, 0, 1.0, 0.6), rect_pad(0, 1.6, 0, 1.0, 0.6)};
  struct Case {
    const char* name;
    std::vector<Hole> holes;
    std::vector<StepRegion> regions;
    std::vector<PadRecord> extra;
    Point centre;
    std::vector<std::string> conflicts;
  };
  // The border at x = 0.9 is 0.1 from the dot centre, less than the radius of 0.275, so the
  // reported gap is held at 0.00. The dot can only shift along y, across the pair, which never
  // changes its distance to this border.
  StepRegion region = test::step_region(LayerSide::Top, {}, 0.1, {0.9, -3, 5, 3});
  StepRegion far = region;
  far.bbox = {3.575, -3, 6, 3};  // 2.775 mm from the centre: beyond the 2 mm search band
  StepRegion other_side = region;
  other_side.side = LayerSide::Bottom;
  // A via's gap is the centre distance less both radii: 0.55 - 0.15 - 0.275 = 0.125, and moving up
  // by 0.15 makes it 0.275, above the required 0.25. With vias at 0.525 on both sides the gap is
  // 0.10, and leaving one means nearing the other; the text then gives the gap at the unshifted
  // place.
  const Case cases[] = {
      {"free", {}, {}, {}, {0.8, 0}, {}},
      // Via edge 0.125 mm from the dot's edge; shifting 0.15 mm up clears it.
      {"via below, dot moves up", {via(0.8, -0.55, 0.3)}, {}, {}, {0.8, 0.15}, {}},
      {"vias on both sides: dot stays with the text",
       {via(0.8, -0.525, 0.3), via(0.8, 0.525, 0.3)},
       {},
       {},
       {0.8, 0},
       {"距过孔过近 (0.10mm < 0.25mm)"}},
      {"step border 0.1 away across x",
       {},
       {region},
       {},
       {0.8, 0},
       {"距阶梯边界过近 (0.00mm < 0.40mm)"}},
      {"step region beyond the band", {}, {far}, {}, {0.8, 0}, {}},
      {"step region of the other side", {}, {other_side}, {}, {0.8, 0}, {}},
      // Chip openings 0.3 mm above and below the dot's edge: every shift stays too close. The
      // cell below is visited first, so the lower one (#4) is named.
      {"neighbouring chip openings",
       {},
       {},
       {rect_pad(0, 0.8, 0.825, 0.6, 0.5), rect_pad(0, 0.8, -0.825, 0.6, 0.5)},
       {0.8, 0},
       {"距邻近锡膏孔 #4 过近 (0.30mm)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board board;
    board.holes = c.holes;
    std::vector<PadRecord> pads = pair;
    // The extra pads follow the pair, so the pair keeps numbers 1 and 2, its dot stays first, and
    // the second extra pad becomes #4.
    for (const PadRecord& p : c.extra) pads.push_back(p);
    const auto dots = place(pads, board, c.regions);
    // At least one dot, not exactly one, because the extra pads may pair with each other as well.
    ASSERT_GE(dots.size(), 1u);
    EXPECT_NEAR(dots[0].center.x, c.centre.x, 1e-9);
    EXPECT_NEAR(dots[0].center.y, c.centre.y, 1e-9);
    EXPECT_EQ(dots[0].conflicts, c.conflicts);
  }
}

TEST(GlueConflicts, AllThreeKindsInCheckOrder) {
  std::vector<PadRecord> pads =
      numbered({rect_pad(0, 0, 0, 1.0, 0.6), rect_pad(0, 1.6, 0, 1.0, 0.6),
                rect_pad(0, 0.8, 0.825, 0.6, 0.5)});
  const auto openings = copy_openings(pads);
  Board board;
  board.holes = {via(9, 9, 0.3), via(0.8, -0.505, 0.3)};
  const std::vector<StepRegion> regions{
      test::step_region(LayerSide::Top, {}, 0.1, {0.425, -3, 5, 3})};
  const GlueSettings settings = on();
  const GluePlacementContext ctx =
      build_glue_context(board, openings, LayerSide::Top, regions, settings);
  // Calling the check directly keeps the dot where it is, with no shifting. The via gives 0.505 -
  // 0.15 - 0.275 = 0.08, and the one at (9, 9) is too far to count. The dot centre lies inside the
  // region, yet its border at 0.425 still counts: 0.375 - 0.275 = 0.10. The pair's own openings
  // are only 0.025 from the dot and are not named.
  EXPECT_EQ(
      check_glue_dot_conflicts(ctx, 0.8, 0, 0.275, 0, 1),
      (std::vector<std::string>{"距过孔过近 (0.08mm < 0.25mm)", "距阶梯边界过近 (0.10mm < 0.40mm)",
                                "距邻近锡膏孔 #3 过近 (0.30mm)"}));
}

TEST(GlueDots, IdsCountEveryDotInPlacementOrder) {
  std::vector<PadRecord> pads;
  for (int k = 0; k < 4; ++k) {
    pads.push_back(rect_pad(0, k * 5.0, 0, 1.0, 0.6));
    pads.push_back(rect_pad(0, k * 5.0 + 1.6, 0, 1.0, 0.6));
  }
  Board board;
  // Vias on both sides of the second pair's dot: it keeps its conflict and its number.
  board.holes = {via(5.8, -0.525, 0.3), via(5.8, 0.525, 0.3)};
  // Partners are 1.6 apart and the next pair starts 3.4 further on, so the pads pair as listed and
  // the dots follow from left to right. A dot with a conflict still uses up its number; the third
  // dot stays 3.
  const auto dots = place(pads, board);
  ASSERT_EQ(dots.size(), 4u);
  for (std::uint32_t k = 0; k < 4; ++k) EXPECT_EQ(dots[k].id, k + 1);
  EXPECT_FALSE(dots[1].conflicts.empty());
  EXPECT_TRUE(dots[2].conflicts.empty());
}

}  // namespace
}  // namespace kv
