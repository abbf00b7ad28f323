#include "core/geometry/cell_grid.h"

#include <algorithm>
#include <map>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace kv {
namespace {

// Each cell keeps its items in insertion order, whether the grid is small enough to be sorted
// on one thread or large enough for the parallel sort.
TEST(CellGrid, CellsKeepInsertionOrderSmallAndLarge) {
  for (const std::uint32_t n : {300u, 90'000u}) {
    SCOPED_TRACE(n);
    CellGrid grid(1.0);
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> coord(-4.0, 4.0);
    std::map<std::pair<std::int32_t, std::int32_t>, std::vector<std::uint32_t>> expected;
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::uint32_t item = (i * 7919u) % n;  // items not in ascending order
      const Point p{coord(rng), coord(rng)};
      grid.insert_point(item, p);
      expected[{grid.cell_of(p.x), grid.cell_of(p.y)}].push_back(item);
    }
    grid.finish();
    for (const auto& [cell, items] : expected) {
      const auto got = grid.cell(cell.first, cell.second);
      ASSERT_TRUE(std::equal(got.begin(), got.end(), items.begin(), items.end()))
          << cell.first << "," << cell.second;
    }
    std::vector<std::uint32_t> visited;
    grid.visit(CellRange{-1, -1, 0, 0}, [&](std::uint32_t i) { visited.push_back(i); });
    std::vector<std::uint32_t> want;
    for (const std::int32_t x : {-1, 0}) {
      for (const std::int32_t y : {-1, 0}) {
        const auto& items = expected[{x, y}];
        want.insert(want.end(), items.begin(), items.end());
      }
    }
    EXPECT_EQ(visited, want);
  }
}

}  // namespace
}  // namespace kv
