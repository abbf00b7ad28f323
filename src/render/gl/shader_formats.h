#pragma once
// The uniform blocks of the shader, beside the vertex and instance records of the scene
// library (VertexIn 40 bytes, SdfInstanceIn 40, FlatSdfInstanceIn 24, flat positions 8),
// which the pipelines' vertex layouts read as they are. Both blocks are std140: every member
// a vec4 or a column-major mat4, so the C++ layout is the GLSL one.
#include <array>
#include <cstddef>
#include <type_traits>

#include "render/scene/gpu_formats.h"

namespace kv {

using Mat4f = std::array<float, 16>;  // column-major
using Vec4f = std::array<float, 4>;

inline constexpr Mat4f kIdentity4{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// One block for the scene passes and the copy passes alike.
struct Uniforms {
  Mat4f view_proj = kIdentity4;  // world (mm) to clip space
  // xyz: eye position; w: mm per screen pixel in 2-D, 0 in 3-D. The comparison pass carries
  // the background colour in rgb instead.
  Vec4f camera_pos{0, 0, 200, 1};
  // Copy passes: used ÷ allocated width and height, 1 ÷ allocated width and height of the
  // source; the cached-tile pass: the raster's world rectangle (min x, min y, max x, max y).
  Vec4f uv_scale{1, 1, 0, 0};
};

// One per layer draw, 256 bytes apart in the layer ring.
struct LayerUniform {
  Rgba color{};    // rgb: layer colour; a: opacity (read by the cached-tile pass)
  Vec4f offset{};  // xy: world offset of flat geometry (the reference drag); zw unused
};

static_assert(std::is_standard_layout_v<Uniforms> && std::is_trivially_copyable_v<Uniforms>);
static_assert(sizeof(Uniforms) == 96 && offsetof(Uniforms, view_proj) == 0 &&
              offsetof(Uniforms, camera_pos) == 64 && offsetof(Uniforms, uv_scale) == 80);
static_assert(std::is_standard_layout_v<LayerUniform> &&
              std::is_trivially_copyable_v<LayerUniform>);
static_assert(sizeof(LayerUniform) == 32 && offsetof(LayerUniform, color) == 0 &&
              offsetof(LayerUniform, offset) == 16);

inline constexpr std::size_t kLayerSlotStride = 256;
inline constexpr std::size_t kLayerSlots = 258;  // 256 layers, white, red
inline constexpr std::size_t kWhiteSlot = 256;   // coverage masks
inline constexpr std::size_t kRedSlot = 257;     // follows the reference drag

}  // namespace kv
