#pragma once
// The object that owns every long-lived GPU resource of the canvas: the 37 pipelines, the
// bind-group layouts and samplers later bind groups need, the layer-alpha buffer, and one
// ViewTargets per view (2-D and 3-D) with that view's uniforms and, once a frame has sized
// them, its off-screen targets and uploaded scene. Built once per window (on a worker with a
// context shared with the GUI's, or on the GUI thread), used afterwards only by the paint
// callback on the GUI thread, and destroyed there.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "render/gl/gpu_device.h"
#include "render/gl/gpu_pipeline.h"
#include "render/gl/gpu_resources.h"
#include "render/gl/layer_records.h"
#include "render/gl/pipeline_table.h"
#include "render/gl/upload_mesh.h"

namespace kv {

// The per-view half of the renderer.
struct ViewTargets {
  std::string label;  // kv_slot_2d or kv_slot_3d

  // Scene data of the last upload.
  std::optional<std::uint64_t> scene_generation;
  std::vector<FrameLayer> frame_layers;
  GpuMesh opaque;
  GpuMesh transparent;
  Buffer instance_vb;  // kv_instance_vb, none: the zero offset of identity_inst
  Buffer sdf_vb;       // kv_sdf_vb
  std::uint32_t instance_count = 1;
  std::uint32_t sdf_instance_count = 0;
  Vec2f ref_drag_offset{0, 0};

  // Off-screen targets, none until the first prepare; all of the allocated size.
  std::uint32_t allocated_width = 0;
  std::uint32_t allocated_height = 0;
  Texture msaa_color;  // kv_msaa_color
  TextureView msaa_color_view;
  Texture offscreen_color;  // kv_offscreen_color
  TextureView offscreen_color_view;
  Texture depth;  // kv_offscreen_depth (3-D)
  TextureView depth_view;
  Texture stencil;  // kv_2d_stencil (2-D)
  TextureView stencil_view;
  Texture layer_scratch_msaa;  // kv_layer_scratch_msaa (2-D)
  TextureView layer_scratch_msaa_view;
  Texture layer_scratch;  // kv_layer_scratch (2-D)
  TextureView layer_scratch_view;
  Texture xor_ref;  // kv_xor_ref, made on demand
  TextureView xor_ref_view;
  BindGroup blit_bg;             // kv_blit_bg
  BindGroup layer_composite_bg;  // kv_layer_composite_bg
  BindGroup xor_diff_bg;         // kv_xor_diff_bg

  std::optional<RasterJob> raster_job;
  FrameSkipRecord frame_skip;

  Buffer uniforms;  // 96 bytes, labelled like the view
  BindGroup scene_bind_group;
  Buffer layer_uniform_ring;   // kv_layer_uniform_ring
  BindGroup layer_uniform_bg;  // kv_layer_uniform_bg
  Buffer xor_uniform;          // kv_xor_uniform
  Buffer identity_inst;        // kv_identity_inst
  Buffer ref_drag_inst;        // kv_ref_drag_inst

  std::unordered_map<std::uint64_t, LayerGpuEntry> layer_cache;
};

struct SceneRenderer {
  ViewTargets view_2d;
  ViewTargets view_3d;
  std::array<RenderPipeline, kPipelineCount> pipelines;
  BindGroupLayout uniform_bgl;   // kv_uniform_bgl
  BindGroupLayout blit_bgl;      // kv_blit_bgl
  BindGroupLayout xor_diff_bgl;  // kv_xor_diff_bgl
  Sampler blit_sampler;          // kv_blit_sampler
  Sampler mip_sampler;           // kv_mip_sampler
  Buffer layer_alpha_vb;         // kv_layer_alpha_vb

  const RenderPipeline& pipeline(PipelineId id) const {
    return pipelines[static_cast<std::size_t>(id)];
  }
  // 0 selects the 2-D view, any other value the 3-D view.
  ViewTargets& view(std::uint64_t view_id) { return view_id == 0 ? view_2d : view_3d; }
};

// Builds every pipeline of the table, the layouts, samplers and buffers, and both views'
// buffers. `gui_format` is the colour format of the GUI's own target (the final blit only).
// GPU errors go to on_gpu_error and construction goes on.
std::unique_ptr<SceneRenderer> create_scene_renderer(GpuDevice& device, TextureFormat gui_format);

// One view's uniform buffers, layer ring, instance-offset buffers and their bind groups.
ViewTargets create_scene_buffers(GpuDevice& device, const BindGroupLayout& uniform_bgl,
                                 const BindGroupLayout& layer_uniform_bgl, std::string label);

}  // namespace kv
