#include "core/board/in_order.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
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

// On one thread the steps run in a fixed order: a ready second step waits while an item not
// yet begun could cost more, and the costliest ready one goes first.
TEST(ForEachInTwoSteps, ACostlySecondStepGoesFirstOnceNothingUnbegunCouldCostMore) {
  tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
  const std::vector<std::uint64_t> bound{100, 50, 10, 10};
  const std::vector<std::optional<std::uint64_t>> cost{20, 80, std::nullopt, 5};
  std::string trace;
  for_each_in_two_steps(
      bound.size(),
      [&](std::size_t k) {
        trace += "F" + std::to_string(k) + " ";
        return cost[k];
      },
      [&](std::size_t k) { trace += "S" + std::to_string(k) + " "; },
      [&](std::size_t k) { return bound[k]; });
  // Item 0 (20) waits for item 1, which might cost up to 50; item 1 (80) then beats the 10 of
  // anything unbegun; item 2 has no second step.
  EXPECT_EQ(trace, "F0 F1 S1 S0 F2 F3 S3 ");
}

TEST(ForEachInTwoSteps, EverySecondStepOnceAfterItsFirstOnManyThreads) {
  for (const std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{5}, std::size_t{500}}) {
    std::vector<std::atomic<int>> first(n), second(n);
    std::atomic<bool> out_of_order{false};
    for_each_in_two_steps(
        n,
        [&](std::size_t k) -> std::optional<std::uint64_t> {
          first[k].fetch_add(1);
          if (k % 3 == 0) return std::nullopt;
          return (k * 7919) % 1000;
        },
        [&](std::size_t k) {
          if (first[k].load() != 1) out_of_order.store(true);
          second[k].fetch_add(1);
        },
        [&](std::size_t k) { return 1000 - k; });
    EXPECT_FALSE(out_of_order.load()) << n;
    for (std::size_t k = 0; k < n; ++k) {
      EXPECT_EQ(first[k].load(), 1) << n << " " << k;
      EXPECT_EQ(second[k].load(), k % 3 == 0 ? 0 : 1) << n << " " << k;
    }
  }
}

TEST(ForEachInTwoSteps, AnExceptionFromEitherStepReachesTheCaller) {
  for (const bool in_first : {true, false}) {
    const auto run = [&] {
      for_each_in_two_steps(
          40,
          [&](std::size_t k) -> std::optional<std::uint64_t> {
            if (in_first && k == 17) throw std::runtime_error("first");
            return k;
          },
          [&](std::size_t k) {
            if (!in_first && k == 17) throw std::runtime_error("second");
          },
          [](std::size_t k) { return 40 - k; });
    };
    EXPECT_THROW(run(), std::runtime_error) << in_first;
  }
}

}  // namespace
}  // namespace kv
