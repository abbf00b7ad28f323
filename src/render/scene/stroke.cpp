/*
 * Builds flat bands for rings and open paths, two vertices per path point and two triangles per
 * edge. A closed path is simplified first, then its winding and the hole flag pick the one side
 * its band grows to; an open path grows equally to both sides of its line. Neighbouring quads
 * share their mitred corner vertices, so a band has no gaps at its bends. Indices count from the
 * mesh's existing vertices, so the base is taken before anything is appended.
 */
#include "render/scene/stroke.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "render/scene/ring_prep.h"

namespace kv {

namespace {

constexpr float kBandZ = 0.12f;

// Left normal of the edge from a to b.
Vec2f edge_normal(const Vec2f& a, const Vec2f& b) {
  const float dx = b[0] - a[0], dy = b[1] - a[1];
  // The floor on the length keeps coincident points from dividing by zero; they yield a zero
  // vector instead of NaN.
  const float len = std::max(std::hypot(dx, dy), 1e-6f);
  return {-dy / len, dx / len};
}

}  // namespace

Vec2f corner_mitre(const Vec2f& a, const Vec2f& b, const Vec2f& fallback) {
  const Vec2f s{a[0] + b[0], a[1] + b[1]};
  const float len = std::hypot(s[0], s[1]);
  if (len < 1e-5f) return fallback;
  const Vec2f u{s[0] / len, s[1] / len};
  // A right-angle turn gives a dot product of 0.707 and a factor of 1.41, the exact mitre. Beyond
  // a turn of about 112 degrees the cap of 1.8 holds, so that sharp tips do not shoot far out.
  const float k = std::min(1.0f / std::max(a[0] * u[0] + a[1] * u[1], 0.5f), 1.8f);
  return {u[0] * k, u[1] * k};
}

void append_ring_band(ColorMesh& mesh, std::span<const Vec2f> ring, Vec2f offset, float sign,
                      float width, const Rgba& color) {
  const std::size_t n = ring.size();
  if (n < 2) return;
  float x0 = ring[0][0], y0 = ring[0][1], x1 = x0, y1 = y0;
  for (const Vec2f& p : ring) {
    x0 = std::min(x0, p[0]);
    y0 = std::min(y0, p[1]);
    x1 = std::max(x1, p[0]);
    y1 = std::max(y1, p[1]);
  }
  // A 1.0 x 0.3 mm ring with width 0.05 gets limit 0.138, f 0.05 and extra 0.088, the room left
  // for widening.
  const float limit = std::max(std::min(x1 - x0, y1 - y0), 0.002f) * 0.46f;
  const float f = std::min(width, limit);
  const float extra = std::max(limit - f, 0.0f);
  const bool widen = extra > 1e-5f;

  std::vector<Vec2f> normals(n);
  for (std::size_t i = 0; i < n; ++i) normals[i] = edge_normal(ring[i], ring[(i + 1) % n]);

  const std::uint32_t v = vertex_base(mesh.vertices.size());
  for (std::size_t i = 0; i < n; ++i) {
    const Vec2f& np = normals[(i + n - 1) % n];
    const Vec2f& ni = normals[i];
    const Vec2f base = corner_mitre(np, ni, ni);
    const Vec2f m{base[0] * sign, base[1] * sign};
    const float px = ring[i][0] + offset[0], py = ring[i][1] + offset[1];
    mesh.vertices.push_back({{px, py, kBandZ}, {0.0f, 0.0f, 1.0f}, color});
    const Vec3f inner_normal = widen ? Vec3f{m[0], m[1], -extra} : Vec3f{0.0f, 0.0f, 1.0f};
    mesh.vertices.push_back({{px + m[0] * f, py + m[1] * f, f}, inner_normal, color});
  }
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint32_t next = (i + 1) % static_cast<std::uint32_t>(n);
    const std::uint32_t o = v + 2 * i, j = o + 1, o2 = v + 2 * next, j2 = o2 + 1;
    mesh.indices.insert(mesh.indices.end(), {o, j, j2, o, j2, o2});
  }
}

void stroke_polyline(const Rgba& color, ColorMesh& mesh, std::span<const Point> points, bool closed,
                     float width, bool hole) {
  const FlatRing p = simplify_ring(points, 1e-5f);
  const std::size_t n = p.size();
  if (n < 2) return;

  if (closed) {
    const float area = n < 3 ? 0.0f : signed_area_f32(p);
    // An outer ring of positive area keeps its band on the left, a hole of the same winding gets
    // it on the right. A ring of two points counts as area 0 and stays at +1.
    const float sign = (hole && area > 0) || (!hole && area < 0) ? -1.0f : 1.0f;
    append_ring_band(mesh, p, {0.0f, 0.0f}, sign, width, color);
    return;
  }

  const float h = width / 2;
  const std::uint32_t v = vertex_base(mesh.vertices.size());
  Vec2f prev_normal{};
  for (std::size_t i = 0; i < n; ++i) {
    Vec2f f;
    if (i == 0) {
      f = edge_normal(p[0], p[1]);
    } else if (i + 1 == n) {
      // The last point starts no edge, so it reuses the normal of the edge that ends there, stored
      // one step earlier.
      f = prev_normal;
    } else {
      const Vec2f ni = edge_normal(p[i], p[i + 1]);
      f = corner_mitre(prev_normal, ni, ni);
    }
    if (i + 1 < n) prev_normal = edge_normal(p[i], p[i + 1]);
    mesh.vertices.push_back({{p[i][0] - f[0] * h, p[i][1] - f[1] * h, width},
                             {-0.5f * f[0], -0.5f * f[1], -0.35f},
                             color});
    mesh.vertices.push_back({{p[i][0] + f[0] * h, p[i][1] + f[1] * h, width},
                             {0.5f * f[0], 0.5f * f[1], -0.35f},
                             color});
  }
  for (std::uint32_t i = 0; i + 1 < n; ++i) {
    const std::uint32_t a = v + 2 * i, b = v + 2 * (i + 1);
    mesh.indices.insert(mesh.indices.end(), {a, a + 1, b + 1, a, b + 1, b});
  }
}

}  // namespace kv
