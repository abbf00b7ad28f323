/*
 * Checks how stencil openings are stepped into a centred array on a foil, and how far that array
 * runs past the foil's margins. A shared helper supplies the settings, tests change the fields
 * they are about, and step_and_repeat turns openings, outline, board box, settings and side into
 * one layout whose copies, outlines, fiducials, title and frame are compared with hand-computed
 * positions in millimetres. The last test has no fixed results: it measures the laid-out copies
 * and fiducials and expects foil_overflow to report the same distances from the same input.
 */
#include "rules/layout.h"

#include <gtest/gtest.h>

#include "core/geometry/kernel.h"
#include "support/aperture_fixtures.h"

namespace kv {
namespace {

using test::one_to_one;
using test::opening;
using test::rect_pad_at;
using test::round_pad;

BBox box(double x0, double y0, double x1, double y1) { return BBox{x0, y0, x1, y1}; }

// Mirroring, frame and title_text keep their defaults: tests below rely on the last two being on
// and set mirroring themselves. The 370 x 470 sheet enters the hand-computed origins, so another
// size would shift those numbers.
PanelSettings panel(std::uint32_t cols, std::uint32_t rows, double gx, double gy) {
  PanelSettings s;
  s.title = "PCB top T=0.12mm";
  s.sheet_width = 370;
  s.sheet_height = 470;
  s.columns = cols;
  s.rows = rows;
  s.gap_x = gx;
  s.gap_y = gy;
  return s;
}

TEST(StepAndRepeat, ArrayIsCentredWithFiducialsAndTitle) {
  const auto pad = rect_pad_at({10, 20}, 1.0, 0.5);
  const std::vector<StencilAperture> list{one_to_one(pad)};
  const PolygonSet outline{rect_ring(50, 25, 100, 50)};
  // The origin is half of what the array leaves free: (370 - 205) / 2 = 82.5 and (470 - 158) / 2 =
  // 156. Gaps count only between cells, so three rows add two of them.
  const auto lay =
      step_and_repeat(list, outline, box(0, 0, 100, 50), panel(2, 3, 5, 4), LayerSide::Top);

  // One opening in 2 x 3 cells. The assertion ends the test before the indexing below could run
  // past the vector.
  ASSERT_EQ(lay.copies.size(), 6u);
  ASSERT_EQ(lay.outlines.size(), 6u);
  // W = 205, H = 158, origin (82.5, 156); second column 105 mm to the right, rows 54 apart.
  EXPECT_DOUBLE_EQ(lay.copies[0].rect->center.x, 82.5 + 10);
  EXPECT_DOUBLE_EQ(lay.copies[0].rect->center.y, 156 + 20);
  // Copies run along a row first: index 1 is the second column, index 2 the first column of the
  // second row.
  EXPECT_DOUBLE_EQ(lay.copies[1].rect->center.x, 82.5 + 105 + 10);
  EXPECT_DOUBLE_EQ(lay.copies[2].rect->center.y, 156 + 54 + 20);
  EXPECT_DOUBLE_EQ(lay.outlines[0][0].x, 82.5);
  EXPECT_DOUBLE_EQ(lay.outlines[0][0].y, 156);

  ASSERT_EQ(lay.fiducials.size(), 3u);
  // Fiducials sit 10 mm outside the array's corners in x and y: 82.5 - 10 = 72.5, 156 - 10 = 146,
  // 82.5 + 205 + 10 = 297.5 and 156 + 158 + 10 = 324. The fourth corner, (297.5, 324), gets none.
  EXPECT_EQ(lay.fiducials[0].center, (Point{72.5, 146}));
  EXPECT_EQ(lay.fiducials[1].center, (Point{297.5, 146}));
  EXPECT_EQ(lay.fiducials[2].center, (Point{72.5, 324}));
  EXPECT_EQ(lay.fiducials[0].diameter, 1.0);
  ASSERT_EQ(lay.texts.size(), 1u);
  EXPECT_EQ(lay.texts[0].text, "PCB top T=0.12mm");
  EXPECT_DOUBLE_EQ(lay.texts[0].x, 82.5);
  // The title starts at the array's left edge, 18 mm below its origin: 156 - 18 = 138.
  EXPECT_DOUBLE_EQ(lay.texts[0].y, 138);
  EXPECT_EQ(lay.texts[0].height, 5.0);
  ASSERT_TRUE(lay.frame);
  EXPECT_EQ(*lay.frame, (Ring{{0, 0}, {370, 0}, {370, 470}, {0, 470}}));
  EXPECT_FALSE(lay.mirrored);
}

TEST(StepAndRepeat, ZeroCountsAndEmptyBoxDegradeToOneMillimetreCells) {
  const std::vector<StencilAperture> list{one_to_one(rect_pad_at({0.2, 0.2}, 0.2, 0.2))};
  // A count of zero must lay out like a count of one. The second fiducial is compared as well
  // because its position depends on the array's width.
  const auto zero = step_and_repeat(list, {}, box(0, 0, 10, 10), panel(0, 0, 1, 1), LayerSide::Top);
  const auto one = step_and_repeat(list, {}, box(0, 0, 10, 10), panel(1, 1, 1, 1), LayerSide::Top);
  ASSERT_EQ(zero.copies.size(), 1u);
  EXPECT_EQ(zero.copies[0].outline, one.copies[0].outline);
  EXPECT_EQ(zero.fiducials[1].center, one.fiducials[1].center);

  // Empty box: every cell 1 x 1 mm, so with a 2 mm gap the columns lie 3 mm apart.
  const auto lay = step_and_repeat(list, {}, BBox{}, panel(2, 1, 2, 0), LayerSide::Top);
  ASSERT_EQ(lay.copies.size(), 2u);
  EXPECT_NEAR(lay.copies[1].outline[0][0].x - lay.copies[0].outline[0][0].x, 3.0, 1e-12);
  // The array is 2 * 1 + 2 = 4 mm wide, and the fiducials stand 10 mm beyond it on both sides.
  EXPECT_DOUBLE_EQ(lay.fiducials[1].center.x - lay.fiducials[0].center.x, 4.0 + 20.0);
}

TEST(StepAndRepeat, BottomMirrorReflectsTheArrayAndKeepsWinding) {
  // A non-symmetric opening 10 mm right of the board's left edge.
  const auto pad = rect_pad_at({10, 5}, 1.0, 1.0);
  const Ring tri{{9.5, 4.5}, {10.5, 4.5}, {9.5, 5.5}};
  const std::vector<StencilAperture> list{opening(pad, {tri})};
  const PolygonSet outline{rect_ring(50, 25, 100, 50)};
  auto s = panel(1, 1, 0, 0);
  s.mirror_bottom = true;

  const auto bot = step_and_repeat(list, outline, box(0, 0, 100, 50), s, LayerSide::Bottom);
  EXPECT_TRUE(bot.mirrored);
  // Left edge of the single centred board, 135. The mirror takes board x to x0 + 100 - x, so 9.5
  // lands at 225.5 and 10.5 at 224.5.
  const double x0 = (370 - 100) / 2.0;
  ASSERT_EQ(bot.copies.size(), 1u);
  const Ring& r = bot.copies[0].outline[0];
  // Mirrored points in reversed order: the ring stays counter-clockwise.
  EXPECT_GT(ring_signed_area(r), 0.0);
  // The triangle's first and last points share x = 9.5, so these two checks hold in either point
  // order; the sign of the area above is what proves the reversal.
  EXPECT_DOUBLE_EQ(r.back().x, x0 + 100 - 9.5);
  EXPECT_DOUBLE_EQ(r.front().x, x0 + 100 - 9.5);
  EXPECT_DOUBLE_EQ(r[1].x, x0 + 100 - 10.5);
  // The outline copy keeps its point order (its first point is the mirrored first point).
  EXPECT_DOUBLE_EQ(bot.outlines[0][0].x, x0 + 100 - 0);
  EXPECT_LT(ring_signed_area(bot.outlines[0]), 0.0);

  // mirror_bottom is still set, but it acts on the bottom side only, so the top keeps its x: 135 +
  // 9.5 = 144.5.
  const auto top = step_and_repeat(list, outline, box(0, 0, 100, 50), s, LayerSide::Top);
  EXPECT_FALSE(top.mirrored);
  EXPECT_DOUBLE_EQ(top.copies[0].outline[0][0].x, x0 + 9.5);

  // A round pad's flash centre goes through the same mirror.
  const std::vector<StencilAperture> round{one_to_one(round_pad({10, 5}, 0.5))};
  const auto rb = step_and_repeat(round, outline, box(0, 0, 100, 50), s, LayerSide::Bottom);
  ASSERT_TRUE(rb.copies[0].circle);
  EXPECT_DOUBLE_EQ(rb.copies[0].circle->x, x0 + 90);
}

TEST(StepAndRepeat, EmptyOpeningsGiveNoCopiesButTheRestOfTheDrawing) {
  auto a = one_to_one(rect_pad_at({1, 1}, 1, 1));
  // The pad record stays intact, so it is the empty outline alone that drops the copies.
  a.outline.clear();
  auto s = panel(2, 2, 1, 1);
  s.title.clear();
  const auto lay =
      step_and_repeat({a, a}, {rect_ring(5, 5, 10, 10)}, box(0, 0, 10, 10), s, LayerSide::Top);
  EXPECT_TRUE(lay.copies.empty());
  EXPECT_EQ(lay.outlines.size(), 4u);
  EXPECT_EQ(lay.fiducials.size(), 3u);
  EXPECT_TRUE(lay.frame);
  EXPECT_TRUE(lay.texts.empty());  // title_text set, but the title is empty

  // A small foil: the title never goes below 12 mm.
  s.title = "T";
  // Two 10 mm rows and a 1 mm gap need 21 mm, which puts the origin at (20 - 21) / 2 = -0.5. The
  // usual 18 mm offset would place the title at -18.5, so the lower limit decides.
  s.sheet_height = 20;
  const auto low = step_and_repeat({a}, {}, box(0, 0, 10, 10), s, LayerSide::Top);
  ASSERT_EQ(low.texts.size(), 1u);
  EXPECT_EQ(low.texts[0].y, 12.0);
  s.frame = false;
  // The title is still "T", so its absence below comes from this switch and not from an empty
  // string.
  s.title_text = false;
  const auto bare = step_and_repeat({a}, {}, box(0, 0, 10, 10), s, LayerSide::Top);
  EXPECT_FALSE(bare.frame);
  EXPECT_TRUE(bare.texts.empty());
}

// Whether an opening becomes a flash is decided from its outline, never from its area alone.
TEST(StepAndRepeat, FlashOnlyWhenTheOutlineIsThePadShape) {
  const auto rect = rect_pad_at({5, 5}, 1.2, 0.6);
  const auto circ = round_pad({5, 5}, 0.5);
  const auto obr = test::obround_pad({5, 5}, 1.6, 0.8);
  // The pad's size stays 1.2 x 0.6 in its own frame while the outline is already turned. The flash
  // must report the turned extents, 0.6 along x and 1.2 along y.
  auto turned =
      test::make_pad(PadShape::Rectangle, {5, 5}, 1.2, 0.6, rect_ring(5, 5, 0.6, 1.2), 1, 90.0);
  const double c45 = std::cos(std::numbers::pi / 4), s45 = std::sin(std::numbers::pi / 4);
  // The corners are turned 45° about the origin and then moved to (5, 5). The sides follow neither
  // axis, so this opening has to remain a polygon.
  Ring diag;
  for (const Point& p : rect_ring(0, 0, 1.2, 0.6))
    diag.push_back({5 + p.x * c45 - p.y * s45, 5 + p.x * s45 + p.y * c45});
  const auto diag_pad = test::make_pad(PadShape::Rectangle, {5, 5}, 1.2, 0.6, diag, 1, 45.0);
  // Outline and size stay those of the plain rectangle; the shape tag alone must rule out a flash.
  auto rounded = rect;
  rounded.shape = PadShape::RoundedRectangle;
  // Same area as the pad, but not where the pad is, or not its shape.
  const Ring rect_moved = rect_ring(5.3, 5, 1.2, 0.6);
  const Ring rect_reshaped = rect_ring(5, 5, 0.9, 0.8);  // 0.72 mm², like the pad
  const Ring circle_moved = circle_polygon(5, 5.2, 0.5);
  // Both triangles cover 1.2 * 0.6 / 2 = 0.36 mm², half the pad, and all their points are pad
  // corners, so matching points alone would not tell them from the pad.
  const Ring tri{{4.4, 4.7}, {5.6, 4.7}, {5.6, 5.3}};
  const Ring tri_mirror{{4.4, 4.7}, {5.6, 4.7}, {4.4, 5.3}};

  struct Case {
    const char* name;
    StencilAperture a;
    bool circle;
    bool rect;
    double w, h;  // expected flash extents along x and y
  };
  const std::vector<Case> cases{
      {"1:1 rectangle", one_to_one(rect), false, true, 1.2, 0.6},
      {"1:1 round", one_to_one(circ), true, false, 0, 0},
      {"1:1 obround", one_to_one(obr), false, true, 1.6, 0.8},
      {"rectangle turned 90°", one_to_one(turned), false, true, 0.6, 1.2},
      {"rectangle turned 45°", one_to_one(diag_pad), false, false, 0, 0},
      {"rounded rectangle 1:1", one_to_one(rounded), false, false, 0, 0},
      {"shrunk by a rule", opening(circ, offset_polygons({circ.outline}, -0.05, true)), false,
       false, 0, 0},
      {"moved, same area", opening(rect, {rect_moved}), false, false, 0, 0},
      {"reshaped, same area", opening(rect, {rect_reshaped}), false, false, 0, 0},
      {"round moved", opening(circ, {circle_moved}), false, false, 0, 0},
      {"duplicated", opening(rect, {rect.outline, rect_moved}), false, false, 0, 0},
      {"mirrored half, same area", opening(rect, {tri_mirror}), false, false, 0, 0},
      {"half", opening(rect, {tri}), false, false, 0, 0},
      {"clockwise ring", opening(rect, {Ring(rect.outline.rbegin(), rect.outline.rend())}), false,
       false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto lay =
        step_and_repeat({c.a}, {}, box(0, 0, 10, 10), panel(1, 1, 0, 0), LayerSide::Top);
    ASSERT_EQ(lay.copies.size(), 1u);
    const PlacedAperture& p = lay.copies[0];
    EXPECT_EQ(p.circle.has_value(), c.circle);
    EXPECT_EQ(p.rect.has_value(), c.rect);
    // The radius is half the pad width even when there is no round flash, so only the optional
    // circle tells whether one exists.
    EXPECT_DOUBLE_EQ(p.circle_radius, c.a.pad.width * 0.5);
    if (p.rect) {
      EXPECT_DOUBLE_EQ(p.rect->width, c.w);
      EXPECT_DOUBLE_EQ(p.rect->height, c.h);
      // Obround pads share the rectangle flash and differ by this flag.
      EXPECT_EQ(p.rect->obround, c.a.pad.shape == PadShape::Obround);
      // The 10 mm board starts at (370 - 10) / 2 = 180.
      EXPECT_DOUBLE_EQ(p.rect->center.x, 180.0 + 5.0);
    }
  }
}

// The foil check works from the openings' box alone; it must agree with where the layout
// really puts every copy and fiducial, for arrays, gaps, mirroring and boards off the origin.
TEST(FoilOverflow, AgreesWithTheLaidOutCopiesAndFiducials) {
  struct Case {
    const char* name;
    std::uint32_t cols, rows;
    double gx, gy;
    bool mirror;
    LayerSide side;
    BBox board;
    double sheet_w, sheet_h;
  };
  const std::vector<Case> cases{
      {"one board, fits", 1, 1, 0, 0, false, LayerSide::Top, box(0, 0, 100, 50), 370, 470},
      {"array on a small foil", 3, 2, 5, 4, false, LayerSide::Top, box(0, 0, 100, 50), 300, 120},
      {"mirrored bottom array", 3, 1, 2, 0, true, LayerSide::Bottom, box(-20, 5, 80, 55), 320, 100},
      {"box narrower than the openings", 1, 1, 0, 0, false, LayerSide::Top, box(5, 5, 12, 12), 40,
       40},
      {"mirrored, box narrower than the openings", 2, 1, 1, 0, true, LayerSide::Bottom,
       box(5, 5, 12, 12), 40, 40},
  };
  // Openings at both ends of the board and one outside its box to the left.
  const std::vector<StencilAperture> list{one_to_one(rect_pad_at({2, 3}, 1.0, 1.0)),
                                          one_to_one(rect_pad_at({95, 48}, 2.0, 1.0))};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PanelSettings s = panel(c.cols, c.rows, c.gx, c.gy);
    s.sheet_width = c.sheet_w;
    s.sheet_height = c.sheet_h;
    s.mirror_bottom = c.mirror;
    const StencilLayout lay = step_and_repeat(list, {}, c.board, s, c.side);
    // Largest distance by which a box crosses the margin line on any side, or exactly 0 when it
    // stays inside. For the 3 x 2 array, W = 310 on a 300 mm sheet gives an origin of -5; the
    // leftmost opening edge lies at -5 + 1.5 = -3.5, so the openings are past by kFoilMargin +
    // 3.5.
    auto past = [&](const BBox& b) {
      return std::max({kFoilMargin - b.min_x, b.max_x - (c.sheet_w - kFoilMargin),
                       kFoilMargin - b.min_y, b.max_y - (c.sheet_h - kFoilMargin), 0.0});
    };
    double openings = 0.0, fiducials = 0.0;
    for (const PlacedAperture& p : lay.copies) {
      openings = std::max(openings, past(polygons_bbox(p.outline)));
    }
    // A fiducial counts with its full disc, so half the diameter is added around the centre.
    for (const Fiducial& f : lay.fiducials) {
      const double r = f.diameter / 2;
      fiducials = std::max(
          fiducials, past(BBox{f.center.x - r, f.center.y - r, f.center.x + r, f.center.y + r}));
    }
    // With a 7 mm wide board box and an opening reaching x = 96, the box sizes the cells but the
    // openings decide the overflow; the narrow cases catch a mix-up of the two.
    const FoilOverflow got = foil_overflow(list, c.board, s, c.side);
    EXPECT_NEAR(got.openings, openings, 1e-9);
    EXPECT_NEAR(got.fiducials, fiducials, 1e-9);
    // The exact comparison with 0.0 works because past returns that literal when nothing crosses a
    // margin. The message must be empty in just that case.
    EXPECT_EQ(foil_overflow_text(got, s).empty(), openings == 0.0 && fiducials == 0.0);
  }
}

}  // namespace
}  // namespace kv
