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
  items_.clear();
  cells_.clear();
  slots_.clear();
  slot_shift_ = 64;
  dense_ = {};
  if (!finish_dense()) finish_sorted();
  entries_.clear();
  entries_.shrink_to_fit();
}

// The entries are in insertion order already. When their cells fit in a small enough
// rectangle, one counting pass over it places every item: cells in (x, y) order, the items of
// a cell in insertion order, as the sort gives them. The rectangle then stays as the table
// that finds a cell.
bool CellGrid::finish_dense() {
  if (entries_.empty()) return true;
  std::uint32_t x0 = std::numeric_limits<std::uint32_t>::max(), x1 = 0;
  std::uint32_t y0 = x0, y1 = 0;
  for (const Entry& e : entries_) {
    const auto ux = static_cast<std::uint32_t>(e.key >> 32);
    const auto uy = static_cast<std::uint32_t>(e.key);
    x0 = std::min(x0, ux), x1 = std::max(x1, ux);
    y0 = std::min(y0, uy), y1 = std::max(y1, uy);
  }
  const std::uint64_t nx = std::uint64_t{x1} - x0 + 1, ny = std::uint64_t{y1} - y0 + 1;
  if (nx > (std::uint64_t{1} << 32) / ny || nx * ny > 4 * entries_.size() + 4096) return false;
  const auto slot = [&](const Entry& e) {
    return (static_cast<std::uint32_t>(e.key >> 32) - x0) * ny +
           (static_cast<std::uint32_t>(e.key) - y0);
  };
  std::vector<std::uint32_t> at(nx * ny, 0);  // the count of each cell, then its next place
  for (const Entry& e : entries_) ++at[slot(e)];
  std::size_t cells = 0;
  for (const std::uint32_t c : at) cells += c != 0;
  cells_.reserve(cells);
  dense_.x0 = x0, dense_.y0 = y0, dense_.nx = nx, dense_.ny = ny;
  dense_.cell.assign(nx * ny, kNoCell);
  std::uint32_t begin = 0;
  for (std::uint64_t k = 0; k < at.size(); ++k) {
    const std::uint32_t count = at[k];
    if (count == 0) continue;
    const auto ux = static_cast<std::uint32_t>(x0 + k / ny);
    const auto uy = static_cast<std::uint32_t>(y0 + k % ny);
    dense_.cell[k] = static_cast<std::uint32_t>(cells_.size());
    cells_.push_back({static_cast<std::int32_t>(ux ^ 0x80000000u),
                      static_cast<std::int32_t>(uy ^ 0x80000000u), begin, begin + count});
    at[k] = begin;
    begin += count;
  }
  items_.resize(entries_.size());
  for (const Entry& e : entries_) items_[at[slot(e)]++] = e.item;
  return true;
}

void CellGrid::finish_sorted() {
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
  items_.reserve(entries_.size());
  cells_.reserve(cells);
  int bits = 4;
  while ((std::size_t{1} << bits) < 2 * cells) ++bits;
  slot_shift_ = 64 - bits;
  slots_.assign(std::size_t{1} << bits, Slot{0, kNoCell});
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t k = 0; k < entries_.size(); ++k) {
    const std::uint64_t key = entries_[k].key;
    if (k == 0 || key != entries_[k - 1].key) {
      const auto x = static_cast<std::int32_t>(static_cast<std::uint32_t>(key >> 32) ^ 0x80000000u);
      const auto y = static_cast<std::int32_t>(static_cast<std::uint32_t>(key) ^ 0x80000000u);
      const auto begin = static_cast<std::uint32_t>(items_.size());
      std::size_t s = slot_of(key);
      while (slots_[s].cell != kNoCell) s = (s + 1) & mask;
      slots_[s] = {key, static_cast<std::uint32_t>(cells_.size())};
      cells_.push_back({x, y, begin, begin});
    }
    items_.push_back(entries_[k].item);
    cells_.back().end = static_cast<std::uint32_t>(items_.size());
  }
}

std::span<const std::uint32_t> CellGrid::cell(std::int32_t cx, std::int32_t cy) const {
  std::uint32_t index = kNoCell;
  if (!dense_.cell.empty()) {
    const std::uint64_t dx =
        (static_cast<std::uint32_t>(cx) ^ 0x80000000u) - std::uint64_t{dense_.x0};
    const std::uint64_t dy =
        (static_cast<std::uint32_t>(cy) ^ 0x80000000u) - std::uint64_t{dense_.y0};
    // Below the rectangle the differences wrap around to huge values.
    if (dx < dense_.nx && dy < dense_.ny) index = dense_.cell[dx * dense_.ny + dy];
  } else if (!slots_.empty()) {
    const std::uint64_t key = key_of(cx, cy);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t s = slot_of(key); slots_[s].cell != kNoCell; s = (s + 1) & mask) {
      if (slots_[s].key == key) {
        index = slots_[s].cell;
        break;
      }
    }
  }
  if (index == kNoCell) return {};
  const Cell& c = cells_[index];
  return {items_.data() + c.begin, items_.data() + c.end};
}

}  // namespace kv
