/*
 * Draws one layer in two passes that must run in this order: its groups into the cleared scratch,
 * then the scratch over the view's colour. Both use the layer's scissor. Opacity enters only in
 * the second pass, so overlaps inside the layer are already settled when it applies.
 */
#include "render/gl/layer_composite.h"

#include <algorithm>

#include "render/gl/gpu_pass.h"
#include "render/gl/layer_draw.h"
#include "render/gl/layer_visibility.h"

namespace kv {
namespace {

// The choice must match the scratch target of the open pass: the 1x set for the single-sampled
// view, the other for the multisampled one.
GroupPipelines scratch_pipelines(Polarity polarity, bool msaa) {
  using P = PipelineId;
  const bool clear = polarity == Polarity::Clear;
  if (msaa) {
    return clear ? GroupPipelines{P::FlatMeshClear, P::FlatSdfClear, P::LayerMeshClear,
                                  P::LayerSdfClear}
                 : GroupPipelines{P::FlatMeshScratch, P::FlatSdfScratch, P::LayerMesh, P::LayerSdf};
  }
  return clear ? GroupPipelines{P::FlatMeshClear1x, P::FlatSdfClear1x, P::LayerMeshClear1x,
                                P::LayerSdfClear1x}
               : GroupPipelines{P::FlatMesh1x, P::FlatSdf1x, P::LayerMesh1x, P::LayerSdf1x};
}

}  // namespace

void draw_layer_composite(GpuDevice& device, const SceneRenderer& r, const ViewTargets& v,
                          const PassContext& ctx, const LayerGpuEntry& entry,
                          std::uint32_t uniform_offset, std::uint8_t is_reference,
                          std::uint32_t alpha_step, const PixelRect& scissor,
                          std::uint8_t has_triangles, std::uint8_t stencil_path) {
  if (!ctx.layer_scratch_view || !ctx.layer_composite_bg) return;
  const bool msaa = has_triangles && stencil_path && ctx.layer_scratch_msaa_view;
  const auto w = static_cast<float>(ctx.width), h = static_cast<float>(ctx.height);
  {
    RenderPassDesc d;
    d.label = "kv_layer_flatten";
    if (msaa) {
      d.color.view = ctx.layer_scratch_msaa_view;
      d.color.resolve_target = ctx.layer_scratch_view;
      // Only the resolved image is read afterwards, so the samples need not be kept.
      d.color.store = StoreOp::Discard;
    } else {
      d.color.view = ctx.layer_scratch_view;
    }
    // Transparent black, so that pixels the layer does not cover leave the view's colour unchanged
    // when composited.
    d.color.clear_value = {0, 0, 0, 0};
    RenderPass pass(device, d);
    pass.set_viewport(0, 0, w, h, 0, 1);
    pass.set_scissor(scissor);
    const Vec2f offset = is_reference ? ctx.drag_offset : Vec2f{0, 0};
    const bool whole = box_inside(entry.bounds, offset, ctx.visible_rect);
    // Oldest group first, the reverse of draw_stencil_layer: a clear group erases what the scratch
    // already holds, so it must follow the dark groups it cuts.
    for (const GpuMeshGroup& g : entry.groups) {
      draw_group_geometry(pass, r, v, ctx.scene_bind_group, g, scratch_pipelines(g.polarity, msaa),
                          uniform_offset, is_reference != 0, whole, ctx.visible_rect, offset);
    }
  }
  RenderPassDesc d;
  d.label = "kv_layer_composite";
  d.color.view = ctx.offscreen_color_view;
  d.color.load = LoadOp::Load;
  // The flatten pass has closed with the block above, so its result is complete before it is
  // sampled here.
  RenderPass pass(device, d);
  pass.set_viewport(0, 0, w, h, 0, 1);
  pass.set_scissor(scissor);
  pass.set_pipeline(r.pipeline(PipelineId::Composite2d));
  pass.set_bind_group(0, ctx.layer_composite_bg);
  pass.set_vertex_buffer(0, r.layer_alpha_vb);
  // The step is the first instance and so the index into the alpha buffer: step 50 reads element
  // 50. The cap keeps the index at 100 or below, so a step of 250 reads element 100.
  pass.draw(3, 1, 0, std::min<std::uint32_t>(alpha_step, 100));
}

}  // namespace kv
