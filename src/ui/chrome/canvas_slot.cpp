/*
 * Fills the body of a canvas pane and, for the 2-D view, runs the canvas and then its status line
 * over that fill.
 */
#include "ui/chrome/canvas_slot.h"

#include "ui/canvas/viewport_ui.h"
#include "ui/frame/plain_panes.h"
#include "ui/theme/theme_state.h"

namespace kv::ui {

namespace {

// Only the bottom corners are rounded; the top edge stays square.
void clear_body(ImVec2 min, ImVec2 max) {
  ImGui::GetWindowDrawList()->AddRectFilled(min, max, canvas_clear_colour(), 6.0f,
                                            ImDrawFlags_RoundCornersBottom);
}

}  // namespace

void canvas_2d_body(App& app, const FrameHooks& hooks, WindowRunner* runner, ImVec2 min,
                    ImVec2 max) {
  // The draw list paints in order, so the fill comes first. It is all that viewport_ui leaves when
  // the pane is too small.
  clear_body(min, max);
  viewport_ui(app, min, max, hooks, runner);
  canvas_status_line(app, min, max);
}

void canvas_3d_body(App& app, const FrameHooks& hooks, WindowRunner* runner, ImVec2 min,
                    ImVec2 max) {
  (void)app;
  (void)hooks;
  (void)runner;
  clear_body(min, max);
}

void view_bar_2d(App& app, ImVec2 strip_min, ImVec2 strip_max) {
  (void)app;
  (void)strip_min;
  (void)strip_max;
}

void view_bar_3d(App& app, ImVec2 strip_min, ImVec2 strip_max) {
  (void)app;
  (void)strip_min;
  (void)strip_max;
}

}  // namespace kv::ui
