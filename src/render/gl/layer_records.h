#pragma once
// The records through which the frame code draws Gerber layers: a layer as one frame draws it,
// the per-view GPU copy of a layer mesh with its concatenated group buffers and optional
// coverage raster, the raster job in progress, the inputs of the last drawn 2-D frame, and
// the per-frame draw items and pass data of the 2-D layer passes.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "render/gl/gpu_resources.h"
#include "render/gl/upload_mesh.h"
#include "render/scene/layer_mesh.h"
#include "render/scene/render_scene.h"

namespace kv {

// One tile's ranges in its group's buffers; a kind whose count is 0 is not drawn for it.
struct TileRange {
  Box4f bbox = kEmptyBox4f;
  std::uint32_t outline_first = 0, outline_count = 0;
  std::uint32_t outline_instance_first = 0, outline_instance_count = 0;
  std::uint32_t fill_first = 0, fill_count = 0;
  std::uint32_t fill_instance_first = 0, fill_instance_count = 0;
  bool always_visible = false;
};

// A mesh group's tiles concatenated into one buffer per stream (indices rebased).
struct GpuMeshGroup {
  std::vector<TileRange> tile_ranges;
  GpuMesh outline_mesh;      // 40-byte vertices, u32 indices
  Buffer outline_instances;  // SdfInstanceIn
  Buffer fill_positions;     // 8-byte positions
  Buffer fill_indices;       // u32
  Buffer fill_instances;     // FlatSdfInstanceIn
  std::uint32_t outline_index_count = 0;
  std::uint32_t outline_instance_count = 0;
  std::uint32_t fill_index_count = 0;
  std::uint32_t fill_instance_count = 0;
  Polarity polarity = Polarity::Dark;
};

// A finished coverage image of a whole layer with its mip chain.
struct LayerRaster {
  Texture mask;
  TextureView mask_view;
  Buffer uniforms;            // kv_layer_mask_ubuf
  BindGroup mask_bind_group;  // kv_layer_mask_bg
  Box4f world_rect = kEmptyBox4f;
  float px_per_mm = 0.0f;
};

// A coverage image being rendered tile by tile over idle frames.
struct RasterJob {
  std::uint64_t layer_key = 0;
  Texture mask;
  TextureView mask_level0;
  Texture tile_msaa, tile_stencil, tile_color;
  TextureView tile_msaa_view, tile_stencil_view, tile_color_view;
  BindGroup tile_copy_bind_group;  // kv_mask_q_copy_bg
  Box4f world_rect = kEmptyBox4f;
  std::uint32_t width = 0, height = 0;
  float px_per_mm = 0.0f;
  std::uint32_t tiles_per_side = 2;
  std::uint32_t mip_levels = 1;
  std::uint32_t tiles_done = 0;
};

// A layer's GPU copy in a view's cache, keyed by the identity of its shared LayerMesh.
struct LayerGpuEntry {
  std::vector<GpuMeshGroup> groups;  // one per mesh group, in the mesh's order
  std::optional<LayerRaster> raster;
  SharedLayerMesh mesh;  // keeps the identity unique while the entry lives
  Box4f bounds = kEmptyBox4f;
  std::uint64_t weight = 0;  // triangles plus instances of every tile
  bool is_outline = false;
};

// Triangles ((outline + fill indices) / 3 per tile) plus instances of every tile of the mesh.
std::uint64_t layer_weight(const LayerMesh& mesh);

// A scene layer as one frame draws it.
struct FrameLayer {
  std::uint64_t layer_key = 0;   // identity of the shared LayerMesh
  std::uint32_t alpha_step = 0;  // round(clamp(opacity, 0, 1) * 100); NaN gives 0
  float opacity = 1.0f;
  std::uint32_t uniform_offset = 0;  // byte offset of the layer's slot in the ring
  SceneLayerKind kind = SceneLayerKind::Own;
};

std::uint32_t opacity_alpha_step(float opacity);

// The inputs of the last drawn 2-D frame; a frame with equal inputs is not drawn again.
struct FrameSkipRecord {
  std::uint64_t scene_generation = 0;
  std::uint64_t view_hash = 0;
  std::uint32_t width = 0, height = 0;
  std::uint64_t usable_raster_mask = 0;
  std::uint8_t validity = 2;  // 2 invalid, 0 valid
  bool stencil_path = false;
  bool xor_compare = false;
  std::uint64_t drag_offset_bits = 0;  // the two floats' bit patterns
};

// One visible layer's draw record of a 2-D frame.
struct LayerDrawItem {
  PixelRect scissor;
  const LayerGpuEntry* entry = nullptr;
  std::uint64_t layer_key = 0;
  std::uint32_t alpha_step = 0;
  float opacity = 1.0f;
  std::uint32_t uniform_offset = 0;
  std::uint8_t is_reference = 0;
  std::uint8_t has_triangles = 0;
  std::uint8_t stencil_path = 0;
  std::uint8_t raster_cached = 0;
};

// The draw record of frame layer `f` held in `e`, drawn inside `scissor`.
inline LayerDrawItem layer_draw_item(const FrameLayer& f, const LayerGpuEntry& e,
                                     const PixelRect& scissor, bool has_triangles) {
  LayerDrawItem item;
  item.scissor = scissor;
  item.entry = &e;
  item.layer_key = f.layer_key;
  item.alpha_step = f.alpha_step;
  item.opacity = f.opacity;
  item.uniform_offset = f.uniform_offset;
  item.is_reference = static_cast<std::uint8_t>(f.kind);
  item.has_triangles = has_triangles ? 1 : 0;
  return item;
}

// The frame data the 2-D layer passes share.
struct PassContext {
  std::array<float, 16> view_proj{};
  Color clear_color;
  Box4f visible_rect{};
  Vec2f drag_offset{};
  TextureView layer_scratch_msaa_view;
  Texture layer_scratch;
  TextureView layer_scratch_view;
  BindGroup layer_composite_bg;
  BindGroup scene_bind_group;
  TextureView msaa_color_view;
  TextureView stencil_view;
  Texture offscreen_color;
  TextureView offscreen_color_view;
  std::uint32_t width = 0, height = 0;
};

}  // namespace kv
