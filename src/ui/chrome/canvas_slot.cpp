#include "ui/chrome/canvas_slot.h"

#include <string>

#include "ui/frame/plain_panes.h"
#include "ui/theme/theme_state.h"

namespace kv::ui {

namespace {

void clear_body(ImVec2 min, ImVec2 max) {
  ImGui::GetWindowDrawList()->AddRectFilled(min, max, canvas_clear_colour(), 6.0f,
                                            ImDrawFlags_RoundCornersBottom);
}

void status_line(const App& app, ImVec2 min, ImVec2 max) {
  const DesignTokens& t = design_tokens();
  std::string line;
  if (app.load_job) line = "后台处理中：" + app.load_job->tags.label;
  if (app.status) line = line.empty() ? *app.status : line + "    " + *app.status;
  if (line.empty()) return;
  const float h = ImGui::GetTextLineHeight();
  ImGui::GetWindowDrawList()->PushClipRect(min, max, true);
  ImGui::GetWindowDrawList()->AddText({min.x + 10.0f, max.y - h - 8.0f}, to_imgui(t.text_default),
                                      line.c_str());
  ImGui::GetWindowDrawList()->PopClipRect();
}

}  // namespace

void canvas_2d_body(App& app, const FrameHooks& hooks, WindowRunner* runner, ImVec2 min,
                    ImVec2 max) {
  (void)hooks;
  (void)runner;
  clear_body(min, max);
  status_line(app, min, max);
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
