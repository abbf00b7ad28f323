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
  // Two passes over the boxes: count per cell, then fill.
  start_.assign(nx_ * ny_ + 1, 0);
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) {
      for (std::size_t c = 1; c < start_.size(); ++c) start_[c] += start_[c - 1];
      entries_.resize(start_.back());
    }
    for (std::uint32_t i = 0; i < boxes.size(); ++i) {
      const IBox& b = boxes[i];
      if (!b.valid()) continue;
      const std::size_t x0 = cx(b.x0), x1 = cx(b.x1), y0 = cy(b.y0), y1 = cy(b.y1);
      if ((x1 - x0 + 1) * (y1 - y0 + 1) > 16) {
        if (pass == 0) big_.push_back(i);
        continue;
      }
      for (std::size_t y = y0; y <= y1; ++y)
        for (std::size_t x = x0; x <= x1; ++x) {
          const std::size_t c = y * nx_ + x;
          if (pass == 0)
            ++start_[c + 1];
          else
            entries_[start_[c]++] = i;
        }
    }
  }
  // The fill moved every start to the next cell's: shift back.
  for (std::size_t c = start_.size() - 1; c > 0; --c) start_[c] = start_[c - 1];
  start_[0] = 0;
}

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
  const double c = static_cast<double>(x - total_.x0) * per_cell_;
  return std::min(nx_ - 1, static_cast<std::size_t>(std::max(0.0, c)));
}

std::size_t HoldingIndex::cy(cl::cInt y) const {
  const double c = static_cast<double>(y - total_.y0) * per_cell_;
  return std::min(ny_ - 1, static_cast<std::size_t>(std::max(0.0, c)));
}

}  // namespace kv::clip
