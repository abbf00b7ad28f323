#pragma once
// The 37 render pipelines of the canvas as a table: entry points, layout, vertex buffers,
// blend and colour writes, depth-stencil state, sample count, target and the rest. The
// renderer builds every row once; the passes pick rows by id.
//
// Naming of the 2-D layer rows: `flat` = 8-byte positions or 24-byte pads coloured by the
// layer uniform, `layer` = 40-byte coloured vertices or pads; `mesh` = triangles, `sdf` =
// analytic pads; `_stencil` = the draw-once stencil path, `_clear` = clear polarity (erasing),
// `_scratch` or no suffix = the 4x layer scratch, `_1x` = single-sampled targets.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "render/gl/gpu_types.h"
#include "render/gl/shader_source.h"

namespace kv {

enum class PipelineId : std::uint8_t {
  OpaqueStencil2d,        // kv_2d_opaque_stencil
  TransStencil2d,         // kv_2d_trans_stencil
  Opaque3d,               // kv_3d_opaque
  Trans3d,                // kv_3d_trans
  Sdf2d,                  // kv_2d_sdf
  Blit,                   // kv_blit_pipeline
  BlitToMsaa,             // kv_2d_blit_to_msaa
  CopyToR8,               // kv_copy_to_r8
  MipDownsampleR8,        // kv_mip_downsample_r8
  LayerMaskQuad,          // kv_layer_mask_quad
  FlatMeshStencil,        // kv_2d_flat_mesh_stencil
  FlatMeshStencilClear,   // kv_2d_flat_mesh_stencil_clear
  FlatMeshScratch,        // kv_2d_flat_mesh_scratch
  FlatMeshClear,          // kv_2d_flat_mesh_clear
  FlatMesh1x,             // kv_2d_flat_mesh_1x
  FlatMeshClear1x,        // kv_2d_flat_mesh_clear_1x
  FlatSdfStencil,         // kv_2d_flat_sdf_stencil
  FlatSdfStencilClear,    // kv_2d_flat_sdf_stencil_clear
  FlatSdfScratch,         // kv_2d_flat_sdf_scratch
  FlatSdfClear,           // kv_2d_flat_sdf_clear
  FlatSdf1x,              // kv_2d_flat_sdf_1x
  FlatSdfClear1x,         // kv_2d_flat_sdf_clear_1x
  LayerMeshStencil,       // kv_2d_layer_mesh_stencil
  LayerMeshStencilClear,  // kv_2d_layer_mesh_stencil_clear
  LayerMesh,              // kv_2d_layer_mesh
  LayerMeshClear,         // kv_2d_layer_mesh_clear
  LayerMesh1x,            // kv_2d_layer_mesh_1x
  LayerMeshClear1x,       // kv_2d_layer_mesh_clear_1x
  LayerSdfStencil,        // kv_2d_layer_sdf_stencil
  LayerSdfStencilClear,   // kv_2d_layer_sdf_stencil_clear
  LayerSdf,               // kv_2d_layer_sdf
  LayerSdfClear,          // kv_2d_layer_sdf_clear
  LayerSdf1x,             // kv_2d_layer_sdf_1x
  LayerSdfClear1x,        // kv_2d_layer_sdf_clear_1x
  Composite2d,            // kv_2d_composite
  XorDiff2d,              // kv_2d_xor_diff
  XorMatchedMask2d,       // kv_2d_xor_matched_mask
};
inline constexpr std::size_t kPipelineCount = 37;

// Blend states (operation always add): replace One/Zero; alpha SrcAlpha/OneMinusSrcAlpha
// with alpha One/OneMinusSrcAlpha; premultiplied One/OneMinusSrcAlpha; erase
// Zero/OneMinusSrcAlpha; constant Constant/OneMinusConstant with alpha One/OneMinusSrcAlpha;
// keep Zero/One; none: no blending.
enum class BlendName : std::uint8_t { Replace, Alpha, Premultiplied, Erase, Constant, Keep, None };

// stencil-ignored: D24S8, depth Always without writes, stencil Always/Keep, masks 0.
// stencil-layer: D24S8, depth Always without writes, stencil NotEqual with pass Replace,
// masks 0xFF. depth-opaque: D32F LessEqual with writes. depth-transparent: D32F LessEqual
// without writes.
enum class DepthStencilName : std::uint8_t {
  None,
  StencilIgnored,
  StencilLayer,
  DepthOpaque,
  DepthTransparent,
};

// scene = kv_scene_layout, flat layer = kv_flat_layer_layout, blit = kv_blit_layout,
// layer mask quad = kv_layer_mask_quad_layout, comparison = kv_xor_diff_layout.
enum class LayoutName : std::uint8_t { Scene, FlatLayer, Blit, LayerMaskQuad, Comparison };

// mesh: VertexIn in slot 0 and the 8-byte instance offset in slot 1; coloured pad:
// SdfInstanceIn per instance; flat vertex: 8-byte positions; flat pad: FlatSdfInstanceIn per
// instance; layer alpha: one f32 per instance; none: no buffers.
enum class VertexLayoutName : std::uint8_t {
  Mesh,
  ColouredPad,
  FlatVertex,
  FlatPad,
  LayerAlpha,
  None,
};

enum class TargetName : std::uint8_t { Srgb, Gui, R8 };

struct PipelineRow {
  PipelineId id;
  const char* label;
  VertexEntry vs;
  FragmentEntry fs;
  LayoutName layout;
  VertexLayoutName vertex;
  BlendName blend;
  std::uint8_t write_mask;
  DepthStencilName depth_stencil;
  std::uint32_t samples;
  TargetName target;
  bool cull_back;
  bool alpha_to_coverage;
};

std::span<const PipelineRow> pipeline_table();
const PipelineRow& pipeline_row(PipelineId id);

std::optional<BlendState> blend_state(BlendName name);
std::optional<DepthStencilState> depth_stencil_state(DepthStencilName name);
std::vector<VertexBufferLayout> vertex_layouts(VertexLayoutName name);

}  // namespace kv
