#pragma once
// The cell index of pad extraction is the shared cell grid: cells (floor(x * f), floor(y * f))
// saturated to 32 bits, items in insertion order, ranges visited x outer, y inner. Insert
// everything, then finish() before the first look-up.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "core/geometry/cell_grid.h"

namespace kv {

using CellIndex = CellGrid;

// Every item of the cells of the box, in visiting order (nothing for an invalid box).
template <class F>
void visit_box(const CellIndex& index, const BBox& b, F&& f) {
  if (!bbox_valid(b)) return;
  index.visit(index.range_of(b), std::forward<F>(f));
}

// Every item of the 3 x 3 cells around the cell of p.
template <class F>
void visit_neighbourhood(const CellIndex& index, Point p, F&& f) {
  constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t hi = std::numeric_limits<std::int32_t>::max();
  const std::int64_t cx = index.cell_of(p.x), cy = index.cell_of(p.y);
  const CellRange r{static_cast<std::int32_t>(std::max(cx - 1, lo)),
                    static_cast<std::int32_t>(std::max(cy - 1, lo)),
                    static_cast<std::int32_t>(std::min(cx + 1, hi)),
                    static_cast<std::int32_t>(std::min(cy + 1, hi))};
  index.visit(r, std::forward<F>(f));
}

}  // namespace kv
