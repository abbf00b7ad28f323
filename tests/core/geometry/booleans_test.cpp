/*
 * Runs small squares with known areas through the polygon operations and judges the results mostly
 * by ring count, winding and area, so most checks don't depend on which vertex a ring starts at. A
 * flat PolygonSet tells outer rings from holes by the sign of their area, while a ShapeSet groups
 * each outer ring with its own holes. Several tests chain operations, passing the output of one as
 * input to the next, so the winding of intermediate results matters too.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "core/geometry/kernel.h"
#include "ring_builders.h"

namespace kv {
namespace {

using test::reversed;
using test::square;

// Outer rings counter-clockwise and holes clockwise, by position in each shape.
void expect_oriented(const ShapeSet& s) {
  // A ring's role comes from its index: 0 is the outer contour, anything later is a hole.
  for (const Shape& shape : s)
    for (std::size_t i = 0; i < shape.size(); ++i) {
      if (i == 0)
        EXPECT_GT(ring_signed_area(shape[i]), 0.0) << "outer ring clockwise";
      else
        EXPECT_LT(ring_signed_area(shape[i]), 0.0) << "hole counter-clockwise";
    }
}

TEST(Booleans, UnionCasesGiveOrientedRings) {
  struct Case {
    const char* what;
    PolygonSet a, b;
    std::size_t rings;
    int holes;  // clockwise rings
    double area;
  };
  // Areas follow from the squares: two 2 x 2 squares sharing a 1 x 1 corner give 4 + 4 - 1 = 7,
  // and a hole of 1 leaves 4 - 1 = 3. A clockwise inner ring cancels the outer winding and stays
  // open, while a counter-clockwise one adds to it and is filled. The bow tie crosses itself at
  // (1,1), leaving two triangles of area 1 that wind opposite ways; both must survive as outer
  // rings.
  const Case cases[] = {
      {"two overlapping squares", {square(0, 0, 2)}, {square(1, 1, 2)}, 1, 0, 7.0},
      {"overlapping squares given clockwise",
       {reversed(square(0, 0, 2))},
       {reversed(square(1, 1, 2))},
       1,
       0,
       7.0},
      {"disjoint squares", {square(0, 0, 1)}, {square(3, 0, 1)}, 2, 0, 2.0},
      {"squares sharing an edge merge", {square(0, 0, 1)}, {square(1, 0, 1)}, 1, 0, 2.0},
      {"outer with clockwise hole and nothing",
       {square(0, 0, 2), reversed(square(0.5, 0.5, 1))},
       {},
       2,
       1,
       3.0},
      {"nothing and outer with hole",
       {},
       {square(0, 0, 2), reversed(square(0.5, 0.5, 1))},
       2,
       1,
       3.0},
      {"hole given counter-clockwise is filled",
       {square(0, 0, 2), square(0.5, 0.5, 1)},
       {},
       1,
       0,
       4.0},
      {"second operand fills the hole",
       {square(0, 0, 2), reversed(square(0.5, 0.5, 1))},
       {square(0.5, 0.5, 1)},
       1,
       0,
       4.0},
      {"self-intersecting bow tie", {{{0, 0}, {2, 2}, {2, 0}, {0, 2}}}, {}, 2, 0, 2.0},
      {"both empty", {}, {}, 0, 0, 0.0},
  };
  for (const Case& c : cases) {
    const PolygonSet u = union_polygons(c.a, c.b);
    EXPECT_EQ(u.size(), c.rings) << c.what;
    const int holes = static_cast<int>(
        std::count_if(u.begin(), u.end(), [](const Ring& r) { return ring_signed_area(r) < 0; }));
    EXPECT_EQ(holes, c.holes) << c.what;
    EXPECT_NEAR(polygons_area(u), c.area, 1e-9) << c.what;
  }
}

TEST(Booleans, SubtractionOfNothingCopiesAndSubtractShapesSimplifies) {
  const PolygonSet odd{reversed(square(0, 0, 2)),
                       reversed(square(1, 1, 2))};  // clockwise, overlapping
  // With nothing to subtract, the input comes back ring for ring, still clockwise and overlapping.
  // The shape variant below merges the same input into one counter-clockwise ring.
  EXPECT_EQ(subtract_polygons(odd, {}), odd);
  EXPECT_TRUE(subtract_polygons({}, odd).empty());

  const ShapeSet s = subtract_shapes(odd, {});
  ASSERT_EQ(s.size(), 1u);
  ASSERT_EQ(s[0].size(), 1u);
  expect_oriented(s);
  EXPECT_NEAR(ring_signed_area(s[0][0]), 7.0, 1e-9);
  EXPECT_TRUE(subtract_shapes({}, odd).empty());
}

TEST(Booleans, DifferenceAndIntersectionGroupedByShape) {
  const PolygonSet big{square(0, 0, 4)};
  const PolygonSet small{square(1, 1, 2)};

  const ShapeSet ring = subtract_shapes(big, small);
  ASSERT_EQ(ring.size(), 1u);
  ASSERT_EQ(ring[0].size(), 2u);  // outer contour and its hole
  expect_oriented(ring);
  EXPECT_NEAR(polygons_area(flatten_shapes(ring)), 12.0, 1e-9);

  const PolygonSet diff = subtract_polygons(big, small);
  ASSERT_EQ(diff.size(), 2u);
  EXPECT_NEAR(polygons_area(diff), 12.0, 1e-9);

  const ShapeSet inner = intersect_shapes(big, small);
  ASSERT_EQ(inner.size(), 1u);
  ASSERT_EQ(inner[0].size(), 1u);
  expect_oriented(inner);
  EXPECT_NEAR(ring_signed_area(inner[0][0]), 4.0, 1e-9);

  EXPECT_TRUE(intersect_shapes(big, {square(10, 10, 1)}).empty());
  EXPECT_TRUE(intersect_shapes(big, {}).empty());
  EXPECT_TRUE(intersect_shapes({}, big).empty());

  // An island inside a hole is a shape of its own.
  const PolygonSet frame = subtract_polygons(big, small);
  // The hole spans 1 to 3 and the island 1.5 to 2.5, so a gap of 0.5 on every side keeps them from
  // merging. This relies on the frame's hole being clockwise.
  const ShapeSet two = simplify_shapes(union_polygons(frame, {square(1.5, 1.5, 1)}));
  ASSERT_EQ(two.size(), 2u);
  expect_oriented(two);
}

TEST(Booleans, FlattenDropsShortRingsAndOrientsByPosition) {
  // Four rings go in and three come out: the two-point stub encloses nothing, and dropping it must
  // not change the role of the ring after it.
  const ShapeSet s{
      {reversed(square(0, 0, 4)), {{1, 1}, {2, 2}}, square(1, 1, 1)},  // outer CW, a stub, hole CCW
      {square(10, 0, 1)},
  };
  const PolygonSet f = flatten_shapes(s);
  ASSERT_EQ(f.size(), 3u);
  EXPECT_GT(ring_signed_area(f[0]), 0.0);
  EXPECT_LT(ring_signed_area(f[1]), 0.0);
  EXPECT_GT(ring_signed_area(f[2]), 0.0);
  EXPECT_EQ(f[2], square(10, 0, 1));
}

TEST(Booleans, ResultsKeepNanometreCoordinates) {
  // Coordinates go through a fixed 1 nm grid: a 1 um feature survives exactly enough.
  const PolygonSet u = union_polygons({square(100.000001, 200.0, 0.001)}, {});
  ASSERT_EQ(u.size(), 1u);
  // The tolerance is far below one grid step: moving one edge by 1 nm (1e-6 mm) would change the
  // area by 0.001 * 1e-6 = 1e-9.
  EXPECT_NEAR(polygons_area(u), 1e-6, 1e-12);
  const BBox b = polygons_bbox(u);
  EXPECT_NEAR(b.min_x, 100.000001, 1e-9);
  EXPECT_NEAR(b.max_y, 200.001, 1e-9);
}

TEST(Booleans, GarbageCoordinatesNeverThrow) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::nan("");
  // One ring mixes NaN, both infinities and a finite value far beyond any integer grid. Only the
  // absence of exceptions is checked, not what the operations return.
  const PolygonSet bad{{{0, 0}, {nan, 1}, {inf, 0}, {1e300, 1e300}, {0, -inf}}};
  EXPECT_NO_THROW(union_polygons(bad, {square(0, 0, 1)}));
  EXPECT_NO_THROW(subtract_polygons(bad, {square(0, 0, 1)}));
  EXPECT_NO_THROW(intersect_shapes(bad, {square(0, 0, 1)}));
  EXPECT_NO_THROW(offset_polygons(bad, 0.1, true));
  EXPECT_NO_THROW(offset_polygons(bad, -0.1, false));
  EXPECT_NO_THROW(stroke_round(bad[0], 0.1));
}

}  // namespace
}  // namespace kv
