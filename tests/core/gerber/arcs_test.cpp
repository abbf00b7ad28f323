// Circular interpolation: centres, sweeps and the number of segments.
#include <gtest/gtest.h>

#include <cmath>

#include "core/gerber/arcs.h"
#include "parse_helpers.h"

namespace kv {
namespace {

double angle_of(Point p, Point c) { return std::atan2(p.y - c.y, p.x - c.x); }

struct ArcCase {
  const char* name;
  Point start, end;
  double i, j;
  bool clockwise, multi;
  std::size_t points;  // n + 1
  Point centre;
  double sweep;  // radians, signed
};

TEST(GerberArcs, CentresSweepsAndSegmentCounts) {
  const double pi = M_PI;
  const ArcCase cases[] = {
      {"quarter r=1 ccw", {1, 0}, {0, 1}, -1, 0, false, true, 26, {0, 0}, pi / 2},
      {"three quarters r=1 cw", {1, 0}, {0, 1}, -1, 0, true, true, 0, {0, 0}, -3 * pi / 2},
      {"full circle r=1", {1, 0}, {1, 0}, -1, 0, false, true, 101, {0, 0}, 2 * pi},
      {"full circle r=1 cw", {1, 0}, {1, 0}, -1, 0, true, true, 101, {0, 0}, -2 * pi},
      {"full circle r=50", {50, 0}, {50, 0}, -50, 0, false, true, 704, {0, 0}, 2 * pi},
      {"quarter r=0.1", {0.1, 0}, {0, 0.1}, -0.1, 0, false, true, 9, {0, 0}, pi / 2},
      {"quarter r=0.01", {0.01, 0}, {0, 0.01}, -0.01, 0, false, true, 5, {0, 0}, pi / 2},
      {"tiny full circle", {0.0004, 0}, {0.0004, 0}, -0.0004, 0, false, true, 9, {0, 0}, 2 * pi},
      {"huge radius is capped at 720",
       {1000, 0},
       {1000, 0},
       -1000,
       0,
       false,
       true,
       721,
       {0, 0},
       2 * pi},
      // Single quadrant: unsigned offsets, the candidate with a quarter sweep wins.
      {"G74 ccw picks (0,0)", {1, 0}, {0, 1}, 1, 0, false, false, 26, {0, 0}, pi / 2},
      {"G74 cw picks (0,0)", {0, 1}, {1, 0}, 0, 1, true, false, 26, {0, 0}, -pi / 2},
      {"G74 same point sweeps nothing", {1, 0}, {1, 0}, 1, 0, false, false, 3, {0, 0}, 0},
  };
  for (const ArcCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Point> pts = interpolate_arc(c.start, c.end, c.i, c.j, c.clockwise, c.multi);
    ASSERT_GE(pts.size(), 3u);
    if (c.points) {
      EXPECT_EQ(pts.size(), c.points);
    }
    EXPECT_EQ(pts.back(), c.end);
    // Every point on the circle about the expected centre.
    const double r = std::hypot(c.start.x - c.centre.x, c.start.y - c.centre.y);
    for (const Point& p : pts) EXPECT_NEAR(std::hypot(p.x - c.centre.x, p.y - c.centre.y), r, 1e-9);
    // The sweep from the direction of the second point and the count.
    if (c.sweep == 0) {
      for (const Point& p : pts) EXPECT_NEAR(p.x, c.start.x, 1e-12);
      continue;
    }
    const std::size_t n = pts.size() - 1;
    double step = angle_of(pts[1], c.centre) - angle_of(pts[0], c.centre);
    step = std::remainder(step, 2 * pi);
    EXPECT_NEAR(step * static_cast<double>(n), c.sweep, 1e-6);
  }
}

TEST(GerberArcs, UnequalRadiiUseTheMeanRadius) {
  // Start 1 mm and end 1.2 mm from the centre: the first point moves onto the mean radius.
  const std::vector<Point> pts = interpolate_arc({1, 0}, {0, 1.2}, -1, 0, false, true);
  EXPECT_NEAR(pts.front().x, 1.1, 1e-12);
  EXPECT_NEAR(pts.front().y, 0.0, 1e-12);
  EXPECT_EQ(pts.back(), (Point{0, 1.2}));
}

TEST(GerberArcs, ArcDrawsAndArcRegionsThroughTheReader) {
  const kv::GerberLayer layer = kv::test::parse(
      "%FSLAX26Y26*%%MOMM*%%ADD10C,0.1*%D10*G75*X1000000Y0D02*G03X0Y1000000I-1000000J0D01*"
      "G01X0Y0D01*G36*X1000000Y0D02*G03X0Y1000000I-1000000J0D01*G01X0Y0D01*G37*");
  ASSERT_EQ(layer.objects.size(), 3u);
  const Draw& arc = kv::test::draw_of(layer.objects[0]);
  EXPECT_TRUE(arc.is_arc);
  EXPECT_EQ(arc.path.size(), 26u);
  EXPECT_FALSE(kv::test::draw_of(layer.objects[1]).is_arc);
  // The region's contour: start, the 25 arc points after it, then the origin.
  const Region& region = kv::test::region_of(layer.objects[2]);
  ASSERT_EQ(region.contours.size(), 1u);
  EXPECT_EQ(region.contours[0].size(), 27u);
}

}  // namespace
}  // namespace kv
