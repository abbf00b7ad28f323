#pragma once
// The polygon triangulator every filled shape of the scenes goes through when it is not a
// simple convex ring. One tessellator per thread; callers on any thread may use it at once.
#include <cstddef>
#include <span>
#include <vector>

namespace kv {

// Triangulates one polygon: `xy` holds x, y pairs (mm), the outer ring first, then each hole;
// `hole_starts` holds the point index at which each hole ring begins (ascending). The outer
// ring may run either way; holes cut it whatever their orientation, and hole area outside the
// outer ring is not filled. Appends vertex indices into `xy` (points, not doubles), three per
// triangle, to `out`. Where edges cross, the crossing is drawn at the nearest input vertex
// (no new points are made). Returns false and appends nothing when the polygon is rejected
// (too few points, coordinates beyond the tessellator's range, an internal failure).
bool triangulate_polygon(std::span<const double> xy, std::span<const std::size_t> hole_starts,
                         std::vector<std::size_t>& out);

}  // namespace kv
