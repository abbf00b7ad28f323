/*
 * Carries renderer callbacks through ImGui's draw list by way of one host pointer shared across
 * these functions. A callback is queued while the frame is built, prepared off-screen, and painted
 * when ImGui reaches its draw command, so the host must be set from the first step to the last.
 */
#include "ui/canvas/paint_host.h"

#include <algorithm>

namespace kv::ui {

namespace {

CanvasPaintHost* g_host = nullptr;

void paint_trampoline(const ImDrawList* /*list*/, const ImDrawCmd* cmd) {
  CanvasPaintHost* host = g_host;
  if (host == nullptr || host->device == nullptr || host->resources == nullptr) return;
  const auto* cb = static_cast<const PaintCallback*>(cmd->UserCallbackData);
  const ImVec2 scale = ImGui::GetIO().DisplayFramebufferScale;
  const auto to_gl = [&](float x0, float y0, float x1, float y1) {
    // Negative values become 0 before the unsigned cast, and adding 0.5 rounds to the nearest
    // pixel.
    const auto px = [](float v) { return static_cast<std::uint32_t>(std::max(v, 0.0f) + 0.5f); };
    // GL counts y from the bottom, so the lower edge gives the origin: at height 1200 and scale 2,
    // y from 100 to 300 becomes 600 with a height of 400.
    return PixelRect{px(x0 * scale.x), px(host->framebuffer_height - y1 * scale.y),
                     px((x1 - x0) * scale.x), px((y1 - y0) * scale.y)};
  };
  GuiPaintArea area;
  area.viewport = to_gl(cb->rect[0], cb->rect[1], cb->rect[2], cb->rect[3]);
  area.scissor = to_gl(cmd->ClipRect.x, cmd->ClipRect.y, cmd->ClipRect.z, cmd->ClipRect.w);
  paint(*cb->payload, *host->device, *host->resources, area);
}

}  // namespace

void set_canvas_paint_host(CanvasPaintHost* host) { g_host = host; }
CanvasPaintHost* canvas_paint_host() { return g_host; }

void add_canvas_paint(ImDrawList* list, const PointRect& rect, ViewportCallback payload) {
  if (g_host == nullptr) return;
  g_host->callbacks.push_back(new_viewport_callback(rect, std::move(payload)));
  // The command keeps a pointer to the queued entry, which must stay in the deque until the frame
  // is drawn.
  list->AddCallback(&paint_trampoline, &g_host->callbacks.back());
  list->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
}

void prepare_canvas_paints(CanvasPaintHost& host) {
  if (host.device == nullptr || host.resources == nullptr) return;
  for (const PaintCallback& cb : host.callbacks)
    prepare(*cb.payload, *host.device, *host.resources);
}

}  // namespace kv::ui
