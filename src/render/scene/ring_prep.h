#pragma once
// Ring preparation and triangulation: model rings (64-bit mm) become clean 32-bit rings,
// are triangulated and appended to flat or coloured meshes. Every filled shape the scenes
// draw as triangles passes through here. Pure functions of their inputs and the lists they
// append to; any thread. Nothing fails visibly: degenerate input appends nothing, and points
// are appended to a mesh only together with a triangle that uses them. Points that are not
// finite (or beyond the float range) are dropped before anything else.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/geometry/geometry.h"
#include "render/scene/mesh.h"

namespace kv {

// A cleaned ring in 32-bit floats; closing edge implied, first point not repeated.
using FlatRing = std::vector<Vec2f>;
// Scratch triangle list: three vertex indices per triangle into one ring or point list.
// Callers keep one per job and lend it to every call.
using TriangleList = std::vector<std::size_t>;

// Drops points within `tolerance` of the last kept point (never the last input point), then
// a last point within 1e-5 of the first. The tolerance is 1e-5 mm unless the ring has at
// least 9 points and `tolerance` exceeds 1e-4 mm; then that tolerance applies, and a point
// where the outline turns by more than about 28° is kept anyway (once two points are kept).
FlatRing simplify_ring(std::span<const Point> points, float tolerance);
// The same into a caller's list (cleared first).
void simplify_ring_into(std::span<const Point> points, float tolerance, FlatRing& out);

// Shoelace area in 32-bit floats, > 0 counter-clockwise.
float signed_area_f32(std::span<const Vec2f> ring);

// Appends the triangles of a simplified ring to `triangles` (not cleared): a fan for a
// counter-clockwise convex ring (collinear points allowed), otherwise the triangulator.
void triangulate_ring(std::span<const Vec2f> ring, TriangleList& triangles);

// The filled area of a set of rings as one point list and triangles into it, the points of
// every piece that produced no triangle left out. Rings are simplified at 1e-5; with several
// rings, those of |area| <= 1e-10 are dropped, positive ones are outer rings and negative ones
// holes. Each hole joins one outer ring (the only one, else the first containing the hole's
// first point, else the first). Holes without any outer ring are filled on their own when
// `fill_lone_holes`, else draw nothing.
struct RingFill {
  std::vector<Vec2f> points;
  std::vector<std::uint32_t> indices;  // into `points`
};
void fill_ring_set(const PolygonSet& rings, bool fill_lone_holes, TriangleList& triangles,
                   RingFill& out);
// The same for one ring: simplified at 1e-5, made counter-clockwise, then triangulated.
void fill_single_ring(std::span<const Point> ring, TriangleList& triangles, RingFill& out);

// Appends the filled area of `rings` (outer rings and holes in any order) to `mesh`.
void tessellate_polygon(FlatMesh& mesh, const PolygonSet& rings, TriangleList& triangles);

// Appends a prism over one ring from z_a to z_b: one cap (at z_b facing up when z_b > 0,
// else at z_a facing down) and the walls with outward normals.
void extrude_ring_prism(ColorMesh& mesh, std::span<const Point> ring, float z_a, float z_b,
                        const Rgba& cap_color, const Rgba& wall_color, TriangleList& triangles);

// Appends the six faces of the box spanning the two corners, in one colour.
void push_box(ColorMesh& mesh, float x0, float y0, float z0, float x1, float y1, float z1,
              const Rgba& color);

}  // namespace kv
