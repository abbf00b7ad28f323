// Which outlines can be stored as openings.
#include <gtest/gtest.h>

#include <limits>

#include "core/geometry/kernel.h"
#include "rules/outline_check.h"

namespace kv {
namespace {

TEST(OutlineCheck, ValidOutlinesIncludingBooleanResultsAndNoOpening) {
  const Ring square = rect_ring(0, 0, 1, 1);
  EXPECT_EQ(outline_fault({}), std::nullopt);
  EXPECT_EQ(outline_fault({square}), std::nullopt);
  EXPECT_EQ(outline_fault({circle_polygon(3, 3, 0.5)}), std::nullopt);
  // A square with a square hole, and two squares meeting at one corner (booleans give both).
  EXPECT_EQ(outline_fault(subtract_polygons({square}, {rect_ring(0, 0, 0.4, 0.4)})), std::nullopt);
  EXPECT_EQ(outline_fault({square, rect_ring(1, 1, 1, 1)}), std::nullopt);
  // A repeated point and a repeated first point do not make a ring bad.
  EXPECT_EQ(outline_fault({{{0, 0}, {1, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}}), std::nullopt);
  // The union of two overlapping openings is one clean ring.
  EXPECT_EQ(outline_fault(union_polygons({square}, {rect_ring(0.5, 0.2, 1, 1)})), std::nullopt);
}

TEST(OutlineCheck, FaultsAreNamed) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    PolygonSet outline;
    OutlineFault fault;
  };
  const Case cases[] = {
      {"NaN", {{{0, 0}, {1, 0}, {nan, 1}}}, OutlineFault::NonFinite},
      {"infinite", {{{0, 0}, {inf, 0}, {1, 1}}}, OutlineFault::NonFinite},
      {"beyond any board", {{{0, 0}, {1e12, 0}, {1, 1}}}, OutlineFault::NonFinite},
      {"two points", {{{0, 0}, {1, 0}}}, OutlineFault::TooFewPoints},
      {"empty ring", {Ring{}}, OutlineFault::TooFewPoints},
      {"points within one nm", {{{0, 0}, {1e-7, 0}, {0, 1e-7}}}, OutlineFault::TooFewPoints},
      {"collinear", {{{0, 0}, {1, 0}, {2, 0}}}, OutlineFault::ZeroArea},
      {"sliver", {{{0, 0}, {1, 0}, {1, 5e-7}, {0, 5e-7}}}, OutlineFault::ZeroArea},
      {"bow tie", {{{0, 0}, {2, 1}, {2, 0}, {0, 2}}}, OutlineFault::SelfIntersecting},
      {"spike along an edge",
       {{{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {1, 1}, {0, 1}}},
       OutlineFault::SelfIntersecting},
      {"two rings crossing",
       {rect_ring(0, 0, 1, 1), rect_ring(0.5, 0.5, 1, 1)},
       OutlineFault::SelfIntersecting},
      {"rings sharing an edge",
       {rect_ring(0, 0, 1, 1), rect_ring(1, 0, 1, 1)},
       OutlineFault::SelfIntersecting},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(outline_fault(c.outline), c.fault);
  }
  EXPECT_EQ(outline_fault_text(OutlineFault::SelfIntersecting), "自相交");
}

TEST(OutlineCheck, ManyPointOutlineIsCheckedQuickly) {
  // 720-point circles side by side: the sweep keeps this far below a pairwise test.
  PolygonSet many;
  for (int i = 0; i < 200; ++i) many.push_back(circle_polygon(i * 2.0, 0.0, 1.9));
  EXPECT_EQ(outline_fault(many), std::nullopt);
}

}  // namespace
}  // namespace kv
