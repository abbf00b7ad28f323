#pragma once
// The 2-D canvas, drawn and driven once per frame inside the central pane: the canvas and view
// rectangles, the pending fit, the camera's repairs, the interaction area, hover and wheel
// zoom, pan with the middle or secondary button, the smooth-zoom step and the navigation
// marker; then the cursor and the routing of the pointer to the active tool; then the
// renderer's 2-D pass into the view rectangle (through the window's paint host), the drag box,
// and the canvas menu. GUI thread only, inside an ImGui window; nothing here fails (a canvas
// under 20 points is skipped for the frame).
#include <imgui.h>

#include "app/frame_hooks.h"
#include "app/window_runner.h"
#include "render/gl/viewport_callback.h"
#include "ui/canvas/camera.h"

namespace kv {
struct App;
}

namespace kv::ui {

// The canvas in the pane's free rectangle `min`..`max` (points). `runner` (may be null) gets
// the cursor.
void viewport_ui(App& app, ImVec2 min, ImVec2 max, const FrameHooks& hooks, WindowRunner* runner);

// The renderer's payload for the view rectangle: the orthographic matrix of the camera, the
// visible board box, the scene and its generation, the target size in pixels.
ViewportCallback canvas_payload(const App& app, const ScreenRect& view_rect,
                                float pixels_per_point);
// The board box the view rectangle covers (half sizes swapped for odd quarter turns).
std::array<float, 4> visible_board_box(const CanvasView& view, const ScreenRect& view_rect);
// World (mm) to clip: x and y as board_to_screen maps them, z at 0.5 − 0.05·z.
Mat4f canvas_view_proj(const CanvasView& view, const ScreenRect& view_rect);

// This frame's vertical wheel scroll in points (ImGui counts lines: 40 points each).
float wheel_scroll_points(const ImGuiIO& io);

}  // namespace kv::ui
