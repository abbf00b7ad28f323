// The nesting of result rings decides which of them are holes, so it must hold where rings
// touch: a hole sharing an edge or a vertex with its outer contour (what a tile cut leaves),
// a hole whose box is its outer contour's box, an island in a hole.
#include <gtest/gtest.h>

#include "core/geometry/nesting.h"

namespace kv {
namespace {

namespace cl = clip::cl;

cl::Path rect(cl::cInt x0, cl::cInt y0, cl::cInt x1, cl::cInt y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

TEST(RingNesting, DepthAndParentWhereRingsTouch) {
  struct Case {
    const char* what;
    cl::Paths rings;
    std::vector<std::uint32_t> depth;
    std::vector<std::int32_t> parent;
  };
  const Case cases[] = {
      {"hole sharing the top edge of its outer contour",
       {rect(0, 0, 100, 100), rect(20, 50, 60, 100)},
       {0, 1},
       {-1, 0}},
      {"hole touching its outer contour at one vertex",
       {rect(0, 0, 100, 100), {{0, 0}, {40, 10}, {10, 40}}},
       {0, 1},
       {-1, 0}},
      {"diamond hole with the box of its outer contour",
       {rect(0, 0, 100, 100), {{50, 0}, {100, 50}, {50, 100}, {0, 50}}},
       {0, 1},
       {-1, 0}},
      {"island in a hole, listed before both",
       {rect(40, 40, 60, 60), rect(20, 20, 80, 80), rect(0, 0, 100, 100)},
       {2, 1, 0},
       {1, 2, -1}},
      {"rings side by side, touching along an edge",
       {rect(0, 0, 50, 50), rect(50, 0, 100, 50)},
       {0, 0},
       {-1, -1}},
      {"L-shaped outer whose box holds a ring it does not",
       {{{0, 0}, {100, 0}, {100, 20}, {20, 20}, {20, 100}, {0, 100}}, rect(50, 50, 60, 60)},
       {0, 0},
       {-1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<const cl::Path*> refs;
    for (const cl::Path& r : c.rings) refs.push_back(&r);
    const clip::RingNesting n = clip::nesting_of(refs);
    EXPECT_EQ(n.depth, c.depth);
    EXPECT_EQ(n.parent, c.parent);
  }
}

TEST(RingNesting, OrientationFollowsDepth) {
  // As the library may return them: the hole counter-clockwise like its outer contour, the
  // island clockwise.
  cl::Paths rings{rect(0, 0, 100, 100), rect(20, 50, 60, 100), rect(30, 60, 40, 70)};
  cl::ReversePath(rings[2]);
  EXPECT_TRUE(clip::orient_by_nesting(rings));
  EXPECT_GT(cl::Area(rings[0]), 0);
  EXPECT_LT(cl::Area(rings[1]), 0);
  EXPECT_GT(cl::Area(rings[2]), 0);
  EXPECT_FALSE(clip::orient_by_nesting(rings));  // already right: nothing turned
}

}  // namespace
}  // namespace kv
