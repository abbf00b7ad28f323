#include <algorithm>
#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "core/geometry/kernel.h"
#include "ring_builders.h"

namespace kv {
namespace {

using test::reversed;
using test::square;

bool has_vertex(const PolygonSet& s, Point p, double tol) {
  for (const Ring& r : s)
    for (const Point& q : r)
      if (std::fabs(q.x - p.x) < tol && std::fabs(q.y - p.y) < tol) return true;
  return false;
}

// Area a 90-degree convex corner adds when grown by d:
// round joins: a quarter disc less the chord loss of 0.15-rad steps (ten steps of 0.15 and
// one of pi/2 - 1.5, about 3.4e-5 per corner at d = 0.1);
// bevelled joins: the two edges run on by d*tan(pi/200) and are joined straight.
double bevel_corner(double d) {
  const double t = d * std::tan(std::numbers::pi / 200);
  return d * t + 0.5 * (d * d - t * t);
}

TEST(Offset, AreasOfGrownAndShrunkOutlines) {
  const double round_corner = std::numbers::pi / 4 * 0.01;
  struct Case {
    const char* what;
    PolygonSet in;
    double d;
    bool round;
    double area;
    double tol;
  };
  const PolygonSet unit{square(0, 0, 1)};
  const PolygonSet ell{
      {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}};  // area 3, one concave corner
  const PolygonSet framed{square(0, 0, 2), reversed(square(0.6, 0.6, 0.8))};
  const Case cases[] = {
      // About 1.4314 (1 + 0.4 + pi*0.01) less the chord loss of about 1.4e-4.
      {"unit square, round", unit, 0.1, true, 1.4314, 3e-4},
      // Corners cut: about 1.4206, not 1.44.
      {"unit square, bevel", unit, 0.1, false, 1.4 + 4 * bevel_corner(0.1), 1e-5},
      {"unit square, bevel, stated value", unit, 0.1, false, 1.4206, 5e-5},
      {"unit square, shrunk", unit, -0.1, true, 0.64, 1e-5},
      {"unit square, shrunk bevel", unit, -0.1, false, 0.64, 1e-5},
      {"unit square, shrunk away", unit, -0.6, true, 0.0, 0.0},
      // Five convex corners, one concave corner where the grown edges overlap by d*d.
      {"L shape, round", ell, 0.1, true, 3.8 + 5 * round_corner - 0.01, 3e-4},
      {"L shape, bevel", ell, 0.1, false, 3.8 + 5 * bevel_corner(0.1) - 0.01, 1e-5},
      // Shrunk, the concave corner of the L turns convex and gets the join; the rest of the
      // corner square stays covered.
      {"L shape, shrunk round", ell, -0.1, true, 2.24 + 0.01 - round_corner, 3e-4},
      {"L shape, shrunk bevel", ell, -0.1, false, 2.24 + 0.01 - bevel_corner(0.1), 1e-5},
      // The hole shrinks and keeps square corners while the outline grows.
      {"frame, grown", framed, 0.1, true, (4.8 + 4 * round_corner) - 0.36, 3e-4},
      // The hole grows with round corners while the outline shrinks.
      {"frame, shrunk", framed, -0.1, true, 3.24 - (0.64 + 0.32 + 4 * round_corner), 3e-4},
      {"frame, shrunk bevel", framed, -0.1, false, 3.24 - (0.64 + 0.32 + 4 * bevel_corner(0.1)),
       1e-5},
  };
  for (const Case& c : cases) {
    const PolygonSet out = offset_polygons(c.in, c.d, c.round);
    EXPECT_NEAR(polygons_area(out), c.area, c.tol) << c.what;
    for (const Ring& r : out) EXPECT_NE(ring_signed_area(r), 0.0) << c.what;
  }
  EXPECT_TRUE(offset_polygons(unit, -0.6, false).empty());
}

TEST(Offset, BevelCutsCornersAndRoundStaysOnTheArc) {
  const PolygonSet unit{square(0, 0, 1)};
  const double t = 0.1 * std::tan(std::numbers::pi / 200);  // about 0.00157

  const PolygonSet bevel = offset_polygons(unit, 0.1, false);
  ASSERT_EQ(bevel.size(), 1u);
  EXPECT_EQ(bevel[0].size(), 8u);
  EXPECT_TRUE(has_vertex(bevel, {1 + t, -0.1}, 2e-6));
  EXPECT_TRUE(has_vertex(bevel, {1.1, -t}, 2e-6));
  EXPECT_FALSE(has_vertex(bevel, {1.1, -0.1}, 1e-3));  // not square

  const PolygonSet round = offset_polygons(unit, 0.1, true);
  ASSERT_EQ(round.size(), 1u);
  EXPECT_GT(ring_signed_area(round[0]), 0.0);
  // Every point of a corner arc lies at distance 0.1 from its corner, ten or eleven chords
  // of at most 0.15 rad per quarter turn.
  int arc_points = 0;
  for (const Point& p : round[0]) {
    if (p.x > 1 && p.y < 0) {
      ++arc_points;
      EXPECT_NEAR(std::hypot(p.x - 1, p.y), 0.1, 2e-6);
    }
  }
  EXPECT_GE(arc_points, 9);
  EXPECT_LE(arc_points, 11);
}

TEST(Offset, NearZeroDistanceCopiesAndShapesAreNotUnited) {
  const PolygonSet odd{reversed(square(0, 0, 1)), square(0.5, 0.5, 1)};
  EXPECT_EQ(offset_polygons(odd, 5e-13, true), odd);
  EXPECT_EQ(offset_polygons(odd, -5e-13, false), odd);
  EXPECT_TRUE(offset_polygons({}, 1.0, true).empty());

  // Two squares 0.1 apart grown by 0.1 overlap but stay two rings.
  const PolygonSet two = offset_polygons({square(0, 0, 1), square(1.1, 0, 1)}, 0.1, true);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_GT(ring_signed_area(two[0]), 0.0);
  EXPECT_GT(ring_signed_area(two[1]), 0.0);
  EXPECT_LT(polygons_area(union_polygons(two, {})), polygons_area(two) - 0.1);
}

TEST(StrokeRound, DegenerateAndCollinearPaths) {
  EXPECT_TRUE(stroke_round(Ring{}, 0.2).empty());
  EXPECT_TRUE(stroke_round({{0, 0}, {1, 0}}, 0).empty());
  EXPECT_TRUE(stroke_round({{0, 0}, {1, 0}}, -1).empty());
  EXPECT_EQ(stroke_round({{1, 2}}, 0.3), (PolygonSet{circle_polygon(1, 2, 0.3)}));
  EXPECT_EQ(stroke_round({{1, 2}, {1, 2}}, 0.3), (PolygonSet{circle_polygon(1, 2, 0.3)}));

  // Three collinear points: one capsule, 2 mm long, 0.2 wide, round caps of 0.15-rad steps.
  const PolygonSet capsule = stroke_round({{0, 0}, {1, 0}, {2, 0}}, 0.2);
  ASSERT_EQ(capsule.size(), 1u);
  EXPECT_GT(ring_signed_area(capsule[0]), 0.0);
  EXPECT_NEAR(polygons_area(capsule), 0.4 + std::numbers::pi * 0.01, 3e-4);
  const BBox b = polygons_bbox(capsule);
  // The caps' farthest vertex is within one 0.15-rad chord of the true end (2.8e-4).
  EXPECT_NEAR(b.min_x, -0.1, 3e-4);
  EXPECT_NEAR(b.max_x, 2.1, 3e-4);
  EXPECT_NEAR(b.max_y, 0.1, 2e-6);

  // Turning back on itself: the turn is a round cap too; a repeated point changes nothing.
  const PolygonSet back = stroke_round({{0, 0}, {1, 0}, {1, 0}, {0, 0}}, 0.2);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_NEAR(polygons_area(back), 0.2 + std::numbers::pi * 0.01, 3e-4);

  // A path that turns back on itself still covers only its own area.
  const PolygonSet hook = stroke_round({{0, 0}, {2, 0}, {2, 1}, {0, 1}}, 0.2);
  EXPECT_EQ(hook.size(), 1u);
}

TEST(StrokeRect, HullsOfAnAxisAlignedAperture) {
  struct Case {
    const char* what;
    Ring path;
    PolygonSet expect;
  };
  const Case cases[] = {
      {"one point", {{1, 1}}, {{{0.9, 0.9}, {1.1, 0.9}, {1.1, 1.1}, {0.9, 1.1}}}},
      {"rising diagonal",
       {{0, 0}, {1, 1}},
       {{{-0.1, -0.1}, {0.1, -0.1}, {1.1, 0.9}, {1.1, 1.1}, {0.9, 1.1}, {-0.1, 0.1}}}},
      {"rising diagonal drawn backwards",
       {{1, 1}, {0, 0}},
       {{{-0.1, -0.1}, {0.1, -0.1}, {1.1, 0.9}, {1.1, 1.1}, {0.9, 1.1}, {-0.1, 0.1}}}},
      {"falling diagonal",
       {{0, 1}, {1, 0}},
       {{{-0.1, 0.9}, {0.9, -0.1}, {1.1, -0.1}, {1.1, 0.1}, {0.1, 1.1}, {-0.1, 1.1}}}},
      {"vertical segment", {{2, 3}, {2, 1}}, {{{1.9, 0.9}, {2.1, 0.9}, {2.1, 3.1}, {1.9, 3.1}}}},
  };
  for (const Case& c : cases) {
    const PolygonSet got = stroke_rect(c.path, 0.2, 0.2);
    ASSERT_EQ(got.size(), c.expect.size()) << c.what;
    ASSERT_EQ(got[0].size(), c.expect[0].size()) << c.what;
    for (std::size_t i = 0; i < got[0].size(); ++i) {
      EXPECT_NEAR(got[0][i].x, c.expect[0][i].x, 1e-12) << c.what << " point " << i;
      EXPECT_NEAR(got[0][i].y, c.expect[0][i].y, 1e-12) << c.what << " point " << i;
    }
    EXPECT_GT(ring_signed_area(got[0]), 0.0) << c.what;
  }
  EXPECT_TRUE(stroke_rect({{0, 0}}, 0, 1).empty());
  EXPECT_TRUE(stroke_rect({{0, 0}}, 1, -1).empty());
  EXPECT_TRUE(stroke_rect(Ring{}, 1, 1).empty());
}

TEST(StrokeRect, LongerPathsAreUnited) {
  // An L of two axis-parallel segments with a 0.2 x 0.4 aperture, never turned.
  const PolygonSet ell = stroke_rect({{0, 0}, {2, 0}, {2, 2}}, 0.2, 0.4);
  ASSERT_EQ(ell.size(), 1u);
  EXPECT_GT(ring_signed_area(ell[0]), 0.0);
  // Horizontal hull 2.2 x 0.4, vertical hull 0.2 x 2.4, overlapping in 0.2 x 0.4.
  EXPECT_NEAR(polygons_area(ell), 0.88 + 0.48 - 0.08, 1e-9);
}

}  // namespace
}  // namespace kv
