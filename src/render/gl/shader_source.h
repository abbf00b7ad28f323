#pragma once
// The canvas shader in GLSL 4.50: 8 vertex and 15 fragment entry points, compiled one
// program per entry pair. Binding points (the bind-group layouts name the same numbers):
// uniform block 0 `u` (scene Uniforms), 2 `u_blit` (copy-pass Uniforms), 4 `layer_u`
// (LayerUniform, dynamic offset); texture unit 0 `t_offscreen` with its sampler, unit 3
// `t_xor_ref`.
#include <cstdint>
#include <string>

namespace kv {

enum class VertexEntry : std::uint8_t {
  vs_main,
  vs_layer_mesh,
  vs_flat_mesh,
  vs_sdf,
  vs_flat_sdf,
  vs_blit,
  vs_composite,
  vs_cache_quad,
};

enum class FragmentEntry : std::uint8_t {
  fs_2d,
  fs_layer_mesh,
  fs_flat_mesh,
  fs_sdf,
  fs_layer_sdf,
  fs_layer_sdf_a2c,
  fs_flat_sdf_premul,
  fs_flat_sdf_a2c,
  fs_3d,
  fs_blit,
  fs_composite,
  fs_copy_r8,
  fs_downsample_r8,
  fs_layer_mask_quad,
  fs_xor_diff,
};

inline constexpr std::uint32_t kSceneUniformSlot = 0;
inline constexpr std::uint32_t kBlitUniformSlot = 2;
inline constexpr std::uint32_t kLayerUniformSlot = 4;
inline constexpr std::uint32_t kOffscreenTextureUnit = 0;
inline constexpr std::uint32_t kXorRefTextureUnit = 3;

const char* entry_name(VertexEntry e);
const char* entry_name(FragmentEntry e);

// Complete translation units, #version line included.
std::string vertex_shader_source(VertexEntry e);
std::string fragment_shader_source(FragmentEntry e);

}  // namespace kv
