#pragma once
// Axis-aligned boxes on the integer grid of the polygon library (1 step = 1 nm), and an index
// that finds the boxes holding a given box. Empty boxes have x0 > x1; nothing here fails.
#include <cstdint>
#include <vector>

#include "core/geometry/clipper_bridge.h"

namespace kv::clip {

struct IBox {
  cl::cInt x0 = 0, y0 = 0, x1 = -1, y1 = -1;  // empty when x0 > x1
  bool valid() const { return x0 <= x1 && y0 <= y1; }
};

IBox path_box(const cl::Path& p);
IBox paths_box(const cl::Paths& p);
inline bool overlaps(const IBox& a, const IBox& b) {
  return a.valid() && b.valid() && a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}
inline bool holds(const IBox& outer, const IBox& inner) {
  return inner.x0 >= outer.x0 && inner.y0 >= outer.y0 && inner.x1 <= outer.x1 &&
         inner.y1 <= outer.y1;
}
inline IBox grown(const IBox& b, cl::cInt d) { return {b.x0 - d, b.y0 - d, b.x1 + d, b.y1 + d}; }
void add(IBox& into, const IBox& b);

// Boxes in a uniform grid (large ones in a list of their own), queried for the boxes that
// hold a given box. Keeps a reference to `boxes`, which must outlive it; empty boxes are
// never found.
class HoldingIndex {
 public:
  explicit HoldingIndex(const std::vector<IBox>& boxes);
  // Indices of the boxes that hold q, in no particular order, into `out` (cleared first).
  void holding(const IBox& q, std::vector<std::uint32_t>& out) const;

 private:
  std::size_t cx(cl::cInt x) const;
  std::size_t cy(cl::cInt y) const;

  const std::vector<IBox>& boxes_;
  IBox total_;
  double per_cell_ = 1;  // cells per grid step
  std::size_t nx_ = 0, ny_ = 0;
  std::vector<std::uint32_t> start_;  // per cell, into entries_ (one more than cells)
  std::vector<std::uint32_t> entries_;
  std::vector<std::uint32_t> big_;
};

}  // namespace kv::clip
