/*
 * Turns polygon rings of model points into triangles. Rings are first cleaned into float rings,
 * then told apart as outers and holes by the sign of their area, turned counter-clockwise where
 * they are filled alone, and triangulated. Fills collect in a RingFill with indices counted from
 * its own first point; tessellate_polygon shifts them into a mesh, while extrude_ring_prism writes
 * to its mesh directly. The TriangleList parameters are scratch space: triangulate_ring appends,
 * so its callers clear the list first.
 */
#include "render/scene/ring_prep.h"

#include <algorithm>
#include <cmath>

#include "render/scene/triangulator.h"

namespace kv {

namespace {

constexpr float kCloseTolerance = 1e-5f;

float dist2(const Vec2f& a, const Vec2f& b) {
  const float dx = a[0] - b[0], dy = a[1] - b[1];
  return dx * dx + dy * dy;
}

// Appends one ring's points and its triangles (indices into the ring) to the fill.
void append_piece(RingFill& out, std::span<const Vec2f> points, const TriangleList& triangles) {
  const std::uint32_t base = vertex_base(out.points.size());
  out.points.insert(out.points.end(), points.begin(), points.end());
  for (std::size_t t : triangles) out.indices.push_back(base + static_cast<std::uint32_t>(t));
}

// A ring that yields no triangles adds no points either, so the fill holds no unused vertices from
// it.
void fill_alone(RingFill& out, const FlatRing& ring, TriangleList& triangles) {
  triangles.clear();
  triangulate_ring(ring, triangles);
  if (!triangles.empty()) append_piece(out, ring, triangles);
}

// Even-odd crossing test of a point against a ring.
bool ring_contains(const FlatRing& ring, const Vec2f& p) {
  bool inside = false;
  const std::size_t n = ring.size();
  // Starting j at the last point includes the closing edge. The two comparisons differ only when
  // yi and yj differ, so the division cannot be by zero, and a ray through a vertex is not counted
  // twice where the ring passes on through it.
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    const double xi = ring[i][0], yi = ring[i][1], xj = ring[j][0], yj = ring[j][1];
    const double y = p[1];
    if ((y < yi) != (y < yj) && p[0] < xi + (y - yi) * (xj - xi) / (yj - yi)) inside = !inside;
  }
  return inside;
}

}  // namespace

// Drops points that are not meshable, then merges each point that lies within the tolerance of the
// last kept one. The first remaining point is always kept; an input without usable points gives an
// empty ring.
void simplify_ring_into(std::span<const Point> points, float tolerance, FlatRing& out) {
  out.clear();
  out.reserve(points.size());
  for (const Point& p : points)
    if (meshable(p.x, p.y)) out.push_back({static_cast<float>(p.x), static_cast<float>(p.y)});
  const std::size_t n = out.size();
  if (n == 0) return;

  float tol = kCloseTolerance;
  bool sharp_corners = false;
  // The coarser tolerance applies only from nine usable points on, so a rectangle or octagon loses
  // no more than near-duplicates.
  if (n >= 9 && tolerance > 1e-4f) {
    tol = tolerance;
    sharp_corners = true;
  }
  const float tol2 = tol * tol;

  // Compacts in place: the write position never passes the read position, and the look-ahead
  // point is read before anything is written over it.
  std::size_t kept = 1;
  for (std::size_t i = 1; i < n; ++i) {
    const Vec2f p = out[i];
    const Vec2f& last = out[kept - 1];
    bool keep = true;
    // The final point is exempt here; the check after the loop compares it with the first.
    if (i + 1 < n && dist2(p, last) < tol2) {
      keep = false;
      if (sharp_corners && kept >= 2) {
        const Vec2f& before = out[kept - 2];
        const Vec2f& next = out[i + 1];
        const float ix = last[0] - before[0], iy = last[1] - before[1];
        const float ox = next[0] - last[0], oy = next[1] - last[1];
        const float li = std::hypot(ix, iy), lo = std::hypot(ox, oy);
        // A cosine below 0.88 is a turn of more than about 28 degrees at the last kept point.
        // There the close point stays, so that a coarse tolerance does not cut the corner; a right
        // angle gives 0 and is kept.
        if (li > 1e-5f && lo > 1e-5f && (ix * ox + iy * oy) / (li * lo) < 0.88f) keep = true;
      }
    }
    if (keep) out[kept++] = p;
  }
  out.resize(kept);
  // Removes a repeated closing point, since the area, fill and wall loops join the last point to
  // the first themselves. It uses the fine tolerance even when the merge above used a coarser one.
  if (out.size() >= 2 && dist2(out.front(), out.back()) < kCloseTolerance * kCloseTolerance)
    out.pop_back();
}

FlatRing simplify_ring(std::span<const Point> points, float tolerance) {
  FlatRing out;
  simplify_ring_into(points, tolerance, out);
  return out;
}

// Shoelace sum, positive for counter-clockwise rings: the unit square from (0, 0) through (1, 0)
// sums to 2 and returns 1. Fewer than three points give 0.
float signed_area_f32(std::span<const Vec2f> ring) {
  const std::size_t n = ring.size();
  if (n < 3) return 0.0f;
  float a = 0.0f;
  for (std::size_t i = 0; i < n; ++i) {
    const Vec2f& p = ring[i];
    const Vec2f& q = ring[i + 1 == n ? 0 : i + 1];
    a += p[0] * q[1] - q[0] * p[1];
  }
  return a * 0.5f;
}

// Appends triangles as indices into the ring, which should run counter-clockwise: a clockwise ring
// fails the convexity test and takes the slower general path even when it is convex.
void triangulate_ring(std::span<const Vec2f> ring, TriangleList& triangles) {
  const std::size_t n = ring.size();
  if (n < 3) return;
  if (n == 3) {
    triangles.insert(triangles.end(), {0, 1, 2});
    return;
  }
  bool convex = true;
  for (std::size_t i = 0; i < n && convex; ++i) {
    const Vec2f& a = ring[i];
    const Vec2f& b = ring[(i + 1) % n];
    const Vec2f& c = ring[(i + 2) % n];
    const float turn = (c[1] - b[1]) * (b[0] - a[0]) - (c[0] - b[0]) * (b[1] - a[1]);
    // The small negative allowance lets collinear points and rounding noise still count as convex.
    convex = turn >= -1e-7f;
  }
  if (convex) {
    // A fan from point 0: five points give (0, 1, 2), (0, 2, 3) and (0, 3, 4).
    for (std::size_t k = 1; k + 1 < n; ++k) triangles.insert(triangles.end(), {0, k, k + 1});
    return;
  }
  std::vector<double> xy;
  xy.reserve(2 * n);
  for (const Vec2f& p : ring) xy.insert(xy.end(), {p[0], p[1]});
  triangulate_polygon(xy, {}, triangles);
}

// Fills the ring whichever way it runs, so a lone clockwise ring is treated as a shape and not as
// a hole. The previous content of the fill is discarded even when nothing replaces it.
void fill_single_ring(std::span<const Point> points, TriangleList& triangles, RingFill& out) {
  out.points.clear();
  out.indices.clear();
  FlatRing ring = simplify_ring(points, kCloseTolerance);
  if (ring.size() < 3) return;
  if (signed_area_f32(ring) < 0) std::reverse(ring.begin(), ring.end());
  fill_alone(out, ring, triangles);
}

void fill_ring_set(const PolygonSet& rings, bool fill_lone_holes, TriangleList& triangles,
                   RingFill& out) {
  out.points.clear();
  out.indices.clear();
  if (rings.empty()) return;

  if (rings.size() == 1) {
    fill_single_ring(rings.front(), triangles, out);
    return;
  }

  std::vector<FlatRing> outers, holes;
  for (const Ring& r : rings) {
    FlatRing ring = simplify_ring(r, kCloseTolerance);
    if (ring.size() < 3) continue;
    const float a = signed_area_f32(ring);
    // Rings with an area within 1e-10 of zero have no dependable direction and are left out.
    if (a > 1e-10f)
      outers.push_back(std::move(ring));
    else if (a < -1e-10f)
      holes.push_back(std::move(ring));
  }

  if (holes.empty()) {
    for (const FlatRing& o : outers) fill_alone(out, o, triangles);
    return;
  }
  if (outers.empty()) {
    // With no outer to cut from, clockwise rings are either skipped or reversed and filled as
    // shapes, as the caller chose.
    if (!fill_lone_holes) return;
    for (FlatRing& h : holes) {
      std::reverse(h.begin(), h.end());
      fill_alone(out, h, triangles);
    }
    return;
  }

  std::vector<std::vector<std::size_t>> owned(outers.size());
  // Gives each hole to exactly one outer, judged by the hole's first point alone. The first outer
  // that contains it wins, and outer 0 is the default, which also spares the test when there is
  // just one.
  for (std::size_t h = 0; h < holes.size(); ++h) {
    std::size_t owner = 0;
    if (outers.size() > 1)
      for (std::size_t o = 0; o < outers.size(); ++o)
        if (ring_contains(outers[o], holes[h].front())) {
          owner = o;
          break;
        }
    owned[owner].push_back(h);
  }

  std::vector<double> xy;
  std::vector<std::size_t> starts;
  FlatRing joined;
  for (std::size_t o = 0; o < outers.size(); ++o) {
    if (owned[o].empty()) {
      fill_alone(out, outers[o], triangles);
      continue;
    }
    joined.assign(outers[o].begin(), outers[o].end());
    starts.clear();
    for (std::size_t h : owned[o]) {
      // Records where each hole begins in the joined points: an outer of 4 points with holes of 3
      // and 5 gives starts 4 and 7. The triangle indices refer to this joined order, so the same
      // list is what gets appended.
      starts.push_back(joined.size());
      joined.insert(joined.end(), holes[h].begin(), holes[h].end());
    }
    xy.clear();
    for (const Vec2f& p : joined) xy.insert(xy.end(), {p[0], p[1]});
    triangles.clear();
    if (triangulate_polygon(xy, starts, triangles) && triangles.size() >= 3)
      append_piece(out, joined, triangles);
  }
}

void tessellate_polygon(FlatMesh& mesh, const PolygonSet& rings, TriangleList& triangles) {
  // One buffer per thread keeps its capacity between calls and needs no lock; fill_ring_set
  // empties it each time.
  thread_local RingFill fill;
  fill_ring_set(rings, true, triangles, fill);
  if (fill.indices.empty()) return;
  const std::uint32_t base = vertex_base(mesh.positions.size());
  mesh.positions.insert(mesh.positions.end(), fill.points.begin(), fill.points.end());
  for (std::uint32_t i : fill.indices) mesh.indices.push_back(base + i);
}

// Builds one cap and the side walls between z_a and z_b; the opposite end stays open. Nothing is
// added for a ring that cannot be triangulated.
void extrude_ring_prism(ColorMesh& mesh, std::span<const Point> ring_points, float z_a, float z_b,
                        const Rgba& cap_color, const Rgba& wall_color, TriangleList& triangles) {
  FlatRing ring = simplify_ring(ring_points, kCloseTolerance);
  if (ring.size() < 3) return;
  if (signed_area_f32(ring) < 0) std::reverse(ring.begin(), ring.end());
  triangles.clear();
  triangulate_ring(ring, triangles);
  if (triangles.empty()) return;

  const std::uint32_t base = vertex_base(mesh.vertices.size());
  // The sign of z_b picks the cap: 0.8 to 0.835 is capped at 0.835 facing up, while -0.835 to -0.8
  // is capped at -0.835 facing down.
  const bool up = z_b > 0;
  const float z = up ? z_b : z_a;
  const Vec3f normal{0.0f, 0.0f, up ? 1.0f : -1.0f};
  for (const Vec2f& p : ring) mesh.vertices.push_back({{p[0], p[1], z}, normal, cap_color});
  for (std::size_t t = 0; t + 2 < triangles.size(); t += 3) {
    const auto i0 = static_cast<std::uint32_t>(triangles[t]);
    const auto i1 = static_cast<std::uint32_t>(triangles[t + 1]);
    const auto i2 = static_cast<std::uint32_t>(triangles[t + 2]);
    // The downward cap swaps two indices so that its winding agrees with its normal.
    if (up)
      mesh.indices.insert(mesh.indices.end(), {base + i0, base + i1, base + i2});
    else
      mesh.indices.insert(mesh.indices.end(), {base + i0, base + i2, base + i1});
  }

  const std::size_t n = ring.size();
  for (std::size_t i = 0; i < n; ++i) {
    const Vec2f& p = ring[i];
    const Vec2f& q = ring[i + 1 == n ? 0 : i + 1];
    const float dx = q[0] - p[0], dy = q[1] - p[1];
    const float len = std::hypot(dx, dy);
    if (len < 1e-6f) continue;
    // The edge direction turned right points outward because the ring is counter-clockwise: a
    // bottom edge running along +x gets (0, -1). Walls have their own four vertices, as the cap's
    // carry another normal and colour.
    const Vec3f wn{dy / len, -dx / len, 0.0f};
    const std::uint32_t v = vertex_base(mesh.vertices.size());
    mesh.vertices.push_back({{p[0], p[1], z_a}, wn, wall_color});
    mesh.vertices.push_back({{q[0], q[1], z_a}, wn, wall_color});
    mesh.vertices.push_back({{q[0], q[1], z_b}, wn, wall_color});
    mesh.vertices.push_back({{p[0], p[1], z_b}, wn, wall_color});
    mesh.indices.insert(mesh.indices.end(), {v, v + 1, v + 2, v, v + 2, v + 3});
  }
}

// Expects x0 < x1, y0 < y1 and z0 < z1, or the windings and normals no longer face outward.
// Corners are repeated per face because each face needs its own normal, giving 24 vertices and 36
// indices.
void push_box(ColorMesh& mesh, float x0, float y0, float z0, float x1, float y1, float z1,
              const Rgba& color) {
  struct Face {
    Vec3f normal;
    Vec3f corners[4];
  };
  const Face faces[6] = {
      {{0, 0, 1}, {{x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}}},
      {{0, 0, -1}, {{x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0}, {x0, y0, z0}}},
      {{0, 1, 0}, {{x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}}},
      {{0, -1, 0}, {{x0, y0, z1}, {x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}}},
      {{1, 0, 0}, {{x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}}},
      {{-1, 0, 0}, {{x0, y1, z0}, {x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}}},
  };
  for (const Face& f : faces) {
    const std::uint32_t v = vertex_base(mesh.vertices.size());
    for (const Vec3f& c : f.corners) mesh.vertices.push_back({c, f.normal, color});
    mesh.indices.insert(mesh.indices.end(), {v, v + 1, v + 2, v, v + 2, v + 3});
  }
}

}  // namespace kv
