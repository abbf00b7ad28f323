/*
 * Groups point indices by cell, so that a lookup returns one contiguous run without copying. The
 * constructor sorts the indices by packed cell key and records the bounds of each run in a hash
 * map. Returned spans point into the grid's own index array and must not outlive it.
 */
#include "rules/point_grid.h"

#include <algorithm>
#include <numeric>

namespace kv {

PointGrid::PointGrid(std::span<const Point> points, double inv_cell) : inv_cell_(inv_cell) {
  std::vector<std::uint64_t> keys(points.size());
  for (std::size_t k = 0; k < points.size(); ++k)
    keys[k] = key(cell_x(points[k]), cell_y(points[k]));
  order_.resize(points.size());
  std::iota(order_.begin(), order_.end(), std::uint32_t{0});
  // Stability keeps input order within a cell, since the indices start out ascending.
  std::stable_sort(order_.begin(), order_.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });
  ranges_.reserve(points.size());
  for (std::size_t b = 0; b < order_.size();) {
    // Half-open runs: sorted keys 7, 7, 9 give [0, 2) and [2, 3).
    std::size_t e = b + 1;
    while (e < order_.size() && keys[order_[e]] == keys[order_[b]]) ++e;
    ranges_.emplace(keys[order_[b]],
                    std::pair{static_cast<std::uint32_t>(b), static_cast<std::uint32_t>(e)});
    b = e;
  }
}

std::span<const std::uint32_t> PointGrid::cell(std::int64_t i, std::int64_t j) const {
  constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t hi = std::numeric_limits<std::int32_t>::max();
  // Neighbours of a saturated cell can fall outside 32 bits; narrowing them would wrap to an
  // unrelated cell.
  if (i < lo || i > hi || j < lo || j > hi) return {};
  const auto it = ranges_.find(key(static_cast<std::int32_t>(i), static_cast<std::int32_t>(j)));
  if (it == ranges_.end()) return {};
  return std::span<const std::uint32_t>(order_).subspan(it->second.first,
                                                        it->second.second - it->second.first);
}

}  // namespace kv
