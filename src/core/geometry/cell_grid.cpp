#include "core/geometry/cell_grid.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <tbb/parallel_sort.h>
#include <tbb/task_arena.h>

namespace kv {

namespace {

// From here on the entries are sorted by several threads (isolated: a thread waiting for the
// sort takes no unrelated outer work).
constexpr std::size_t kParallelSortEntries = 1 << 16;

}  // namespace

std::uint64_t CellRange::count() const {
  if (x1 < x0 || y1 < y0) return 0;
  const auto nx = static_cast<std::uint64_t>(static_cast<std::int64_t>(x1) - x0 + 1);
  const auto ny = static_cast<std::uint64_t>(static_cast<std::int64_t>(y1) - y0 + 1);
  if (nx > std::numeric_limits<std::uint64_t>::max() / ny)
    return std::numeric_limits<std::uint64_t>::max();  // the whole plane: saturate
  return nx * ny;
}

std::int32_t CellGrid::cell_of(double v, double factor) {
  const double c = std::floor(v * factor);
  if (std::isnan(c)) return 0;
  if (c <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  if (c >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(c);
}

CellRange CellGrid::range_of(const BBox& b) const {
  if (!bbox_valid(b)) return {};
  return {cell_of(b.min_x), cell_of(b.min_y), cell_of(b.max_x), cell_of(b.max_y)};
}

std::uint64_t CellGrid::key_of(std::int32_t x, std::int32_t y) {
  // Offsetting by 2^31 makes the unsigned order of the key the signed order of (x, y).
  const auto ux = static_cast<std::uint32_t>(x) ^ 0x80000000u;
  const auto uy = static_cast<std::uint32_t>(y) ^ 0x80000000u;
  return (static_cast<std::uint64_t>(ux) << 32) | uy;
}

bool CellGrid::insert_box(std::uint32_t item, const BBox& b, std::uint64_t max_cells) {
  const CellRange r = range_of(b);
  const std::uint64_t n = r.count();
  if (n == 0 || n > max_cells) return false;
  for (std::int64_t x = r.x0; x <= r.x1; ++x)
    for (std::int64_t y = r.y0; y <= r.y1; ++y)
      entries_.push_back({key_of(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)),
                          static_cast<std::uint32_t>(entries_.size()), item});
  return true;
}

void CellGrid::insert_point(std::uint32_t item, Point p) {
  entries_.push_back(
      {key_of(cell_of(p.x), cell_of(p.y)), static_cast<std::uint32_t>(entries_.size()), item});
}

void CellGrid::finish() {
  // By cell, then insertion order: the items of one cell keep the order they came in. The
  // order is total, so the parallel sort of a large grid gives the same grid.
  const auto before = [](const Entry& a, const Entry& b) {
    return a.key != b.key ? a.key < b.key : a.seq < b.seq;
  };
  if (entries_.size() >= kParallelSortEntries) {
    tbb::this_task_arena::isolate(
        [&] { tbb::parallel_sort(entries_.begin(), entries_.end(), before); });
  } else {
    std::sort(entries_.begin(), entries_.end(), before);
  }
  std::size_t cells = 0;
  for (std::size_t k = 0; k < entries_.size(); ++k) {
    cells += k == 0 || entries_[k].key != entries_[k - 1].key;
  }
  items_.clear();
  cells_.clear();
  lookup_.clear();
  items_.reserve(entries_.size());
  cells_.reserve(cells);
  lookup_.reserve(cells);
  for (std::size_t k = 0; k < entries_.size(); ++k) {
    const std::uint64_t key = entries_[k].key;
    if (k == 0 || key != entries_[k - 1].key) {
      const auto x = static_cast<std::int32_t>(static_cast<std::uint32_t>(key >> 32) ^ 0x80000000u);
      const auto y = static_cast<std::int32_t>(static_cast<std::uint32_t>(key) ^ 0x80000000u);
      const auto begin = static_cast<std::uint32_t>(items_.size());
      lookup_.emplace(key, static_cast<std::uint32_t>(cells_.size()));
      cells_.push_back({x, y, begin, begin});
    }
    items_.push_back(entries_[k].item);
    cells_.back().end = static_cast<std::uint32_t>(items_.size());
  }
  entries_.clear();
  entries_.shrink_to_fit();
}

std::span<const std::uint32_t> CellGrid::cell(std::int32_t cx, std::int32_t cy) const {
  const auto it = lookup_.find(key_of(cx, cy));
  if (it == lookup_.end()) return {};
  const Cell& c = cells_[it->second];
  return {items_.data() + c.begin, items_.data() + c.end};
}

}  // namespace kv
