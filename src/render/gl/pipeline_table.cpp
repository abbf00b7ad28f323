/*
 * Holds the fixed state of the render pipelines as constexpr rows, and turns the names in a row
 * into concrete blend, depth-stencil and vertex-layout values. A caller takes a row from
 * pipeline_table or pipeline_row, then passes its blend, depth_stencil and vertex names to the
 * three functions at the end. Rows are found by position, not by search, so the table has to stay
 * in PipelineId order. Nothing here changes at run time or touches the GPU.
 */
#include "render/gl/pipeline_table.h"

#include <array>

namespace kv {
namespace {

using V = VertexEntry;
using F = FragmentEntry;
using L = LayoutName;
using VL = VertexLayoutName;
using B = BlendName;
using DS = DepthStencilName;
using T = TargetName;
using P = PipelineId;

constexpr std::uint8_t kAll = kWriteAll;
// For the two mesh stencil-clear rows, which mark the stencil and write no colour.
constexpr std::uint8_t kNone = kWriteNone;

// clang-format off
constexpr std::array<PipelineRow, kPipelineCount> kTable{{
  {P::OpaqueStencil2d, "kv_2d_opaque_stencil", V::vs_main, F::fs_2d, L::Scene, VL::Mesh, B::Replace, kAll, DS::StencilIgnored, 4, T::Srgb, false, false},
  {P::TransStencil2d, "kv_2d_trans_stencil", V::vs_main, F::fs_2d, L::Scene, VL::Mesh, B::Alpha, kAll, DS::StencilIgnored, 4, T::Srgb, false, false},
  {P::Opaque3d, "kv_3d_opaque", V::vs_main, F::fs_3d, L::Scene, VL::Mesh, B::Replace, kAll, DS::DepthOpaque, 4, T::Srgb, true, false},
  {P::Trans3d, "kv_3d_trans", V::vs_main, F::fs_3d, L::Scene, VL::Mesh, B::Alpha, kAll, DS::DepthTransparent, 4, T::Srgb, false, false},
  {P::Sdf2d, "kv_2d_sdf", V::vs_sdf, F::fs_sdf, L::Scene, VL::ColouredPad, B::Alpha, kAll, DS::None, 1, T::Srgb, false, false},
  {P::Blit, "kv_blit_pipeline", V::vs_blit, F::fs_blit, L::Blit, VL::None, B::Alpha, kAll, DS::None, 1, T::Gui, false, false},
  {P::BlitToMsaa, "kv_2d_blit_to_msaa", V::vs_blit, F::fs_blit, L::Blit, VL::None, B::Replace, kAll, DS::StencilIgnored, 4, T::Srgb, false, false},
  {P::CopyToR8, "kv_copy_to_r8", V::vs_blit, F::fs_copy_r8, L::Blit, VL::None, B::Replace, kWriteRed, DS::None, 1, T::R8, false, false},
  {P::MipDownsampleR8, "kv_mip_downsample_r8", V::vs_blit, F::fs_downsample_r8, L::Blit, VL::None, B::Replace, kWriteRed, DS::None, 1, T::R8, false, false},
  {P::LayerMaskQuad, "kv_layer_mask_quad", V::vs_cache_quad, F::fs_layer_mask_quad, L::LayerMaskQuad, VL::None, B::Alpha, kAll, DS::None, 1, T::Srgb, false, false},
  {P::FlatMeshStencil, "kv_2d_flat_mesh_stencil", V::vs_flat_mesh, F::fs_flat_mesh, L::FlatLayer, VL::FlatVertex, B::Constant, kAll, DS::StencilLayer, 4, T::Srgb, false, false},
  {P::FlatMeshStencilClear, "kv_2d_flat_mesh_stencil_clear", V::vs_flat_mesh, F::fs_flat_mesh, L::FlatLayer, VL::FlatVertex, B::None, kNone, DS::StencilLayer, 4, T::Srgb, false, false},
  {P::FlatMeshScratch, "kv_2d_flat_mesh_scratch", V::vs_flat_mesh, F::fs_flat_mesh, L::FlatLayer, VL::FlatVertex, B::Premultiplied, kAll, DS::None, 4, T::Srgb, false, false},
  {P::FlatMeshClear, "kv_2d_flat_mesh_clear", V::vs_flat_mesh, F::fs_flat_mesh, L::FlatLayer, VL::FlatVertex, B::Erase, kAll, DS::None, 4, T::Srgb, false, false},
  {P::FlatMesh1x, "kv_2d_flat_mesh_1x", V::vs_flat_mesh, F::fs_flat_mesh, L::FlatLayer, VL::FlatVertex, B::Premultiplied, kAll, DS::None, 1, T::Srgb, false, false},
  {P::FlatMeshClear1x, "kv_2d_flat_mesh_clear_1x", V::vs_flat_mesh, F::fs_flat_mesh, L::FlatLayer, VL::FlatVertex, B::Erase, kAll, DS::None, 1, T::Srgb, false, false},
  {P::FlatSdfStencil, "kv_2d_flat_sdf_stencil", V::vs_flat_sdf, F::fs_flat_sdf_a2c, L::FlatLayer, VL::FlatPad, B::Constant, kAll, DS::StencilLayer, 4, T::Srgb, false, true},
  {P::FlatSdfStencilClear, "kv_2d_flat_sdf_stencil_clear", V::vs_flat_sdf, F::fs_flat_sdf_a2c, L::FlatLayer, VL::FlatPad, B::Keep, kAll, DS::StencilLayer, 4, T::Srgb, false, true},
  {P::FlatSdfScratch, "kv_2d_flat_sdf_scratch", V::vs_flat_sdf, F::fs_flat_sdf_premul, L::FlatLayer, VL::FlatPad, B::Premultiplied, kAll, DS::None, 4, T::Srgb, false, false},
  {P::FlatSdfClear, "kv_2d_flat_sdf_clear", V::vs_flat_sdf, F::fs_flat_sdf_premul, L::FlatLayer, VL::FlatPad, B::Erase, kAll, DS::None, 4, T::Srgb, false, false},
  {P::FlatSdf1x, "kv_2d_flat_sdf_1x", V::vs_flat_sdf, F::fs_flat_sdf_premul, L::FlatLayer, VL::FlatPad, B::Premultiplied, kAll, DS::None, 1, T::Srgb, false, false},
  {P::FlatSdfClear1x, "kv_2d_flat_sdf_clear_1x", V::vs_flat_sdf, F::fs_flat_sdf_premul, L::FlatLayer, VL::FlatPad, B::Erase, kAll, DS::None, 1, T::Srgb, false, false},
  {P::LayerMeshStencil, "kv_2d_layer_mesh_stencil", V::vs_layer_mesh, F::fs_layer_mesh, L::Scene, VL::Mesh, B::Constant, kAll, DS::StencilLayer, 4, T::Srgb, false, false},
  {P::LayerMeshStencilClear, "kv_2d_layer_mesh_stencil_clear", V::vs_layer_mesh, F::fs_layer_mesh, L::Scene, VL::Mesh, B::None, kNone, DS::StencilLayer, 4, T::Srgb, false, false},
  {P::LayerMesh, "kv_2d_layer_mesh", V::vs_layer_mesh, F::fs_layer_mesh, L::Scene, VL::Mesh, B::Premultiplied, kAll, DS::None, 4, T::Srgb, false, false},
  {P::LayerMeshClear, "kv_2d_layer_mesh_clear", V::vs_layer_mesh, F::fs_layer_mesh, L::Scene, VL::Mesh, B::Erase, kAll, DS::None, 4, T::Srgb, false, false},
  {P::LayerMesh1x, "kv_2d_layer_mesh_1x", V::vs_layer_mesh, F::fs_layer_mesh, L::Scene, VL::Mesh, B::Premultiplied, kAll, DS::None, 1, T::Srgb, false, false},
  {P::LayerMeshClear1x, "kv_2d_layer_mesh_clear_1x", V::vs_layer_mesh, F::fs_layer_mesh, L::Scene, VL::Mesh, B::Erase, kAll, DS::None, 1, T::Srgb, false, false},
  {P::LayerSdfStencil, "kv_2d_layer_sdf_stencil", V::vs_sdf, F::fs_layer_sdf_a2c, L::Scene, VL::ColouredPad, B::Constant, kAll, DS::StencilLayer, 4, T::Srgb, false, true},
  {P::LayerSdfStencilClear, "kv_2d_layer_sdf_stencil_clear", V::vs_sdf, F::fs_layer_sdf_a2c, L::Scene, VL::ColouredPad, B::Keep, kAll, DS::StencilLayer, 4, T::Srgb, false, true},
  {P::LayerSdf, "kv_2d_layer_sdf", V::vs_sdf, F::fs_layer_sdf, L::Scene, VL::ColouredPad, B::Premultiplied, kAll, DS::None, 4, T::Srgb, false, false},
  {P::LayerSdfClear, "kv_2d_layer_sdf_clear", V::vs_sdf, F::fs_layer_sdf, L::Scene, VL::ColouredPad, B::Erase, kAll, DS::None, 4, T::Srgb, false, false},
  {P::LayerSdf1x, "kv_2d_layer_sdf_1x", V::vs_sdf, F::fs_layer_sdf, L::Scene, VL::ColouredPad, B::Premultiplied, kAll, DS::None, 1, T::Srgb, false, false},
  {P::LayerSdfClear1x, "kv_2d_layer_sdf_clear_1x", V::vs_sdf, F::fs_layer_sdf, L::Scene, VL::ColouredPad, B::Erase, kAll, DS::None, 1, T::Srgb, false, false},
  {P::Composite2d, "kv_2d_composite", V::vs_composite, F::fs_composite, L::Blit, VL::LayerAlpha, B::Premultiplied, kAll, DS::None, 1, T::Srgb, false, false},
  {P::XorDiff2d, "kv_2d_xor_diff", V::vs_blit, F::fs_xor_diff, L::Comparison, VL::None, B::None, kAll, DS::None, 1, T::Srgb, false, false},
  {P::XorMatchedMask2d, "kv_2d_xor_matched_mask", V::vs_flat_mesh, F::fs_flat_mesh, L::FlatLayer, VL::FlatVertex, B::None, kWriteGreen, DS::StencilIgnored, 4, T::Srgb, false, false},
}};
// clang-format on

constexpr bool table_in_id_order() {
  // Opaque3d, for example, has the value 2 and must sit at index 2. A row missing at the end is
  // caught too: the array's tail is value-initialised, so its id is 0 and differs from its index.
  for (std::size_t i = 0; i < kTable.size(); ++i) {
    if (static_cast<std::size_t>(kTable[i].id) != i) return false;
  }
  return true;
}
// Stops the build when a row is out of place, since pipeline_row would otherwise hand out another
// pipeline's state. A new id needs an enumerator, a row at the same position and kPipelineCount
// raised by one.
static_assert(table_in_id_order());

}  // namespace

// The span views static storage, so it stays valid for the whole run.
std::span<const PipelineRow> pipeline_table() { return kTable; }

// Indexes without a bounds check: `id` must be one of the enumerators.
const PipelineRow& pipeline_row(PipelineId id) { return kTable[static_cast<std::size_t>(id)]; }

// In each state the first pair is for colour and the second for alpha, written as source factor,
// then destination factor.
std::optional<BlendState> blend_state(BlendName name) {
  using BF = BlendFactor;
  switch (name) {
    case B::Replace:
      return BlendState{{BF::One, BF::Zero}, {BF::One, BF::Zero}};
    // Multiplies the colour by its alpha while blending: 0.8 at alpha 0.5 over 0.2 gives 0.4 + 0.1
    // = 0.5. The alpha channel uses One so that coverage builds up: 0.5 over 0.5 gives 0.75.
    case B::Alpha:
      return BlendState{{BF::SrcAlpha, BF::OneMinusSrcAlpha}, {BF::One, BF::OneMinusSrcAlpha}};
    // Expects colour already multiplied by alpha: 0.4 at alpha 0.5 over 0.2 again gives 0.5. A
    // shader that skips the multiplication would come out too bright.
    case B::Premultiplied:
      return BlendState{{BF::One, BF::OneMinusSrcAlpha}, {BF::One, BF::OneMinusSrcAlpha}};
    // Takes just the alpha from the source: alpha 0.25 turns a stored 0.6 into 0.45, and alpha 1
    // wipes it to 0. Colour and alpha shrink by the same factor, so a premultiplied target stays
    // consistent.
    case B::Erase:
      return BlendState{{BF::Zero, BF::OneMinusSrcAlpha}, {BF::Zero, BF::OneMinusSrcAlpha}};
    // Weights colour by the blend constant, not by the source alpha, so the constant must be set
    // before the draw; at 0 the source colour vanishes. In the sdf stencil rows this leaves the
    // shader's alpha free to drive alpha-to-coverage.
    case B::Constant:
      return BlendState{{BF::Constant, BF::OneMinusConstant}, {BF::One, BF::OneMinusSrcAlpha}};
    // Leaves the target unchanged although colour writes are on. The sdf stencil-clear rows use it
    // to mark the stencil alone.
    case B::Keep:
      return BlendState{{BF::Zero, BF::One}, {BF::Zero, BF::One}};
    case B::None:
      return std::nullopt;
  }
  // The cases above cover the enumerators; this return serves a value outside them.
  return std::nullopt;
}

std::optional<DepthStencilState> depth_stencil_state(DepthStencilName name) {
  // The cases set just what differs from the defaults, so changing a default in DepthStencilState
  // changes these pipelines too.
  DepthStencilState s;
  switch (name) {
    case DS::None:
      return std::nullopt;
    // Not the same as None: these pipelines run with a depth-stencil target attached, which they
    // neither test nor alter.
    case DS::StencilIgnored:
      return s;
    // Lets a sample be drawn once per reference value. With reference 5 on a stencil cleared to 0,
    // the first draw passes and stores 5; an overlapping one finds 5 and is dropped, so a
    // translucent layer does not blend with itself. Reference 0 would fail at once on a cleared
    // stencil. A clear-polarity draw blocks later draws with its reference, not earlier ones, so
    // draw order matters.
    case DS::StencilLayer:
      s.stencil.compare = CompareFunction::NotEqual;
      s.stencil.pass = StencilOperation::Replace;
      s.stencil_read_mask = 0xFF;
      s.stencil_write_mask = 0xFF;
      return s;
    case DS::DepthOpaque:
      s.format = TextureFormat::Depth32Float;
      s.depth_compare = CompareFunction::LessEqual;
      s.depth_write = true;
      return s;
    // Leaves depth_write at its default, so opaque geometry hides transparent surfaces but these
    // do not hide one another.
    case DS::DepthTransparent:
      s.format = TextureFormat::Depth32Float;
      s.depth_compare = CompareFunction::LessEqual;
      return s;
  }
  return std::nullopt;
}

// A layout reads as stride in bytes, step and attributes; an attribute reads as shader location,
// number of floats and byte offset.
std::vector<VertexBufferLayout> vertex_layouts(VertexLayoutName name) {
  using VS = VertexStep;
  switch (name) {
    // 3 + 3 + 4 floats take 12 + 12 + 16 = 40 bytes, the stride. Location 3 comes from a second
    // buffer that advances per instance, so a draw has to bind both slots.
    case VL::Mesh:
      return {{40, VS::Vertex, {{0, 3, 0}, {1, 3, 12}, {2, 4, 24}}},
              {8, VS::Instance, {{3, 2, 0}}}};
    // Also 40 bytes, as 8 + 8 + 8 + 16, but stepped per instance: the vertex shader gets no
    // per-vertex data and must derive the pad's corners itself.
    case VL::ColouredPad:
      return {{40, VS::Instance, {{0, 2, 0}, {1, 2, 8}, {2, 2, 16}, {3, 4, 24}}}};
    case VL::FlatVertex:
      return {{8, VS::Vertex, {{0, 2, 0}}}};
    // The same first three attributes as ColouredPad without the trailing four floats, hence 24
    // bytes.
    case VL::FlatPad:
      return {{24, VS::Instance, {{0, 2, 0}, {1, 2, 8}, {2, 2, 16}}}};
    case VL::LayerAlpha:
      return {{4, VS::Instance, {{0, 1, 0}}}};
    case VL::None:
      return {};
  }
  return {};
}

}  // namespace kv
