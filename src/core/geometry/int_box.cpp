/*
 * Computes integer boxes of paths and builds a grid index that finds which boxes of a fixed set
 * hold a given box. The constructor stores the grid in two flat arrays: entries_ lists box indices
 * cell by cell, and start_[c] to start_[c + 1] bounds the part of cell c. Boxes covering more than
 * 16 cells go to big_, which is scanned by each query that passes the validity checks. Filling and
 * lookup share cx() and cy(), so both agree on the cell of a coordinate.
 */
#include "core/geometry/int_box.h"

#include <algorithm>
#include <cmath>

namespace kv::clip {

IBox path_box(const cl::Path& p) {
  IBox b;
  if (p.empty()) return b;
  b = {p[0].X, p[0].Y, p[0].X, p[0].Y};
  for (const cl::IntPoint& q : p) {
    b.x0 = std::min(b.x0, q.X);
    b.x1 = std::max(b.x1, q.X);
    b.y0 = std::min(b.y0, q.Y);
    b.y1 = std::max(b.y1, q.Y);
  }
  return b;
}

void add(IBox& into, const IBox& b) {
  if (!b.valid()) return;
  // Replacing an invalid `into` lets a union start from an empty box without its corners entering
  // the result.
  if (!into.valid()) {
    into = b;
    return;
  }
  into.x0 = std::min(into.x0, b.x0);
  into.y0 = std::min(into.y0, b.y0);
  into.x1 = std::max(into.x1, b.x1);
  into.y1 = std::max(into.y1, b.y1);
}

IBox paths_box(const cl::Paths& ps) {
  IBox b;
  for (const cl::Path& p : ps) add(b, path_box(p));
  return b;
}

HoldingIndex::HoldingIndex(const std::vector<IBox>& boxes) : boxes_(boxes) {
  for (const IBox& b : boxes) add(total_, b);
  if (!total_.valid()) return;
  const double n = static_cast<double>(boxes.size());
  const double w = static_cast<double>(total_.x1 - total_.x0) + 1,
               h = static_cast<double>(total_.y1 - total_.y0) + 1;
  const double cell = std::max(1.0, std::sqrt(w * h / std::max(1.0, n)));
  per_cell_ = 1.0 / cell;
  nx_ = static_cast<std::size_t>(w * per_cell_) + 1;
  ny_ = static_cast<std::size_t>(h * per_cell_) + 1;
  // The cells of every box, then a count per cell and the fill.
  struct Span {
    std::uint32_t x0, x1, y0, y1;
  };
  std::vector<Span> spans(boxes.size());
  start_.assign(nx_ * ny_ + 1, 0);
  for (std::uint32_t i = 0; i < boxes.size(); ++i) {
    const IBox& b = boxes[i];
    if (!b.valid()) {
      spans[i] = {1, 0, 1, 0};  // no cell
      continue;
    }
    Span& s = spans[i];
    s = {static_cast<std::uint32_t>(cx(b.x0)), static_cast<std::uint32_t>(cx(b.x1)),
         static_cast<std::uint32_t>(cy(b.y0)), static_cast<std::uint32_t>(cy(b.y1))};
    if (static_cast<std::size_t>(s.x1 - s.x0 + 1) * (s.y1 - s.y0 + 1) > 16) {
      big_.push_back(i);
      // The inverted span makes the fill loops below run zero times for this box.
      s = {1, 0, 1, 0};
      continue;
    }
    // Counts are stored one place to the right, so that the running sum gives each cell its start:
    // counts 2, 0, 3 become 0, 2, 2, 5.
    for (std::uint32_t y = s.y0; y <= s.y1; ++y)
      for (std::uint32_t x = s.x0; x <= s.x1; ++x) ++start_[y * nx_ + x + 1];
  }
  for (std::size_t c = 1; c < start_.size(); ++c) start_[c] += start_[c - 1];
  entries_.resize(start_.back());
  // A copy of the starts serves as write positions, since start_ must keep the bounds for queries.
  std::vector<std::uint32_t> fill(start_.begin(), start_.end() - 1);
  for (std::uint32_t i = 0; i < boxes.size(); ++i) {
    const Span& s = spans[i];
    for (std::uint32_t y = s.y0; y <= s.y1; ++y)
      for (std::uint32_t x = s.x0; x <= s.x1; ++x) entries_[fill[y * nx_ + x]++] = i;
  }
}

// Replaces the contents of `out`, so a caller can reuse one vector. Hits from the cell come first,
// then those from big_, so the list as a whole is not sorted.
void HoldingIndex::holding(const IBox& q, std::vector<std::uint32_t>& out) const {
  out.clear();
  if (!q.valid() || !total_.valid()) return;
  if (overlaps(q, total_)) {
    // A box holding q covers q's lower-left corner, so that one cell is enough.
    const std::size_t c = cy(q.y0) * nx_ + cx(q.x0);
    for (std::uint32_t k = start_[c]; k < start_[c + 1]; ++k)
      if (holds(boxes_[entries_[k]], q)) out.push_back(entries_[k]);
  }
  for (std::uint32_t i : big_)
    if (holds(boxes_[i], q)) out.push_back(i);
}

std::size_t HoldingIndex::cx(cl::cInt x) const {
  // Clamped at zero before the cast, since a negative double has no defined unsigned value.
  const double c = static_cast<double>(x - total_.x0) * per_cell_;
  return std::min(nx_ - 1, static_cast<std::size_t>(std::max(0.0, c)));
}

std::size_t HoldingIndex::cy(cl::cInt y) const {
  const double c = static_cast<double>(y - total_.y0) * per_cell_;
  return std::min(ny_ - 1, static_cast<std::size_t>(std::max(0.0, c)));
}

}  // namespace kv::clip
