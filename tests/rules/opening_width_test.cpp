/*
 * Checks that opening_width finds the narrowest width of an opening at any angle, and the largest
 * such width when there are several rings. A table pairs outlines with expected widths, including
 * degenerate rings that must give zero.
 */
#include "rules/opening_width.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "rules/templates.h"
#include "support/stencil_builders.h"

namespace kv {
namespace {

using test::turned_rect;

// A home-plate pentagon 1.0 long and 0.3 wide, pointed at +x, turned about the origin.
Ring home_plate(double rot) {
  // The ring is built around the origin, then turned and moved to (3, -2), so the width must not
  // depend on position either. Its long sides at y = -0.15 and 0.15 set the expected 0.3.
  return place_at_pad({{{-0.5, -0.15}, {0.35, -0.15}, {0.5, 0.0}, {0.35, 0.15}, {-0.5, 0.15}}}, rot,
                      {3, -2})
      .front();
}

// An axis-aligned box would not do: the 1.0 x 0.15 rectangle at 45° has a box about 0.81 wide both
// ways, yet its width is 0.15.
TEST(OpeningWidth, NarrowestWidthWhateverTheOrientation) {
  struct Case {
    const char* name;
    PolygonSet outline;
    double width;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  Ring rounded45 = place_at_pad({rounded_rect_ring(0, 0, 1.0, 0.3, 0.1)}, 45, {1, 1}).front();
  const Case cases[] = {
      {"axis-aligned rectangle: its short side", {turned_rect(2, 3, 1.0, 0.15)}, 0.15},
      {"rectangle at 30°", {turned_rect(2, 3, 1.0, 0.15, 30)}, 0.15},
      {"rectangle at 45°", {turned_rect(2, 3, 1.0, 0.15, 45)}, 0.15},
      {"rectangle at 90°", {turned_rect(2, 3, 1.0, 0.15, 90)}, 0.15},
      {"rounded rectangle at 45°", {rounded45}, 0.3},
      {"home plate at 0°", {home_plate(0)}, 0.3},
      {"home plate at 45°", {home_plate(45)}, 0.3},
      // Not a side of any box: the height over the longest side.
      {"equilateral triangle", {{{0, 0}, {1, 0}, {0.5, std::sqrt(3.0) / 2}}}, std::sqrt(3.0) / 2},
      {"repeated and collinear points change nothing",
       {{{0, 0}, {0, 0}, {0.5, 0}, {1, 0}, {1, 0.2}, {0, 0.2}}},
       0.2},
      {"widest of several windows",
       {turned_rect(0, 0, 1, 0.2, 45), turned_rect(3, 0, 1, 0.4, 30)},
       0.4},
      {"points on one line have no width", {{{0, 0}, {1, 1}, {2, 2}}}, 0.0},
      {"two points have no width", {{{0, 0}, {1, 1}}}, 0.0},
      {"a point that is not a number is left out",
       {{{0, 0}, {1, 0}, {nan, 5}, {1, 0.3}, {0, 0.3}}},
       0.3},
      {"no rings", {}, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Turned points carry rounding from sine and cosine, so the widths are compared within a
    // tolerance.
    EXPECT_NEAR(opening_width(c.outline), c.width, 1e-9);
  }
}

}  // namespace
}  // namespace kv
