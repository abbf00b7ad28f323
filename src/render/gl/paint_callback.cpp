/*
 * Connects the GUI's frame to the renderer: prepare_view updates the view, and paint later samples
 * its image through the blit_bg of the view found by payload.view_id. Both steps share the
 * renderer in PaintResources.
 */
#include "render/gl/paint_callback.h"

#include "render/gl/frame_prepare.h"

namespace kv {

void prepare(const ViewportCallback& payload, GpuDevice& device, PaintResources& resources) {
  install_handed_renderer(resources);
  if (!resources.renderer) return;
  device.invalidate_state();
  prepare_view(*resources.renderer, device, payload);
  restore_gui_state(device);
}

void paint(const ViewportCallback& payload, GpuDevice& device, PaintResources& resources,
           const GuiPaintArea& area) {
  if (!resources.renderer) return;
  SceneRenderer& r = *resources.renderer;
  const ViewTargets& v = r.view(payload.view_id);
  if (!v.blit_bg) return;
  device.invalidate_state();
  {
    // Scoped so that the pass is destroyed before the GUI's state is restored.
    RenderPass pass(device, area.target);
    pass.set_viewport(static_cast<float>(area.viewport.x), static_cast<float>(area.viewport.y),
                      static_cast<float>(area.viewport.width),
                      static_cast<float>(area.viewport.height), 0, 1);
    pass.set_scissor(area.scissor);
    pass.set_pipeline(r.pipeline(PipelineId::Blit));
    pass.set_bind_group(0, v.blit_bg);
    // The Blit row has no vertex buffers, so vs_blit has to make the three vertices itself.
    pass.draw(3);
  }
  restore_gui_state(device);
  gl_bind_draw_framebuffer(device, area.target.framebuffer);
}

}  // namespace kv
