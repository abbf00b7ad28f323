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
#include "core/geometry/int_box.h"

namespace kv::clip {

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
