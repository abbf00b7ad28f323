#pragma once
// Where the canvas's paint callbacks go: the window that draws the frame sets a paint host for
// the frame; the canvas adds its renderer callback to the draw list through it; after
// ImGui::Render() the window prepares every callback off-screen and, while ImGui draws, the
// callback copies its image into place. Without a host (headless tests) no callback is added
// and the canvas shows only what the GUI painter draws. GUI thread only; the host outlives the
// frame's drawing.
#include <deque>

#include <imgui.h>

#include "render/gl/paint_callback.h"
#include "render/gl/viewport_callback.h"

namespace kv::ui {

struct CanvasPaintHost {
  GpuDevice* device = nullptr;
  PaintResources* resources = nullptr;
  int framebuffer_height = 0;           // physical pixels, for GL's bottom-left origin
  std::deque<PaintCallback> callbacks;  // this frame's, in order (stable addresses)
};

// The host of the frames that follow (none: no renderer).
void set_canvas_paint_host(CanvasPaintHost* host);
CanvasPaintHost* canvas_paint_host();

// Adds the renderer's callback over `rect` to the list, then resets ImGui's render state.
// Does nothing without a host.
void add_canvas_paint(ImDrawList* list, const PointRect& rect, ViewportCallback payload);

// After ImGui::Render(): renders every callback of the frame off-screen.
void prepare_canvas_paints(CanvasPaintHost& host);

}  // namespace kv::ui
