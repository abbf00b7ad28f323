/*
 * Passes a renderer built on a worker thread to the GUI thread through a shared RendererHandoff.
 * The mutex guards the renderer pointer and receiver_gone, so the worker either delivers before
 * the receiver leaves or sees that it has left and drops the renderer itself. The ready flag lets
 * the GUI side poll without waiting for the build.
 */
#include "render/gl/renderer_handoff.h"

#include <utility>

#include "render/gl/gl_api.h"
#include "render/gl/gpu_error.h"

namespace kv {

PaintResources::~PaintResources() {
  if (!handoff) return;
  std::unique_ptr<SceneRenderer> unclaimed;
  {
    std::lock_guard lock(handoff->mutex);
    handoff->receiver_gone = true;
    unclaimed = std::move(handoff->renderer);
  }
}  // an unclaimed renderer goes here, with the GUI's context current

std::shared_ptr<RendererHandoff> begin_renderer_handoff(PaintResources& resources) {
  if (resources.handoff) {
    // Declared before the lock so that the old renderer is destroyed after the mutex is released.
    std::unique_ptr<SceneRenderer> replaced;
    std::lock_guard lock(resources.handoff->mutex);
    resources.handoff->receiver_gone = true;
    replaced = std::move(resources.handoff->renderer);
  }
  resources.handoff = std::make_shared<RendererHandoff>();
  return resources.handoff;
}

void renderer_init_worker(std::shared_ptr<RendererHandoff> handoff, WorkerContext context,
                          TextureFormat gui_format, SharedGuiContext ctx) {
  // Raised however this function ends.
  struct RaiseReady {
    RendererHandoff& h;
    ~RaiseReady() { h.ready.store(true, std::memory_order_release); }
  } raise{*handoff};
  if (!context.make_current || !context.make_current()) {
    on_gpu_error("renderer worker: its context cannot be made current");
    return;
  }
  {
    // Declared before the renderer and the device, so on a normal end or an exception both are
    // destroyed before the context is released.
    struct Release {
      WorkerContext& c;
      ~Release() {
        if (c.release) c.release();
      }
    } release{context};
    std::unique_ptr<SceneRenderer> renderer;
    {
      GpuDevice device;
      renderer = create_scene_renderer(device, gui_format);
      glFinish();  // every object complete before another context uses it
    }
    {
      std::lock_guard lock(handoff->mutex);
      if (!handoff->receiver_gone) handoff->renderer = std::move(renderer);
    }
    renderer.reset();  // nobody receives it: dropped here, in the worker's context
  }
  // Raised before the repaint request; left to RaiseReady alone, it could come after that repaint
  // had already found the flag down.
  handoff->ready.store(true, std::memory_order_release);
  if (ctx && ctx->request_repaint) ctx->request_repaint();
}

void install_handed_renderer(PaintResources& resources) {
  if (resources.renderer || !resources.handoff) return;
  if (!resources.handoff->ready.load(std::memory_order_acquire)) return;
  {
    std::lock_guard lock(resources.handoff->mutex);
    resources.renderer = std::move(resources.handoff->renderer);
  }
  resources.handoff.reset();
}

}  // namespace kv
