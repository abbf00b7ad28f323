// Large booleans are split into independent groups and tiles; they must give what one
// library call over the whole input gives.
#include <algorithm>
#include <random>

#include <gtest/gtest.h>

#include "core/geometry/clipper_bridge.h"
#include "core/geometry/kernel.h"
#include "ring_builders.h"

namespace kv {
namespace {

namespace cl = clip::cl;

using test::reversed;

// One library call over everything, without any splitting.
PolygonSet single_call(cl::ClipType op, const PolygonSet& a, const PolygonSet& b) {
  cl::Paths pa, pb;
  clip::append_paths(pa, a);
  clip::append_paths(pb, b);
  cl::PolyTree tree;
  clip::execute(op, pa, pb, tree);
  return flatten_shapes(clip::tree_to_shapes(tree));
}

double outline(const PolygonSet& s) {
  double l = 0;
  for (const Ring& r : s) l += ring_perimeter(r);
  return l;
}

// Equal up to grid rounding: the area between them is below a tenth of a grid step along
// the outline, and they have the same rings.
void expect_same(const PolygonSet& got, const PolygonSet& want) {
  const double tol = 1e-7 * std::max(1.0, outline(want));
  const double between =
      polygons_area(subtract_polygons(got, want)) + polygons_area(subtract_polygons(want, got));
  EXPECT_LT(between, tol);
  EXPECT_NEAR(polygons_area(got), polygons_area(want), tol);
  EXPECT_EQ(got.size(), want.size());
  EXPECT_EQ(
      std::count_if(got.begin(), got.end(), [](const Ring& r) { return ring_signed_area(r) < 0; }),
      std::count_if(want.begin(), want.end(),
                    [](const Ring& r) { return ring_signed_area(r) < 0; }));
}

PolygonSet scattered(unsigned seed, int n, double side, double d) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> pos(0, side);
  PolygonSet s;
  for (int i = 0; i < n; ++i) s.push_back(circle_polygon(pos(rng), pos(rng), d));
  return s;
}

TEST(LargeBooleans, UnionsMatchOneLibraryCall) {
  struct Case {
    const char* what;
    PolygonSet input;
  };
  std::vector<Case> cases;
  cases.push_back({"scattered circles", scattered(1, 2500, 20, 0.3)});
  {
    PolygonSet mesh;  // one connected group with many holes: computed in tiles
    for (int i = 0; i < 2500; ++i)
      mesh.push_back(circle_polygon((i % 50) * 0.25, (i / 50) * 0.25, 0.3));
    cases.push_back({"connected mesh", mesh});
  }
  {
    // Washers: every outer ring with its own clockwise hole, scattered and overlapping.
    PolygonSet washers;
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> pos(0, 30);
    for (int i = 0; i < 1000; ++i) {
      const double x = pos(rng), y = pos(rng);
      washers.push_back(circle_polygon(x, y, 0.8));
      washers.push_back(reversed(circle_polygon(x, y, 0.4)));
    }
    cases.push_back({"washers", washers});
  }
  {
    // A large board ring with a large clockwise hole, both cut into tiles, under many pads.
    PolygonSet board{circle_polygon(20, 20, 40), reversed(circle_polygon(20, 20, 12))};
    const PolygonSet pads = scattered(4, 1500, 40, 0.5);
    board.insert(board.end(), pads.begin(), pads.end());
    cases.push_back({"board with a hole under pads", board});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expect_same(union_polygons(c.input, {}), single_call(cl::ctUnion, c.input, {}));
  }
}

TEST(LargeBooleans, DifferenceAndIntersectionMatchOneLibraryCall) {
  // A pour with a thousand openings, and a mask layer of a thousand pads.
  PolygonSet pour{rect_ring(15, 15, 30, 30)};
  const PolygonSet holes = scattered(5, 1000, 30, 0.6);
  for (const Ring& h : holes) pour.push_back(reversed(h));
  const PolygonSet mask = scattered(6, 1200, 32, 0.5);

  const PolygonSet copper = union_polygons(pour, {});
  expect_same(subtract_polygons(copper, mask), single_call(cl::ctDifference, copper, mask));
  expect_same(flatten_shapes(intersect_shapes(copper, mask)),
              single_call(cl::ctIntersection, copper, mask));
  expect_same(flatten_shapes(subtract_shapes(mask, copper)),
              single_call(cl::ctDifference, mask, copper));
  // Shapes keep their holes with them.
  for (const Shape& s : intersect_shapes(copper, mask)) {
    ASSERT_FALSE(s.empty());
    EXPECT_GT(ring_signed_area(s[0]), 0);
    for (std::size_t i = 1; i < s.size(); ++i) EXPECT_LT(ring_signed_area(s[i]), 0);
  }
}

}  // namespace
}  // namespace kv
