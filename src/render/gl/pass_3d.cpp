/*
 * Records the 3-D pass in one of two forms: onto the 4x colour and depth with a resolve into the
 * off-screen image, or onto that image alone when there is nothing to draw. The geometry itself
 * goes through draw_scene_meshes with the two 3-D pipelines.
 */
#include "render/gl/pass_3d.h"

#include "render/gl/gpu_pass.h"
#include "render/gl/pass_setup.h"

namespace kv {

void draw_3d_pass(GpuDevice& device, const SceneRenderer& r, const ViewTargets& v,
                  const ViewportCallback& p, std::uint32_t width, std::uint32_t height) {
  // Without the multisampled target the 4x pipelines and the 4x depth cannot be used: the
  // image is only cleared.
  const bool draws =
      (v.opaque.drawable() || v.transparent.drawable()) && v.msaa_color_view && v.depth_view;
  RenderPassDesc d;
  d.label = "kv_3d_offscreen_pass";
  d.color.clear_value = {p.clear_color[0], p.clear_color[1], p.clear_color[2], p.clear_color[3]};
  if (draws) {
    d.color.view = v.msaa_color_view;
    d.color.resolve_target = v.offscreen_color_view;
    // The resolve target holds the result, so the samples need not outlive the pass.
    d.color.store = StoreOp::Discard;
    DepthStencilAttachment ds;
    ds.view = v.depth_view;
    d.depth_stencil = ds;
  } else {
    d.color.view = v.offscreen_color_view;
  }
  RenderPass pass(device, d);
  // Returns after the pass is opened, not before, so that the clear still happens.
  if (!draws) return;
  pass.set_viewport(0, 0, static_cast<float>(width), static_cast<float>(height), 0, 1);
  pass.set_scissor({0, 0, width, height});
  draw_scene_meshes(pass, r, v, v.scene_bind_group, PipelineId::Opaque3d, PipelineId::Trans3d);
}

}  // namespace kv
