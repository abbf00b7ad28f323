// Placement of in-app windows, dragging their title bar, maximising and restoring.
#include <gtest/gtest.h>

#include "support/ui/imgui_driver.h"
#include "ui/theme/theme_state.h"
#include "ui/widgets/window_frame.h"

namespace kv::ui {
namespace {

const ImVec2 kScreenMin{0, 0};
const ImVec2 kScreenMax{1440, 900};

TEST(WindowRect, CentredClampedAndMaximised) {
  test::UiDriver ui;
  ImGuiContext* ctx = ui.context();
  const ImGuiID id = window_frame_id("kv_help_modal_drag");
  WindowPlacement p = window_rect(ctx, id, kScreenMin, kScreenMax, 780, 540);
  EXPECT_FLOAT_EQ(p.min.x, 330);
  EXPECT_FLOAT_EQ(p.min.y, 180);
  EXPECT_FLOAT_EQ(p.size.x, 780);

  struct Case {
    ImVec2 offset;
    ImVec2 centre;
  };
  // A 780 x 540 window moves its centre by at most 322 / 172.
  for (const Case& c :
       {Case{{1000, 1000}, {720 + 322, 450 + 172}}, Case{{-1000, -50}, {720 - 322, 450 - 50}},
        Case{{100, -1000}, {820, 450 - 172}}}) {
    ui_state(ctx).windows[id].drag_offset = c.offset;
    p = window_rect(ctx, id, kScreenMin, kScreenMax, 780, 540);
    EXPECT_FLOAT_EQ((p.min.x + p.max.x) * 0.5f, c.centre.x);
    EXPECT_FLOAT_EQ((p.min.y + p.max.y) * 0.5f, c.centre.y);
  }
  // Clamping at placement leaves the stored offset as it was.
  EXPECT_FLOAT_EQ(modal_drag_offset(ctx, id)->x, 100);
  // Wider than the screen less 16: no horizontal room.
  ui_state(ctx).windows[id].drag_offset = ImVec2(300, 0);
  p = window_rect(ctx, id, kScreenMin, kScreenMax, 1430, 540);
  EXPECT_FLOAT_EQ((p.min.x + p.max.x) * 0.5f, 720);
  // Maximised: the screen less 16 on every side, whatever the offset.
  ui_state(ctx).windows[id].maximised = true;
  p = window_rect(ctx, id, kScreenMin, kScreenMax, 780, 540);
  EXPECT_FLOAT_EQ(p.min.x, 16);
  EXPECT_FLOAT_EQ(p.min.y, 16);
  EXPECT_FLOAT_EQ(p.size.x, 1408);
  EXPECT_FLOAT_EQ(p.size.y, 868);
  // Windows that cannot be maximised ignore the flag.
  p = fixed_window_rect(ctx, id, kScreenMin, kScreenMax, 780, 540);
  EXPECT_FLOAT_EQ(p.size.x, 780);
  // Absent values: centred, not maximised.
  EXPECT_FALSE(temp_flag(ctx, window_frame_id("kv_about_drag")).has_value());
  EXPECT_FALSE(modal_drag_offset(ctx, window_frame_id("kv_about_drag")).has_value());
}

// A window host as the tool windows draw it: placed by window_rect, a 40-point title bar.
struct Host {
  ImGuiID id = window_frame_id("kv_dcode_table_drag");
  ImVec2 screen_max = kScreenMax;
  bool maximisable = true;
  WindowPlacement placed;
  std::function<void()> frame() {
    return [this] {
      placed = window_rect(ImGui::GetCurrentContext(), id, kScreenMin, screen_max, 780, 540);
      test::in_window("tool", placed.min, placed.size, [&] {
        if (maximisable) {
          window_drag_bar_maximisable(id, 40, kScreenMin, screen_max, 780, 540);
        } else {
          window_drag_bar(id, 40, kScreenMin, screen_max, 780, 540);
        }
      });
    };
  }
};

TEST(WindowDragBar, DragMovesAndClamps) {
  test::UiDriver ui;
  Host host;
  const auto frame = host.frame();
  ui.frame(frame);
  ui.drag({400, 200}, {450, 230}, frame);
  EXPECT_FLOAT_EQ(modal_drag_offset(ui.context(), host.id)->x, 50);
  EXPECT_FLOAT_EQ(modal_drag_offset(ui.context(), host.id)->y, 30);
  EXPECT_FLOAT_EQ(host.placed.min.x, 380);
  // Far beyond the edge: the stored value is clamped.
  ui.drag({450, 230}, {1450, 1230}, frame);
  EXPECT_FLOAT_EQ(modal_drag_offset(ui.context(), host.id)->x, 322);
  EXPECT_FLOAT_EQ(modal_drag_offset(ui.context(), host.id)->y, 172);
  // A smaller screen clamps at placement without changing the stored value; a later drag
  // stores the clamped one.
  host.screen_max = ImVec2(1000, 700);
  ui.frame(frame);
  EXPECT_FLOAT_EQ((host.placed.min.x + host.placed.max.x) * 0.5f, 500 + 102);
  EXPECT_FLOAT_EQ(modal_drag_offset(ui.context(), host.id)->x, 322);
  const ImVec2 on_bar(host.placed.min.x + 100, host.placed.min.y + 10);
  ui.drag(on_bar, ImVec2(on_bar.x - 2, on_bar.y), frame, 1);
  EXPECT_FLOAT_EQ(modal_drag_offset(ui.context(), host.id)->x, 102);
  // The owner forgets the offset on close: the window reopens centred.
  forget_modal_drag_offset(ui.context(), host.id);
  ui.frame(frame);
  EXPECT_FLOAT_EQ((host.placed.min.x + host.placed.max.x) * 0.5f, 500);
}

TEST(WindowDragBar, DoubleClickMaximisesWithoutMoving) {
  test::UiDriver ui;
  Host host;
  const auto frame = host.frame();
  ui.frame(frame);
  ui.double_click({500, 200}, frame);
  EXPECT_TRUE(temp_flag(ui.context(), host.id).value_or(false));
  EXPECT_FALSE(modal_drag_offset(ui.context(), host.id).has_value()) << "no movement";
  ui.frame(frame);
  EXPECT_FLOAT_EQ(host.placed.size.x, 1408);
  // While maximised the bar does not move the window.
  ui.drag({500, 30}, {600, 60}, frame);
  EXPECT_FALSE(modal_drag_offset(ui.context(), host.id).has_value());
  ui.double_click({500, 30}, frame);
  EXPECT_FALSE(temp_flag(ui.context(), host.id).value_or(true));
  // A bar that cannot maximise ignores double clicks.
  Host fixed;
  fixed.id = window_frame_id("kv_about_drag");
  fixed.maximisable = false;
  const auto fixed_frame = fixed.frame();
  ui.frame(fixed_frame);
  ui.double_click({500, 200}, fixed_frame);
  EXPECT_FALSE(temp_flag(ui.context(), fixed.id).has_value());
}

TEST(WindowMaximiseButton, TogglesWithTooltipAndHoverFill) {
  test::UiDriver ui;
  const ImGuiID id = window_frame_id("kv_help_modal_drag");
  ImVec2 min, max;
  const auto frame = [&] {
    test::in_window("title", {100, 100}, {400, 100}, [&] {
      ImGui::SetCursorScreenPos({300, 110});
      window_maximise_button(id);
      min = ImGui::GetItemRectMin();
      max = ImGui::GetItemRectMax();
    });
  };
  ui.frame(frame);
  EXPECT_FLOAT_EQ(max.x - min.x, 24);
  EXPECT_FLOAT_EQ(max.y - min.y, 24);
  const DesignTokens& t = dark_design_tokens();
  ui.hover({312, 122}, frame);
  EXPECT_EQ(test::fill_at(ui.draw_data(), {301.5f, 122}), to_imgui(t.list_item_hovered_bg));
  const auto glyphs = test::drawn_glyphs(ui.draw_data(), min, max);
  ASSERT_EQ(glyphs.size(), 1u);
  EXPECT_EQ(glyphs[0].color, to_imgui(t.text_strong));
  ui.click({312, 122}, frame);
  EXPECT_TRUE(temp_flag(ui.context(), id).value_or(false));
  ui.click({312, 122}, frame);
  EXPECT_FALSE(temp_flag(ui.context(), id).value_or(true));
  ui.hover({10, 10}, frame);
  EXPECT_EQ(test::drawn_glyphs(ui.draw_data(), min, max).at(0).color, to_imgui(t.text_muted));
}

}  // namespace
}  // namespace kv::ui
