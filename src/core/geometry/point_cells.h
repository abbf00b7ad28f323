#pragma once
// Point look-ups on the shared cell grid: a grid of point indices, and the cells that hold
// every point within a reach of a query point.
#include <cstdint>
#include <span>

#include "core/geometry/cell_grid.h"

namespace kv {

inline CellGrid point_cell_grid(std::span<const Point> pts, double factor) {
  CellGrid g(factor);
  for (std::size_t i = 0; i < pts.size(); ++i)
    g.insert_point(static_cast<std::uint32_t>(i), pts[i]);
  g.finish();
  return g;
}

// The cells covering the square of half side `reach` about p. Visiting them instead of a
// fixed block of cells around p's cell meets the same points within reach, in the same order.
inline CellRange cells_within(const CellGrid& g, Point p, double reach) {
  return g.range_of(BBox{p.x - reach, p.y - reach, p.x + reach, p.y + reach});
}

}  // namespace kv
