#pragma once
// A uniform cell grid over points for neighbour searches: cell (⌊x/size⌋, ⌊y/size⌋) as 32-bit
// integers (saturating, NaN in cell 0), each cell listing its points by index in input order.
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/geometry/geometry.h"

namespace kv {

class PointGrid {
 public:
  // `inv_cell` is 1 / cell size; coordinates are multiplied by it before flooring.
  PointGrid(std::span<const Point> points, double inv_cell);

  static std::int32_t cell_coord(double v) {
    if (std::isnan(v)) return 0;
    const double f = std::floor(v);
    if (f <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
      return std::numeric_limits<std::int32_t>::min();
    if (f >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
      return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(f);
  }
  std::int32_t cell_x(Point p) const { return cell_coord(p.x * inv_cell_); }
  std::int32_t cell_y(Point p) const { return cell_coord(p.y * inv_cell_); }

  // The indices in cell (i, j); empty outside the 32-bit cell range.
  std::span<const std::uint32_t> cell(std::int64_t i, std::int64_t j) const;

  // Calls f(index) for every point in the cells i-r..i+r (outer) by j-r..j+r (inner) around
  // the cell of p, each cell's points in input order.
  template <class F>
  void visit_around(Point p, int r, F&& f) const {
    const std::int64_t ci = cell_x(p);
    const std::int64_t cj = cell_y(p);
    for (std::int64_t i = ci - r; i <= ci + r; ++i)
      for (std::int64_t j = cj - r; j <= cj + r; ++j)
        for (std::uint32_t idx : cell(i, j)) f(idx);
  }

 private:
  static std::uint64_t key(std::int32_t i, std::int32_t j) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(i)) << 32) |
           static_cast<std::uint32_t>(j);
  }
  double inv_cell_;
  std::vector<std::uint32_t> order_;  // point indices grouped by cell, input order within
  std::unordered_map<std::uint64_t, std::pair<std::uint32_t, std::uint32_t>> ranges_;
};

}  // namespace kv
