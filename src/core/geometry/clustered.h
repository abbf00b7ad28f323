#pragma once
// Splitting large boolean operations into independent parts.
//
// Under the non-zero rule a point is covered according to the rings whose boxes contain it,
// and all such rings overlap each other's boxes. So the rings fall into groups (connected
// components of box overlap, touching included) that never influence each other: each group
// can be computed by itself, and many small groups can share one library call. This keeps
// the library's sweep line short (it slows down with the number of edges crossing it) and
// lets the groups run in parallel.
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
inline IBox grown(const IBox& b, cl::cInt d) { return {b.x0 - d, b.y0 - d, b.x1 + d, b.y1 + d}; }
void add(IBox& into, const IBox& b);

// Groups of indices whose boxes overlap transitively; invalid boxes are left out. Groups are
// ordered by their smallest member, members ascending.
std::vector<std::vector<std::uint32_t>> overlap_groups(const std::vector<IBox>& boxes);

// One boolean operation under the non-zero rule, split into groups when the input is large;
// groups that cannot contribute (an intersection without both operands, a difference without
// a subject) are skipped. The result is grouped by shape.
ShapeSet clustered_shapes(cl::ClipType op, const cl::Paths& subject, const cl::Paths& clip);
// The same with the result as oriented integer paths, not grouped by shape. A large group
// is computed tile by tile (tiles.h) unless `allow_tiles` is false.
cl::Paths clustered_paths(cl::ClipType op, const cl::Paths& subject, const cl::Paths& clip,
                          bool allow_tiles = true);

}  // namespace kv::clip
