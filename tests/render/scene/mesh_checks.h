#pragma once
// Measures over scene meshes for the tests: triangle areas, index validity, winding.
#include <cmath>
#include <cstdint>
#include <vector>

#include "render/scene/layer_mesh.h"
#include "render/scene/mesh.h"

namespace kv::test {

inline double tri_area(double ax, double ay, double bx, double by, double cx, double cy) {
  return ((bx - ax) * (cy - ay) - (cx - ax) * (by - ay)) / 2;
}

// Signed areas of every triangle of a flat mesh.
inline std::vector<double> triangle_areas(const FlatMesh& m) {
  std::vector<double> out;
  for (std::size_t t = 0; t + 2 < m.indices.size(); t += 3) {
    const Vec2f& a = m.positions[m.indices[t]];
    const Vec2f& b = m.positions[m.indices[t + 1]];
    const Vec2f& c = m.positions[m.indices[t + 2]];
    out.push_back(tri_area(a[0], a[1], b[0], b[1], c[0], c[1]));
  }
  return out;
}

// Signed areas in the xy plane of every triangle of a coloured mesh.
inline std::vector<double> triangle_areas(const ColorMesh& m) {
  std::vector<double> out;
  for (std::size_t t = 0; t + 2 < m.indices.size(); t += 3) {
    const Vec3f& a = m.vertices[m.indices[t]].pos;
    const Vec3f& b = m.vertices[m.indices[t + 1]].pos;
    const Vec3f& c = m.vertices[m.indices[t + 2]].pos;
    out.push_back(tri_area(a[0], a[1], b[0], b[1], c[0], c[1]));
  }
  return out;
}

template <class Mesh>
double area_sum(const Mesh& m) {
  double s = 0;
  for (double a : triangle_areas(m)) s += a;
  return s;
}

// Every triangle counter-clockwise (zero-area slivers allowed).
template <class Mesh>
bool all_counter_clockwise(const Mesh& m) {
  for (double a : triangle_areas(m))
    if (a < -1e-9) return false;
  return true;
}

// Whole triangles, every index inside the vertex list.
inline bool well_formed(const FlatMesh& m) {
  if (m.indices.size() % 3 != 0) return false;
  for (std::uint32_t i : m.indices)
    if (i >= m.positions.size()) return false;
  return true;
}
inline bool well_formed(const ColorMesh& m) {
  if (m.indices.size() % 3 != 0) return false;
  for (std::uint32_t i : m.indices)
    if (i >= m.vertices.size()) return false;
  return true;
}
inline bool well_formed(const LayerMesh& m) {
  for (const MeshGroup& g : m.groups)
    for (const TileBucket& t : g.tiles)
      if (!well_formed(t.mesh) || !well_formed(t.flat)) return false;
  return true;
}

}  // namespace kv::test
