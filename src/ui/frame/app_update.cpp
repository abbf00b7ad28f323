#include "ui/frame/app_update.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <chrono>

#include "app/frame_statistics.h"
#include "app/scene_sync.h"
#include "ui/frame/plain_panes.h"
#include "ui/frame/read_input.h"
#include "ui/theme/theme_state.h"

namespace kv::ui {

FrameOutcome app_update(App& app, FrameHost& host) {
  ImGuiIO& io = ImGui::GetIO();
  FrameInput input = read_frame_input(io, app_now(app));
  input.dropped_paths = std::move(host.dropped);
  input.files_hovering = host.files_hovering;
  // A widget still held from the previous frame (a slider being dragged) keeps the pointer.
  host.facts.pointer_held = ImGui::IsAnyItemActive();

  const FrameStart start = begin_frame(app, input, host.facts, *host.hooks, *host.runner);
  const bool maximised = host.facts.maximised.value_or(false);
  const ImGuiID drag_id = top_bar(app, *host.runner, maximised, start.resize_press.has_value());
  const CentralSpan span = side_panels(app);
  sync_scenes(app);
  const double viewport_start = app_now(app);
  central_area(app, span, *host.hooks, host.runner);
  unsaved_prompt(app, key_pressed(input, Key::Escape), *host.hooks, host.runner);
  finish_frame_statistics(app, start.frame_start, viewport_start, app_now(app));

  const ImGuiID active = ImGui::GetActiveID();
  finish_resize_press(start, active != 0 && active != drag_id, *host.runner);
  if (take_repaint_request()) app_ui(app).request_repaint(std::chrono::milliseconds(16));
  return {start.close};
}

}  // namespace kv::ui
