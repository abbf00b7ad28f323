/*
 * Fills in pass descriptors for the callers to open, and records the scene's meshes into a pass
 * that is already open. Viewport and scissor are left to the caller, which must set them before
 * draw_scene_meshes.
 */
#include "render/gl/pass_setup.h"

namespace kv {

RenderPassDesc stencil_pass_desc(const char* label, const PassContext& ctx, const Color& clear,
                                 std::optional<PixelRect> area) {
  RenderPassDesc d;
  d.label = label;
  d.color.view = ctx.msaa_color_view;
  d.color.resolve_target = ctx.offscreen_color_view;
  d.color.clear_value = clear;
  d.color.store = StoreOp::Discard;
  DepthStencilAttachment ds;
  ds.view = ctx.stencil_view;
  d.depth_stencil = ds;
  d.area = area;
  return d;
}

RenderPassDesc load_pass_desc(const char* label, const TextureView& view) {
  RenderPassDesc d;
  d.label = label;
  d.color.view = view;
  // Without this the pass would begin with a clear, as the stencilled one does, and lose the image
  // it is meant to draw over.
  d.color.load = LoadOp::Load;
  return d;
}

void draw_scene_meshes(RenderPass& pass, const SceneRenderer& r, const ViewTargets& v,
                       const BindGroup& scene_bind_group, PipelineId opaque,
                       PipelineId transparent) {
  if (v.opaque.drawable()) {
    pass.set_pipeline(r.pipeline(opaque));
    pass.set_bind_group(0, scene_bind_group);
    pass.set_vertex_buffer(0, v.opaque.vertex_buffer);
    // The Mesh vertex layout reads an offset from slot 1, so a view without panel offsets still
    // needs a buffer there.
    pass.set_vertex_buffer(1, v.instance_vb ? v.instance_vb : v.identity_inst);
    pass.set_index_buffer(v.opaque.index_buffer);
    pass.draw_indexed(v.opaque.index_count, v.instance_count);
  }
  // Comes after the opaque mesh because blending needs the colour behind it to be in place.
  if (v.transparent.drawable()) {
    pass.set_pipeline(r.pipeline(transparent));
    pass.set_bind_group(0, scene_bind_group);
    pass.set_vertex_buffer(0, v.transparent.vertex_buffer);
    // Uses identity_inst even when panel offsets exist, matching the single instance drawn below.
    pass.set_vertex_buffer(1, v.identity_inst);
    pass.set_index_buffer(v.transparent.index_buffer);
    pass.draw_indexed(v.transparent.index_count, 1);
  }
}

}  // namespace kv
