#pragma once
// The two steps the GUI runs for every paint callback of a frame. `prepare` after the GUI has
// built its frame (after ImGui::Render()) and before it draws: installs a handed renderer,
// then renders the view off-screen. `paint` while the GUI draws its lists, at the callback's
// place: copies the view's finished image into the callback area of the GUI's framebuffer.
// Both draw nothing until the renderer is installed, and `paint` nothing for a view no
// prepare has sized yet. Both forget the GUI's GL state on entry and leave the context as the
// GUI expects it; after `paint` the GUI must reset its own render state (ImGui:
// ImDrawCallback_ResetRenderState).
#include <cstdint>

#include "render/gl/gpu_device.h"
#include "render/gl/gpu_pass.h"
#include "render/gl/gpu_types.h"
#include "render/gl/renderer_handoff.h"
#include "render/gl/viewport_callback.h"

namespace kv {

void prepare(const ViewportCallback& payload, GpuDevice& device, PaintResources& resources);

// The callback area in the GUI's framebuffer, GL window coordinates (origin at the bottom
// left): the viewport the image fills and the scissor that clips it.
struct GuiPaintArea {
  GuiTarget target;
  PixelRect viewport;
  PixelRect scissor;
};

void paint(const ViewportCallback& payload, GpuDevice& device, PaintResources& resources,
           const GuiPaintArea& area);

}  // namespace kv
