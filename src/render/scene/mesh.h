#pragma once
// The two triangle-mesh kinds the renderer consumes, and the float box every tile, layer
// and scene bound is kept in. Appending to a mesh always offsets the new indices by the
// mesh's vertex count before the append; indices come in whole triangles.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "render/scene/gpu_formats.h"

namespace kv {

// Coloured triangles: vertices with position, normal and colour.
struct ColorMesh {
  std::vector<VertexIn> vertices;
  std::vector<std::uint32_t> indices;
  friend bool operator==(const ColorMesh&, const ColorMesh&) = default;
};

// Uncoloured triangles, drawn in the colour of the layer they belong to.
struct FlatMesh {
  std::vector<Vec2f> positions;
  std::vector<std::uint32_t> indices;
  friend bool operator==(const FlatMesh&, const FlatMesh&) = default;
};

// min x, min y, max x, max y in mm. The empty box is min +1e30, max -1e30 and grows by union.
using Box4f = std::array<float, 4>;
inline constexpr Box4f kEmptyBox4f{1e30f, 1e30f, -1e30f, -1e30f};

inline bool box_is_empty(const Box4f& b) { return !(b[0] <= b[2] && b[1] <= b[3]); }

// Union with the box (x0, y0, x1, y1); an empty target takes the box as it is.
inline void box_grow(Box4f& b, float x0, float y0, float x1, float y1) {
  if (box_is_empty(b)) {
    b = {x0, y0, x1, y1};
    return;
  }
  b = {std::min(b[0], x0), std::min(b[1], y0), std::max(b[2], x1), std::max(b[3], y1)};
}

// Narrowing of model coordinates: values beyond the float range become infinities instead of
// an undefined conversion; NaN stays NaN.
inline float to_f32(double v) {
  constexpr double kMax = std::numeric_limits<float>::max();
  if (v > kMax) return std::numeric_limits<float>::infinity();
  if (v < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(v);
}

// Both coordinates finite and within the float range: the only points meshes take.
inline bool meshable(double x, double y) {
  constexpr double kMax = std::numeric_limits<float>::max();
  return std::abs(x) <= kMax && std::abs(y) <= kMax;  // false for NaN and infinities
}

inline std::uint32_t vertex_base(std::size_t count) { return static_cast<std::uint32_t>(count); }

}  // namespace kv
