#pragma once
// A uniform grid of cells held in a hash map, for the neighbour searches of pad extraction.
// A cell is (floor(x * f), floor(y * f)) as 32-bit integers, saturating, NaN giving 0. Each
// cell keeps its items in insertion order; ranges and 3 x 3 neighbourhoods are visited x
// outer, y inner, both ascending.
#include <cstdint>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/geometry/geometry.h"

namespace kv {

// floor(v) as a 32-bit integer with saturation at both ends; NaN gives 0.
std::int32_t saturating_floor(double v);

struct CellRange {
  std::int32_t x0 = 0, y0 = 0, x1 = -1, y1 = -1;  // inclusive; empty when x1 < x0
  std::uint64_t count() const;
};

class CellIndex {
 public:
  // Cells of 1/factor mm: cell(v) = floor(v * factor).
  static CellIndex with_factor(double factor) { return CellIndex(factor, false); }
  // Cells of `size` mm: cell(v) = floor(v / size).
  static CellIndex with_size(double size) { return CellIndex(size, true); }

  std::int32_t cell(double v) const {
    return saturating_floor(divide_ ? v / scale_ : v * scale_);
  }
  CellRange range(const BBox& b) const {
    return {cell(b.min_x), cell(b.min_y), cell(b.max_x), cell(b.max_y)};
  }

  // Enters the item into every cell of the box (nothing for an invalid box). A range of more
  // than kMaxCellsPerItem cells (only reachable with absurd coordinates) is not entered.
  static constexpr std::uint64_t kMaxCellsPerItem = 1u << 22;
  void insert_box(std::uint32_t item, const BBox& b);
  void insert_point(std::uint32_t item, Point p);
  void insert_range(std::uint32_t item, const CellRange& r);

  const std::vector<std::uint32_t>* items(std::int32_t cx, std::int32_t cy) const {
    auto it = cells_.find(key(cx, cy));
    return it == cells_.end() ? nullptr : &it->second;
  }

  // Calls f(item) for every item of every occupied cell of the range, in visiting order; an
  // item entered in several cells is met once per cell. f may return false to stop.
  template <class F>
  void visit(const CellRange& r, F&& f) const {
    if (r.x1 < r.x0 || r.y1 < r.y0 || cells_.empty()) return;
    if (r.count() <= 4 * cells_.size() + 16) {
      for (std::int64_t x = r.x0; x <= r.x1; ++x)
        for (std::int64_t y = r.y0; y <= r.y1; ++y)
          if (const auto* v = items(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)))
            for (std::uint32_t i : *v)
              if (!call(f, i)) return;
      return;
    }
    // A range far larger than the grid: walk the occupied cells in visiting order instead.
    for (const auto* v : occupied_in(r))
      for (std::uint32_t i : *v)
        if (!call(f, i)) return;
  }
  template <class F>
  void visit_box(const BBox& b, F&& f) const {
    if (!bbox_valid(b)) return;
    visit(range(b), std::forward<F>(f));
  }
  // The 3 x 3 cells around the cell of p.
  template <class F>
  void visit_neighbourhood(Point p, F&& f) const {
    const std::int64_t cx = cell(p.x), cy = cell(p.y);
    for (std::int64_t x = cx - 1; x <= cx + 1; ++x)
      for (std::int64_t y = cy - 1; y <= cy + 1; ++y) {
        if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX) continue;
        if (const auto* v = items(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)))
          for (std::uint32_t i : *v)
            if (!call(f, i)) return;
      }
  }

  std::size_t cell_count() const { return cells_.size(); }
  // Every occupied cell's item list, in no particular order.
  template <class F>
  void for_each_cell(F&& f) const {
    for (const auto& [k, v] : cells_) f(v);
  }

 private:
  CellIndex(double scale, bool divide) : scale_(scale), divide_(divide) {}
  static std::uint64_t key(std::int32_t x, std::int32_t y) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(x)) << 32) |
           static_cast<std::uint32_t>(y);
  }
  template <class F>
  static bool call(F& f, std::uint32_t i) {
    if constexpr (std::is_same_v<decltype(f(i)), bool>) {
      return f(i);
    } else {
      f(i);
      return true;
    }
  }
  std::vector<const std::vector<std::uint32_t>*> occupied_in(const CellRange& r) const;

  double scale_;
  bool divide_;
  std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> cells_;
};

}  // namespace kv
