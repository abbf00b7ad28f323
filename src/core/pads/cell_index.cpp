/*
 * Files item numbers under grid cells and returns the item lists of the occupied cells in a range,
 * ordered by x, then y. Coordinates are saturated to 32 bits, and both halves are packed into one
 * 64-bit key.
 */
#include "core/pads/cell_index.h"

#include <algorithm>
#include <cmath>

namespace kv {

std::int32_t saturating_floor(double v) {
  if (std::isnan(v)) return 0;
  const double f = std::floor(v);
  if (f <= static_cast<double>(INT32_MIN)) return INT32_MIN;
  if (f >= static_cast<double>(INT32_MAX)) return INT32_MAX;
  return static_cast<std::int32_t>(f);
}

std::uint64_t CellRange::count() const {
  if (x1 < x0 || y1 < y0) return 0;
  // Widened before subtracting, so extreme bounds cannot overflow; -2 to 1 gives 4.
  const auto nx = static_cast<std::uint64_t>(static_cast<std::int64_t>(x1) - x0 + 1);
  const auto ny = static_cast<std::uint64_t>(static_cast<std::int64_t>(y1) - y0 + 1);
  // Both fit in 33 bits, so the product cannot overflow 64 bits.
  return nx * ny;
}

void CellIndex::insert_box(std::uint32_t item, const BBox& b) {
  if (!bbox_valid(b)) return;
  insert_range(item, range(b));
}

void CellIndex::insert_point(std::uint32_t item, Point p) {
  cells_[key(cell(p.x), cell(p.y))].push_back(item);
}

void CellIndex::insert_range(std::uint32_t item, const CellRange& r) {
  // An oversized range is dropped whole, and the caller is not told.
  if (r.count() > kMaxCellsPerItem) return;
  // 64-bit counters let the loop end when x1 or y1 is INT32_MAX.
  for (std::int64_t x = r.x0; x <= r.x1; ++x)
    for (std::int64_t y = r.y0; y <= r.y1; ++y)
      cells_[key(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y))].push_back(item);
}

std::vector<const std::vector<std::uint32_t>*> CellIndex::occupied_in(const CellRange& r) const {
  std::vector<std::pair<std::uint64_t, const std::vector<std::uint32_t>*>> hit;
  for (const auto& [k, v] : cells_) {
    const auto x = static_cast<std::int32_t>(static_cast<std::uint32_t>(k >> 32));
    const auto y = static_cast<std::int32_t>(static_cast<std::uint32_t>(k));
    if (x < r.x0 || x > r.x1 || y < r.y0 || y > r.y1) continue;
    // Order key: x then y, as signed values shifted into unsigned order.
    const std::uint64_t order =
        (static_cast<std::uint64_t>(static_cast<std::uint32_t>(x) ^ 0x80000000u) << 32) |
        (static_cast<std::uint32_t>(y) ^ 0x80000000u);
    hit.emplace_back(order, &v);
  }
  // Makes the result independent of the map's iteration order; x = -1 becomes 0x7FFFFFFF and sorts
  // before 0, which becomes 0x80000000.
  std::sort(hit.begin(), hit.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<const std::vector<std::uint32_t>*> out;
  out.reserve(hit.size());
  for (const auto& h : hit) out.push_back(h.second);
  return out;
}

}  // namespace kv
