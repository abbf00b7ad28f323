#pragma once
// A uniform cell grid for neighbour searches. A cell is (⌊x·f⌋, ⌊y·f⌋) as 32-bit signed
// integers (saturated, NaN giving 0) for a factor f = 1 / cell size. Each cell keeps its items
// in insertion order; ranges are visited x outer, y inner, both ascending. Items are inserted
// first, then `finish` freezes the grid for look-ups.
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "core/geometry/geometry.h"

namespace kv {

struct CellRange {
  std::int32_t x0 = 0, y0 = 0, x1 = -1, y1 = -1;  // inclusive; x1 < x0 is empty
  // Number of cells, 0 when empty.
  std::uint64_t count() const;
};

class CellGrid {
 public:
  explicit CellGrid(double factor) : factor_(factor) {}

  // The cell coordinate of v: ⌊v·factor⌋ saturated to 32 bits, NaN giving 0.
  static std::int32_t cell_of(double v, double factor);
  std::int32_t cell_of(double v) const { return cell_of(v, factor_); }
  // The cells covered by a box (empty range for an invalid box).
  CellRange range_of(const BBox& b) const;

  // Enters the item into every cell of the box unless the box spans more than `max_cells`
  // cells; returns whether it was entered. An invalid box enters nothing.
  bool insert_box(std::uint32_t item, const BBox& b, std::uint64_t max_cells);
  void insert_point(std::uint32_t item, Point p);
  // Room for `entries` cell entries (one per cell of each box, one per point) before inserting.
  void reserve(std::size_t entries) { entries_.reserve(entries); }
  // Freezes the grid; call once after the last insertion.
  void finish();

  bool empty() const { return items_.empty(); }
  std::span<const std::uint32_t> cell(std::int32_t cx, std::int32_t cy) const;

  // Calls f(item) for every entry of every cell in the range, cells x outer, y inner, items
  // in insertion order. Work is bounded by the occupied cells, whatever the range's size.
  template <class F>
  void visit(const CellRange& r, F&& f) const {
    if (r.x1 < r.x0 || r.y1 < r.y0 || items_.empty()) return;
    if (r.count() <= 4 * static_cast<std::uint64_t>(cells_.size()) + 16) {
      for (std::int64_t x = r.x0; x <= r.x1; ++x) {
        for (std::int64_t y = r.y0; y <= r.y1; ++y) {
          for (std::uint32_t item :
               cell(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)))
            f(item);
        }
      }
      return;
    }
    // A huge range: walk the occupied cells instead (they are sorted x, then y).
    for (const Cell& c : cells_) {
      if (c.x < r.x0 || c.x > r.x1 || c.y < r.y0 || c.y > r.y1) continue;
      for (std::uint32_t k = c.begin; k < c.end; ++k) f(items_[k]);
    }
  }

 private:
  struct Cell {
    std::int32_t x, y;
    std::uint32_t begin, end;
  };
  static std::uint64_t key_of(std::int32_t x, std::int32_t y);
  bool finish_dense();
  void finish_sorted();

  double factor_;
  struct Entry {
    std::uint64_t key;
    std::uint32_t seq;  // insertion order, which the items of one cell keep
    std::uint32_t item;
  };
  std::vector<Entry> entries_;
  std::vector<std::uint32_t> items_;
  std::vector<Cell> cells_;  // sorted by x, then y
  static constexpr std::uint32_t kNoCell = 0xffffffffu;
  // Other grids find a cell by its key in an open-addressing table (linear probing, at most
  // half full): the key and index in cells_ of each slot, kNoCell in a free one.
  struct Slot {
    std::uint64_t key;
    std::uint32_t cell;
  };
  std::vector<Slot> slots_;
  int slot_shift_ = 64;  // 64 - log2(slot count)
  std::size_t slot_of(std::uint64_t key) const {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> slot_shift_);
  }
  // A grid whose cells fill a small rectangle finds them in a table over it instead.
  struct Dense {
    std::uint32_t x0 = 0, y0 = 0;  // the rectangle's first cell, offset as in the keys
    std::uint64_t nx = 0, ny = 0;
    std::vector<std::uint32_t> cell;  // index in cells_ of each cell, x-major; kNoCell if none
  } dense_;
};

}  // namespace kv
