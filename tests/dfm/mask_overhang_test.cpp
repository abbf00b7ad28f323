#include "dfm/mask_overhang.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "core/geometry/kernel.h"
#include "support/stencil_builders.h"

namespace kv {
namespace {

using test::turned_rect;

PolygonSet box(double x0, double y0, double x1, double y1) {
  return {{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}};
}

MaskPiece dark(const PolygonSet& p) { return {&p, false, {}}; }
MaskPiece clear(const PolygonSet& p) { return {&p, true, {}}; }

TEST(MaskOverhang, DistanceOfTheOpeningFromTheMaskOpenings) {
  // A U-shaped mask opening 1.2 wide: two legs 0.3 wide and a base 0.3 high, open at the top.
  const PolygonSet u = {
      {{0, 0}, {1.2, 0}, {1.2, 1.2}, {0.9, 1.2}, {0.9, 0.3}, {0.3, 0.3}, {0.3, 1.2}, {0, 1.2}}};
  const PolygonSet square = box(0, 0, 1, 1);
  const PolygonSet frame = box(-0.6, -0.6, 1.6, 1.6);
  const PolygonSet bar = box(0.3, 0.3, 0.9, 1.2);
  const PolygonSet island = box(0.4, 0.4, 0.6, 0.6);
  struct Case {
    const char* name;
    PolygonSet opening;
    std::vector<MaskPiece> pieces;
    std::optional<double> overhang;
  };
  const Case cases[] = {
      {"inside one piece", box(0.2, 0.2, 0.8, 0.8), {dark(square)}, std::nullopt},
      {"0.05 out: within the tolerance", box(0.2, 0.2, 1.05, 0.8), {dark(square)}, std::nullopt},
      {"0.1 out on one side", box(0.2, 0.2, 1.1, 0.8), {dark(square)}, 0.1},
      {"a corner 0.1 out along both axes",
       box(0.2, 0.2, 1.1, 1.1),
       {dark(square)},
       std::hypot(0.1, 0.1)},
      // A narrow opening lying wholly on the mask next to the window whose box it touches:
      // shrinking it by the tolerance would leave nothing to test.
      {"a narrow opening beside the window", box(1.0, 0.2, 1.1, 0.8), {dark(square)}, 0.1},
      {"a leg of the U", box(0.05, 0.4, 0.25, 1.1), {dark(u)}, std::nullopt},
      {"over a leg and the gap between the legs", box(0.1, 0.4, 0.8, 1.1), {dark(u)}, 0.3},
      {"the gap filled by a second piece",
       box(0.1, 0.4, 0.8, 1.1),
       {dark(u), dark(bar)},
       std::nullopt},
      // Its outline lies 0.2 from the window around the hole.
      {"a clear piece cuts a hole under the opening",
       box(0.2, 0.2, 0.8, 0.8),
       {dark(frame), clear(square)},
       0.2},
      // The outline lies on the window, the island 0.1 from it.
      {"an island of mask under the opening", box(0, 0, 1, 1), {dark(frame), clear(island)}, 0.1},
      {"a clear piece drawn before the dark one removes nothing",
       box(0.2, 0.2, 0.8, 0.8),
       {clear(square), dark(frame)},
       std::nullopt},
      {"pieces without polygons open nothing",
       box(0.2, 0.2, 0.8, 0.8),
       {MaskPiece{nullptr, false, {}}},
       std::nullopt},
      {"an empty opening", {}, {dark(square)}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<double> got = mask_overhang(c.opening, c.pieces, 0.06);
    ASSERT_EQ(got.has_value(), c.overhang.has_value());
    if (got) {
      EXPECT_NEAR(*got, *c.overhang, 2e-5);
    }
  }
}

TEST(MaskOverhang, RoundedWindowsAsTheirHull) {
  // A rounded mask window built as a macro draws it, of rectangles and circles: where the
  // circles' chords (no vertex on the axes) meet the straight edges they leave small steps,
  // so the outline is not quite convex. Still it holds its own pad.
  std::vector<Ring> parts = {turned_rect(0, 0, 1.0, 0.8), turned_rect(0, 0, 1.2, 0.6)};
  for (auto [x, y] : {std::pair{-0.5, -0.3}, {0.5, -0.3}, {0.5, 0.3}, {-0.5, 0.3}})
    parts.push_back(regular_polygon(x, y, 0.2, 40, 4.5));
  const PolygonSet window = union_polygons(parts, {});
  ASSERT_EQ(window.size(), 1u);
  EXPECT_FALSE(
      mask_overhang({turned_rect(0, 0, 1.2, 0.8)}, std::vector<MaskPiece>{dark(window)}, 0.06));
  const std::optional<double> out =
      mask_overhang({turned_rect(0.1, 0, 1.2, 0.6)}, std::vector<MaskPiece>{dark(window)}, 0.06);
  ASSERT_TRUE(out);
  EXPECT_NEAR(*out, 0.1, 1e-3);
}

TEST(MaskOverhang, DamagedCoordinatesNeverGiveAnOverhangWithinTheTolerance) {
  // A mask object of a damaged file: a point that is not a number and coordinates far apart
  // in scale. Its box and its distances disagree; no finding may claim to lie within the
  // tolerance (it once came back as an overhang of 0).
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const PolygonSet piece = {{{-6.4, -2.75}, {-6.2, 2.3e77}, {2.75e-135, 1.5e-47}, {6.35, nan}}};
  for (const PolygonSet& opening : {PolygonSet{{{-6.4, -6.4}}}, box(-6.5, -6.5, -6.3, -6.3)}) {
    const std::optional<double> got =
        mask_overhang(opening, std::vector<MaskPiece>{dark(piece)}, 0.255);
    if (got) {
      EXPECT_GT(*got, 0.255);
      EXPECT_TRUE(std::isfinite(*got));
    }
  }
}

}  // namespace
}  // namespace kv
