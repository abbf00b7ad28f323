#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "core/geometry/kernel.h"

namespace kv {
namespace {

TEST(CirclePolygon, PointCountHoldsTheChordErrorWithinItsLimits) {
  struct Case {
    double diameter;
    std::size_t points;
  };
  const Case cases[] = {
      {-1.0, 8},   {0.0, 8},  {0.001, 8},  // radius <= 0.0005: fixed 8
      {0.002, 16},                         // lower limit
      {0.1, 23},   {0.5, 50}, {1.0, 71},  {10.0, 223}, {200.0, 720}, {5000.0, 720},  // upper limit
  };
  for (const Case& c : cases) {
    const Ring r = circle_polygon(1.0, -2.0, c.diameter);
    EXPECT_EQ(r.size(), c.points) << "diameter " << c.diameter;
  }
}

TEST(CirclePolygon, StartsAtAngleZeroRunsCounterClockwiseOnTheRadius) {
  const Ring r = circle_polygon(3.0, 4.0, 2.0);
  ASSERT_FALSE(r.empty());
  EXPECT_DOUBLE_EQ(r[0].x, 4.0);
  EXPECT_DOUBLE_EQ(r[0].y, 4.0);
  EXPECT_GT(r[1].y, 4.0);  // second point above the first: counter-clockwise
  EXPECT_GT(ring_signed_area(r), 0.0);
  double worst = 0.0;
  for (const Point& p : r)
    worst = std::max(worst, std::fabs(std::hypot(p.x - 3.0, p.y - 4.0) - 1.0));
  EXPECT_LT(worst, 1e-12);
  // The chord error (sagitta of one step) stays within 0.0005 mm.
  const double step = 2.0 * std::numbers::pi / static_cast<double>(r.size());
  EXPECT_LE(1.0 - std::cos(step / 2.0), 0.0005 + 1e-15);
}

TEST(ObroundRing, HalfCirclesAtBothEndsCounterClockwise) {
  // r = 0.5: n = ceil(pi / (2 acos(0.999))) = 36 steps per half circle, 2n + 2 points.
  const Ring h = obround_ring(0, 0, 2, 1);
  ASSERT_EQ(h.size(), 74u);
  EXPECT_NEAR(h.front().x, 0.5, 1e-12);
  EXPECT_NEAR(h.front().y, -0.5, 1e-12);
  EXPECT_NEAR(h[36].x, 0.5, 1e-12);  // end of the right half circle
  EXPECT_NEAR(h[36].y, 0.5, 1e-12);
  EXPECT_NEAR(h[37].x, -0.5, 1e-12);  // start of the left one
  EXPECT_NEAR(h[37].y, 0.5, 1e-12);
  EXPECT_NEAR(h.back().x, -0.5, 1e-12);
  EXPECT_NEAR(h.back().y, -0.5, 1e-12);
  EXPECT_GT(ring_signed_area(h), 0.0);
  EXPECT_NEAR(ring_signed_area(h), 1.0 + std::numbers::pi * 0.25, 2e-3);

  const Ring v = obround_ring(0, 0, 1, 2);  // tall: caps above and below
  ASSERT_EQ(v.size(), 74u);
  EXPECT_NEAR(v.front().x, 0.5, 1e-12);
  EXPECT_NEAR(v.front().y, 0.5, 1e-12);
  EXPECT_NEAR(v.back().x, 0.5, 1e-12);
  EXPECT_NEAR(v.back().y, -0.5, 1e-12);
  EXPECT_GT(ring_signed_area(v), 0.0);
}

TEST(ObroundRing, LimitsAndTheCircleCase) {
  EXPECT_EQ(obround_ring(0, 0, 0.0008, 0.01).size(), 10u);  // r <= 0.0005: 4 steps
  EXPECT_EQ(obround_ring(0, 0, 0.004, 0.01).size(), 18u);   // lower limit 8 steps
  EXPECT_EQ(obround_ring(0, 0, 5000, 6000).size(), 1442u);  // upper limit 720 steps
  EXPECT_EQ(obround_ring(1, 2, 1, 1), circle_polygon(1, 2, 1));
}

TEST(RegularPolygon, FewerThanThreeVerticesGiveATriangleAndRotationTurnsIt) {
  for (int n : {-5, 0, 1, 2, 3}) EXPECT_EQ(regular_polygon(0, 0, 2, n, 0).size(), 3u) << n;
  const Ring sq = regular_polygon(1, 1, 2, 4, 90);
  ASSERT_EQ(sq.size(), 4u);
  EXPECT_NEAR(sq[0].x, 1.0, 1e-12);
  EXPECT_NEAR(sq[0].y, 2.0, 1e-12);
  EXPECT_NEAR(sq[1].x, 0.0, 1e-12);
  EXPECT_NEAR(ring_signed_area(sq), 2.0, 1e-12);
}

TEST(RectRing, CounterClockwiseFromLowerLeft) {
  EXPECT_EQ(rect_ring(1, 2, 4, 2), (Ring{{-1, 1}, {3, 1}, {3, 3}, {-1, 3}}));
}

TEST(Measures, SignedAreaAndCoveredArea) {
  const Ring ccw{{0, 0}, {2, 0}, {2, 2}, {0, 2}};
  const Ring cw_hole{{0.5, 0.5}, {0.5, 1.5}, {1.5, 1.5}, {1.5, 0.5}};
  EXPECT_DOUBLE_EQ(ring_signed_area(ccw), 4.0);
  EXPECT_DOUBLE_EQ(ring_signed_area(cw_hole), -1.0);
  EXPECT_EQ(ring_signed_area(Ring{{0, 0}, {1, 1}}), 0.0);
  EXPECT_DOUBLE_EQ(polygons_area({ccw, cw_hole}), 3.0);
  EXPECT_EQ(polygons_area({}), 0.0);
  // Far from the origin the area keeps its precision (the shoelace sum over absolute
  // coordinates would be off by about 1e-5 here; the input itself is good to about 1e-13).
  Ring far = rect_ring(987654.321, -123456.789, 0.001, 0.002);
  EXPECT_NEAR(ring_signed_area(far), 2e-6, 1e-12);
}

TEST(Measures, CentroidOfRingsAndDegenerateRings) {
  struct Case {
    const char* what;
    Ring ring;
    Point expect;
  };
  const double nan = std::nan("");
  const Case cases[] = {
      {"empty", {}, {0, 0}},
      {"single point", {{3, -4}}, {3, -4}},
      {"zero-area line", {{0, 0}, {4, 2}, {2, 1}}, {2, 1}},
      {"NaN ignored in the box", {{1, 1}, {nan, 5}, {3, 1}}, {2, 3}},
      {"nothing is a number", {{nan, nan}}, {0, 0}},
      {"triangle", {{0, 0}, {3, 0}, {0, 3}}, {1, 1}},
      {"clockwise triangle", {{0, 0}, {0, 3}, {3, 0}}, {1, 1}},
      {"far square", rect_ring(1000.5, -2000.25, 0.2, 0.1), {1000.5, -2000.25}},
  };
  for (const Case& c : cases) {
    const Point p = ring_centroid(c.ring);
    EXPECT_NEAR(p.x, c.expect.x, 1e-9) << c.what;
    EXPECT_NEAR(p.y, c.expect.y, 1e-9) << c.what;
  }
}

TEST(Measures, PerimeterIncludesTheClosingEdge) {
  EXPECT_EQ(ring_perimeter(Ring{}), 0.0);
  EXPECT_EQ(ring_perimeter(Ring{{1, 1}}), 0.0);
  EXPECT_DOUBLE_EQ(ring_perimeter(Ring{{0, 0}, {3, 4}}), 10.0);  // segment counted twice
  EXPECT_DOUBLE_EQ(ring_perimeter(rect_ring(0, 0, 2, 1)), 6.0);
}

}  // namespace
}  // namespace kv
