#pragma once
// Getting the renderer to the GUI thread. A GL context belongs to one thread, so the renderer
// is built on a worker whose own context shares objects with the GUI's; when it is done the
// worker puts it into the hand-off and raises the ready flag. The GUI thread's prepare takes
// it from there without waiting: until the flag is up nothing of the canvas is drawn, and the
// worker asks for a repaint once it is. A worker that ends without a renderer (it failed)
// raises the flag too, and the canvas then stays undrawn for the life of the window.
//
// Objects that are not shared between contexts (vertex arrays, framebuffers) are made by the
// facade on the GUI thread when first used, so nothing the worker made is tied to its context.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "render/gl/gpu_types.h"
#include "render/gl/scene_renderer.h"
#include "render/gl/viewport_callback.h"

namespace kv {

struct RendererHandoff {
  std::mutex mutex;
  std::unique_ptr<SceneRenderer> renderer;  // sent, not yet taken
  bool receiver_gone = false;
  std::atomic<bool> ready{false};  // the worker has sent its renderer or ended without one
};

// What the GUI's paint callbacks share: the installed renderer, or the hand-off it comes
// through. GUI thread only; destroyed there with the GUI's context current.
struct PaintResources {
  std::unique_ptr<SceneRenderer> renderer;
  std::shared_ptr<RendererHandoff> handoff;
  PaintResources() = default;
  PaintResources(const PaintResources&) = delete;
  PaintResources& operator=(const PaintResources&) = delete;
  ~PaintResources();
};

// The worker's context: made current on the worker thread, released when the renderer is
// built. make_current returns false when the context cannot be used.
struct WorkerContext {
  std::function<bool()> make_current;
  std::function<void()> release;
};

// Starts a hand-off and keeps its receiving end in `resources`; the sending end is returned
// for the worker. A hand-off already there is replaced (its renderer, if any, dropped).
std::shared_ptr<RendererHandoff> begin_renderer_handoff(PaintResources& resources);

// The body of the renderer worker thread: builds the renderer in the worker context, hands it
// over (or drops it when nobody receives any more), raises the ready flag and asks the GUI
// context for a repaint. The flag is raised also when building throws.
void renderer_init_worker(std::shared_ptr<RendererHandoff> handoff, WorkerContext context,
                          TextureFormat gui_format, SharedGuiContext ctx);

// Moves a handed renderer into the resources once the flag is up; one attempt per window
// (the hand-off is let go afterwards, renderer or not). Never waits.
void install_handed_renderer(PaintResources& resources);

}  // namespace kv
