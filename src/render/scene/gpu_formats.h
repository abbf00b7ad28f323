#pragma once
// The vertex and instance records the GPU renderer reads straight out of the scene and layer
// meshes. Their byte layouts are the contract with the shader's vertex-buffer layouts: change
// a field here only together with the pipeline that declares it. All lengths are mm as 32-bit
// floats (board coordinates, y up); colours are RGBA 0..1 with straight alpha.
#include <array>
#include <cstddef>
#include <type_traits>

namespace kv {

using Vec2f = std::array<float, 2>;
using Vec3f = std::array<float, 3>;
using Rgba = std::array<float, 4>;

// One mesh vertex, 40 bytes: position at 0, normal at 12, colour at 24.
// In 3-D the normal is the face normal. In 2-D the normal is (0, 0, 1), except for the
// movable inner vertices of border bands: there xy is the direction in which the shader may
// widen the band and z is minus the widest it may grow (z of the position is then the band's
// base width).
struct VertexIn {
  Vec3f pos{};
  Vec3f normal{};
  Rgba color{};
  friend bool operator==(const VertexIn&, const VertexIn&) = default;
};

// One coloured pad instance, 40 bytes: a rounded rectangle (a circle when both half sizes
// equal the radius, a capsule when the radius equals the smaller half size).
struct SdfInstanceIn {
  Vec2f center{};      // offset 0
  Vec2f half_size{};   // offset 8, before rotation
  Vec2f radius_rot{};  // offset 16: corner radius (mm), rotation (radians, counter-clockwise)
  Rgba color{};        // offset 24
  friend bool operator==(const SdfInstanceIn&, const SdfInstanceIn&) = default;
};

// The same pad instance without colour, 24 bytes; the colour comes from the layer drawn.
struct FlatSdfInstanceIn {
  Vec2f center{};      // offset 0
  Vec2f half_size{};   // offset 8
  Vec2f radius_rot{};  // offset 16
  friend bool operator==(const FlatSdfInstanceIn&, const FlatSdfInstanceIn&) = default;
};

static_assert(sizeof(Vec2f) == 8 && sizeof(Vec3f) == 12 && sizeof(Rgba) == 16);
static_assert(std::is_standard_layout_v<VertexIn> && std::is_trivially_copyable_v<VertexIn>);
static_assert(sizeof(VertexIn) == 40 && offsetof(VertexIn, pos) == 0 &&
              offsetof(VertexIn, normal) == 12 && offsetof(VertexIn, color) == 24);
static_assert(std::is_standard_layout_v<SdfInstanceIn> &&
              std::is_trivially_copyable_v<SdfInstanceIn>);
static_assert(sizeof(SdfInstanceIn) == 40 && offsetof(SdfInstanceIn, center) == 0 &&
              offsetof(SdfInstanceIn, half_size) == 8 &&
              offsetof(SdfInstanceIn, radius_rot) == 16 && offsetof(SdfInstanceIn, color) == 24);
static_assert(std::is_standard_layout_v<FlatSdfInstanceIn> &&
              std::is_trivially_copyable_v<FlatSdfInstanceIn>);
static_assert(sizeof(FlatSdfInstanceIn) == 24 && offsetof(FlatSdfInstanceIn, center) == 0 &&
              offsetof(FlatSdfInstanceIn, half_size) == 8 &&
              offsetof(FlatSdfInstanceIn, radius_rot) == 16);
// Flat vertices are bare positions, 8 bytes each.
static_assert(sizeof(Vec2f) == 8 && std::is_trivially_copyable_v<Vec2f>);

}  // namespace kv
