#include "core/board/in_order.h"

#include <atomic>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>
#include <tbb/global_control.h>

namespace kv {
namespace {

TEST(ForEachInOrder, EveryIndexOnceAndInOrderOnOneThread) {
  for (const std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{1000}}) {
    std::vector<std::atomic<int>> seen(n);
    for_each_in_order(n, [&](std::size_t k) { seen[k].fetch_add(1); });
    for (std::size_t k = 0; k < n; ++k) EXPECT_EQ(seen[k].load(), 1) << n << " " << k;
  }
  tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
  std::vector<std::size_t> order;
  for_each_in_order(50, [&](std::size_t k) { order.push_back(k); });
  ASSERT_EQ(order.size(), 50u);
  for (std::size_t k = 0; k < order.size(); ++k) EXPECT_EQ(order[k], k);
}

// The drill files of a board share pad spots built once, by the first file that needs them,
// with a loop of their own inside the once-call. A thread running that inner loop must not
// pick up another outer item, which would wait for the same once-call for ever.
TEST(ForEachInOrder, ALoopInsideAOnceCallOfTheOuterItemsFinishes) {
  for (int round = 0; round < 20; ++round) {
    std::once_flag once;
    std::atomic<std::size_t> inner{0};
    std::atomic<std::size_t> outer{0};
    for_each_in_order(64, [&](std::size_t) {
      std::call_once(once, [&] {
        for_each_in_order(256, [&](std::size_t) {
          volatile double x = 0;
          for (int i = 0; i < 2000; ++i) x = x + i;
          inner.fetch_add(1);
        });
      });
      outer.fetch_add(1);
    });
    EXPECT_EQ(inner.load(), 256u);
    EXPECT_EQ(outer.load(), 64u);
  }
}

}  // namespace
}  // namespace kv
