/*
 * A default box counts as invalid until a point is added, and overlap includes a shared corner.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "core/geometry/geometry.h"

namespace kv {
namespace {

TEST(BBox, EmptyBoxIsInvalidAndGrowsPointByPoint) {
  BBox b;
  EXPECT_FALSE(bbox_valid(b));
  bbox_add(b, Point{1, 2});
  EXPECT_TRUE(bbox_valid(b));
  // The NaN y is skipped while x still widens the box.
  bbox_add(b, Point{-1, std::nan("")});
  EXPECT_EQ(b, (BBox{-1, 2, 1, 2}));
}

TEST(BBox, OverlapIncludesTouchingAndNeedsValidBoxes) {
  const BBox a{0, 0, 1, 1};
  EXPECT_TRUE(bbox_overlaps(a, BBox{1, 1, 2, 2}));
  EXPECT_FALSE(bbox_overlaps(a, BBox{1.0001, 0, 2, 1}));
  EXPECT_FALSE(bbox_overlaps(a, BBox{}));
}

}  // namespace
}  // namespace kv
