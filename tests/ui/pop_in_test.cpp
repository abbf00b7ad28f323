// The pop-in curve and the plug-in that scales menus while they appear.
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include "support/ui/imgui_driver.h"
#include "ui/theme/pop_in.h"
#include "ui/theme/theme_state.h"

namespace kv::ui {
namespace {

TEST(PopIn, Curve) {
  test::UiDriver ui;
  ImGuiContext* ctx = ui.context();
  ui.frame([] {});
  const double now = ctx->Time;
  take_repaint_request(ctx);
  // Appeared this frame, 1/60 s steps: t = (1/120) / 0.065.
  EXPECT_NEAR(pop_in_factor(ctx, now), 0.9735f, 0.0005f);
  EXPECT_TRUE(take_repaint_request(ctx));
  EXPECT_FLOAT_EQ(pop_in_factor(ctx, now - 0.065), 1.0f);
  EXPECT_FALSE(take_repaint_request(ctx)) << "no repaint once grown";
  EXPECT_FLOAT_EQ(pop_in_factor(ctx, now + 10.0), 0.96f);
  take_repaint_request(ctx);
  // Animations off: always 1, no repaint.
  for (GuiStyle& s : ui_state(ctx).styles) s.animation_time = 0.0f;
  EXPECT_FLOAT_EQ(pop_in_factor(ctx, now), 1.0f);
  EXPECT_FALSE(take_repaint_request(ctx));
  // A shorter animation time than 65 ms ends sooner.
  for (GuiStyle& s : ui_state(ctx).styles) s.animation_time = 0.02f;
  EXPECT_FLOAT_EQ(pop_in_factor(ctx, now - 0.02), 1.0f);
}

// The vertices of a window's draw list ("popup": the open popup that is not a tooltip).
ImRect window_extent(ImGuiContext* ctx, const char* name) {
  ImGuiWindow* w = nullptr;
  for (ImGuiWindow* c : ctx->Windows) {
    if (!c->Active) continue;
    const bool popup =
        (c->Flags & ImGuiWindowFlags_Popup) && !(c->Flags & ImGuiWindowFlags_Tooltip);
    if (std::string_view(name) == "popup" ? popup : std::strstr(c->Name, name) != nullptr) w = c;
  }
  EXPECT_NE(w, nullptr) << name;
  ImRect r(FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX);
  if (w == nullptr) return r;
  for (const ImDrawVert& v : w->DrawList->VtxBuffer) r.Add(v.pos);
  return r;
}

TEST(PopIn, MenusGrowFromTheirPivotOthersNever) {
  test::UiDriver ui;
  ImGuiContext* ctx = ui.context();
  bool open_menu = false;
  const auto frame = [&] {
    test::in_window("host", {0, 0}, {800, 600}, [&] {
      ImGui::SetCursorScreenPos({100, 100});
      ImGui::Button("菜单");
      ImGui::SetTooltip("提示");
      if (open_menu) {
        ImGui::OpenPopup("kv_ctx_menu");
        open_menu = false;
      }
      ImGui::SetNextWindowPos({200, 150});
      if (ImGui::BeginPopup("kv_ctx_menu")) {
        ImGui::MenuItem("复制开孔  Ctrl+D");
        ImGui::MenuItem("删除开孔  Del");
        ImGui::EndPopup();
      }
    });
  };
  ui.frames(2, frame);
  const ImRect host_before = window_extent(ctx, "host");
  const ImRect tip_before = window_extent(ctx, "##Tooltip");
  open_menu = true;
  ui.frame(frame);  // opened this frame
  ui.frame(frame);  // first frame it is drawn (it appears)
  const ImRect first = window_extent(ctx, "popup");
  std::vector<float> widths{first.GetWidth()};
  for (int i = 0; i < 6; ++i) {
    ui.frame(frame);
    widths.push_back(window_extent(ctx, "popup").GetWidth());
  }
  const float full = widths.back();
  EXPECT_LT(widths.front(), full * 0.99f) << "smaller while appearing";
  EXPECT_GE(widths.front(), full * 0.955f);
  for (std::size_t i = 1; i < widths.size(); ++i) EXPECT_GE(widths[i], widths[i - 1]);
  EXPECT_FLOAT_EQ(widths[widths.size() - 2], full) << "full size after 65 ms";
  // The pivot (the menu's position) does not move.
  EXPECT_NEAR(first.Min.x, window_extent(ctx, "popup").Min.x, 0.05f);
  EXPECT_NEAR(first.Min.y, window_extent(ctx, "popup").Min.y, 0.05f);
  // A plain window and a tooltip are never scaled.
  EXPECT_FLOAT_EQ(window_extent(ctx, "host").GetWidth(), host_before.GetWidth());
  EXPECT_FLOAT_EQ(window_extent(ctx, "##Tooltip").GetWidth(), tip_before.GetWidth());
}

}  // namespace
}  // namespace kv::ui
