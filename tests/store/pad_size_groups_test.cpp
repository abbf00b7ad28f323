/*
 * Checks how group_pads_by_size gathers pads of one size and shape: the sides are compared in
 * hundredths whichever way round they are given, and a group carries its pad ids and the size of
 * its first pad. Larger groups come first. The pads made here differ only in id, size and shape,
 * so nothing else can separate them.
 */
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "store/pad_size_groups.h"
#include "support/stencil_builders.h"

namespace kv {
namespace {

PadRecord pad(std::uint32_t id, double w, double h, PadShape shape = PadShape::Rectangle) {
  return test::rect_pad(id, 0, 0, w, h, 0, shape);
}

TEST(PadSizeGroups, KeysIgnoreOrientationAndHundredthsDecide) {
  const std::vector<PadRecord> pads = {
      pad(1, 0.504, 0.3),
      pad(2, 0.3, 0.496),  // key (50, 30): one group shown as the first pad
      pad(3, 0.5, 0.3, PadShape::RoundedRectangle),
      pad(4, 0.5049, 0.3),        // still 50
      pad(5, 0.506, 0.3),         // 51: a group of its own
      pad(6, std::nan(""), 0.3),  // the other side stands in: 0.3 x 0.3
  };
  const auto groups = group_pads_by_size(pads);
  ASSERT_EQ(groups.size(), 4u);
  // 0.504, 0.496 and 0.5049 all round to 50 hundredths. Pad 3 rounds to the same key and is kept
  // out by its shape alone.
  EXPECT_EQ(groups[0], (PadSizeGroup{{1, 2, 4}, 0.504, 0.3, 3, PadShape::Rectangle}));
  // Equal counts keep the order of their first pads.
  EXPECT_EQ(groups[1], (PadSizeGroup{{3}, 0.5, 0.3, 1, PadShape::RoundedRectangle}));
  EXPECT_EQ(groups[2], (PadSizeGroup{{5}, 0.506, 0.3, 1, PadShape::Rectangle}));
  EXPECT_EQ(groups[3], (PadSizeGroup{{6}, 0.3, 0.3, 1, PadShape::Rectangle}));
  EXPECT_TRUE(group_pads_by_size({}).empty());
}

TEST(PadSizeGroups, LargestGroupFirst) {
  std::vector<PadRecord> pads;
  std::uint32_t id = 1;
  for (int i = 0; i < 5; ++i) pads.push_back(pad(id++, 1.0, 0.5));
  for (int i = 0; i < 5; ++i) pads.push_back(pad(id++, 0.8, 0.8, PadShape::Circle));
  for (int i = 0; i < 9; ++i) pads.push_back(pad(id++, 0.25, 0.25));
  const auto groups = group_pads_by_size(pads);
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].count, 9u);
  // The first two runs use ids 1 to 10, so the nine small pads start at 11 and move ahead of both
  // by count.
  EXPECT_EQ(groups[0].pad_ids.front(), 11u);
  EXPECT_EQ(groups[1].shape, PadShape::Rectangle);
  EXPECT_EQ(groups[2].shape, PadShape::Circle);
  EXPECT_EQ(groups[1].count + groups[2].count, 10u);
}

}  // namespace
}  // namespace kv
