#include "ui/frame/app_update.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <chrono>

#include "app/frame_end.h"
#include "app/scene_sync.h"
#include "ui/frame/plain_panes.h"
#include "ui/frame/read_input.h"
#include "ui/theme/theme_state.h"

namespace kv::ui {

namespace {

// Whether a widget of this frame holds the pointer: an active item that is neither the top
// bar's drag area nor a window's own background (ImGui makes a window's move id active when
// its empty area is pressed, also for windows that cannot move).
bool widget_took_press(ImGuiID drag_id) {
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  if (g.ActiveId == 0 || g.ActiveId == drag_id) return false;
  return g.ActiveIdWindow == nullptr || g.ActiveId != g.ActiveIdWindow->MoveId;
}

}  // namespace

FramePanels plain_panels() {
  FramePanels p;
  p.top_bar = [](App& app, const FrameHooks&, WindowRunner& runner, bool maximised,
                 bool resize_pressed) { return top_bar(app, runner, maximised, resize_pressed); };
  p.side_panels = side_panels;
  p.central_area = central_area;
  p.unsaved_prompt = unsaved_prompt;
  return p;
}

FrameOutcome app_update(App& app, FrameHost& host) {
  static const FramePanels plain = plain_panels();
  const FramePanels& panels = host.panels != nullptr ? *host.panels : plain;
  ImGuiIO& io = ImGui::GetIO();
  FrameInput input = read_frame_input(io, app_now(app));
  input.dropped_paths = std::move(host.dropped);
  input.files_hovering = host.files_hovering;
  // A widget still held from the previous frame (a slider being dragged) keeps the pointer.
  host.facts.pointer_held = widget_took_press(0);

  const FrameStart start = begin_frame(app, input, host.facts, *host.hooks, *host.runner);
  const bool maximised = host.facts.maximised.value_or(false);
  const ImGuiID drag_id = panels.top_bar ? panels.top_bar(app, *host.hooks, *host.runner, maximised,
                                                          start.resize_press.has_value())
                                         : 0;
  const CentralSpan span =
      panels.side_panels ? panels.side_panels(app) : CentralSpan{0.0f, io.DisplaySize.x};
  sync_scenes(app);
  const double viewport_start = app_now(app);
  if (panels.central_area) panels.central_area(app, span, *host.hooks, host.runner);
  if (panels.overlays) panels.overlays(app, input);
  if (panels.windows) panels.windows(app, input);
  if (panels.unsaved_prompt) {
    panels.unsaved_prompt(app, key_pressed(input, Key::Escape), *host.hooks, host.runner);
  }
  if (panels.toasts) panels.toasts(app);
  end_frame(app, FrameMarks{start.frame_start, viewport_start}, host.hooks->poll_updater);

  finish_resize_press(start, widget_took_press(drag_id), *host.runner);
  if (take_repaint_request()) app_ui(app).request_repaint(std::chrono::milliseconds(16));
  return {start.close};
}

}  // namespace kv::ui
