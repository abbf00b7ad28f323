/*
 * Drives one set of size checks through every way of filling a DrawPath. A plain vector of
 * generated points is the reference, and expect_points compares a path with it after each copy or
 * assignment. A second test covers the read-only span view and equality.
 */
#include "core/gerber/draw_path.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

// Neighbouring points differ, so a lost or swapped point shows up. The first x is 0, which the
// ownership check below relies on.
std::vector<Point> points(std::size_t n) {
  std::vector<Point> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back({static_cast<double>(i), 0.5 * i});
  return out;
}

// The size check must come first: it leaves this helper on a mismatch, before std::equal could
// read past the end of want.
void expect_points(const DrawPath& p, const std::vector<Point>& want) {
  ASSERT_EQ(p.size(), want.size());
  EXPECT_EQ(p.empty(), want.empty());
  EXPECT_TRUE(std::equal(p.begin(), p.end(), want.begin()));
  if (!want.empty()) {
    EXPECT_EQ(p.front(), want.front());
    EXPECT_EQ(p.back(), want.back());
  }
}

// Sizes on both sides of the two points kept in place: every copy, move and assignment
// between them keeps the points, and leaves the source as the operation promises.
TEST(DrawPath, CopiesMovesAndAssignsAcrossInPlaceAndHeapSizes) {
  const std::size_t sizes[] = {0, 1, 2, 3, 40};
  for (std::size_t from : sizes) {
    const std::vector<Point> a = points(from);
    const DrawPath source(a);
    expect_points(source, a);

    DrawPath copy(source);
    expect_points(copy, a);
    EXPECT_TRUE(copy == source);
    if (from > 0) {
      copy[0].x = -1;  // a copy owns its points
      EXPECT_EQ(source[0].x, 0.0);
    }

    DrawPath moved(DrawPath{source});
    expect_points(moved, a);

    for (std::size_t to : sizes) {
      SCOPED_TRACE(testing::Message() << from << " onto " << to);
      DrawPath target(points(to));
      target = source;
      expect_points(target, a);

      DrawPath taken(points(to));
      DrawPath giver(source);
      taken = std::move(giver);
      expect_points(taken, a);
      EXPECT_TRUE(giver.empty());
    }
    // An assignment that released the target's points before reading the source would lose them
    // here.
    DrawPath self(source);
    const DrawPath& alias = self;
    self = alias;
    expect_points(self, a);
  }
}

TEST(DrawPath, ReadsAsASpanAndComparesByPoints) {
  const DrawPath segment{{1, 2}, {3, 4}};
  const std::span<const Point> view = segment;
  ASSERT_EQ(view.size(), 2u);
  EXPECT_EQ(view[1], (Point{3, 4}));
  EXPECT_FALSE(segment == (DrawPath{{1, 2}, {3, 5}}));
  EXPECT_FALSE(segment == (DrawPath{{1, 2}, {3, 4}, {5, 6}}));
  EXPECT_TRUE(DrawPath{} == DrawPath(std::vector<Point>{}));
}

}  // namespace
}  // namespace kv
