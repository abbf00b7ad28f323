#include "core/geometry/cell_grid.h"

#include <algorithm>
#include <limits>
#include <map>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace kv {
namespace {

// Each cell keeps its items in insertion order and cells come in (x, y) order, for grids
// packed into a small rectangle of cells and for grids spread thinly over a huge one, each
// with few entries and with more than the parallel sort takes.
TEST(CellGrid, CellsKeepInsertionOrderDenseAndSparseSmallAndLarge) {
  struct Case {
    std::uint32_t n;
    double spread;
  };
  for (const Case c : {Case{300, 4.0}, Case{90'000, 4.0}, Case{300, 1e7}, Case{90'000, 1e7}}) {
    SCOPED_TRACE(testing::Message() << c.n << " entries over " << c.spread);
    CellGrid grid(1.0);
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> coord(-c.spread, c.spread);
    std::map<std::pair<std::int32_t, std::int32_t>, std::vector<std::uint32_t>> expected;
    for (std::uint32_t i = 0; i < c.n; ++i) {
      const std::uint32_t item = (i * 7919u) % c.n;  // items not in ascending order
      const Point p{coord(rng), coord(rng)};
      if (i % 3 == 0) {
        // A box over 2 x 2 cells enters the item into each of them.
        const BBox b{p.x, p.y, p.x + 1.0, p.y + 1.0};
        ASSERT_TRUE(grid.insert_box(item, b, 4));
        for (std::int32_t dx = 0; dx <= 1; ++dx) {
          for (std::int32_t dy = 0; dy <= 1; ++dy) {
            expected[{grid.cell_of(p.x) + dx, grid.cell_of(p.y) + dy}].push_back(item);
          }
        }
      } else {
        grid.insert_point(item, p);
        expected[{grid.cell_of(p.x), grid.cell_of(p.y)}].push_back(item);
      }
    }
    grid.finish();
    for (const auto& [cell, items] : expected) {
      const auto got = grid.cell(cell.first, cell.second);
      ASSERT_TRUE(std::equal(got.begin(), got.end(), items.begin(), items.end()))
          << cell.first << "," << cell.second;
    }
    EXPECT_TRUE(grid.cell(static_cast<std::int32_t>(c.spread) + 5, 0).empty());
    // A small range visits its cells x outer, y inner; the whole plane walks the occupied
    // cells in the same order.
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
    visited.clear();
    want.clear();
    const std::int32_t lo = std::numeric_limits<std::int32_t>::min();
    const std::int32_t hi = std::numeric_limits<std::int32_t>::max();
    grid.visit(CellRange{lo, lo, hi, hi}, [&](std::uint32_t i) { visited.push_back(i); });
    for (const auto& [cell, items] : expected) want.insert(want.end(), items.begin(), items.end());
    EXPECT_EQ(visited, want);
  }
}

}  // namespace
}  // namespace kv
