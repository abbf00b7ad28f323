// The canvas menu in ImGui: a secondary click on the canvas opens it with the selection's
// entries, and one click on an entry runs its request and closes the menu.
#include <gtest/gtest.h>

#include "app/frame_hooks.h"
#include "chrome_test_support.h"
#include "support/ui/imgui_driver.h"
#include "ui/chrome/context_menu_view.h"

namespace kv::ui {
namespace {

std::optional<ImRect> entry_rect(const std::string& label) {
  for (const MenuEntryPlace& p : last_menu_entry_places()) {
    if (p.label == label) return p.rect;
  }
  return std::nullopt;
}

TEST(CanvasContextMenu, ASecondaryClickOpensItAndAChoiceRunsItsRequest) {
  test::ChromeApp a;
  Board board;
  PadRecord pad;
  pad.id = 4;
  pad.width = pad.height = 1.0;
  board.top_pads = {pad};
  a.app->board = std::make_shared<const Board>(std::move(board));
  StencilAperture opening;
  opening.pad = pad;
  a.app->top_apertures = {opening};
  a.app->selection = {4};
  int confirmed = 0;
  FrameHooks hooks;
  hooks.confirm_selected_apertures = [&](App&) { ++confirmed; };

  test::UiDriver driver;
  bool menu_open = false;
  // A stand-in canvas: its secondary click opens the menu, which is attached every frame.
  const test::UiFn frame = [&] {
    test::in_window("canvas", {200, 40}, {1000, 800}, [&] {
      ImGui::InvisibleButton("kv_canvas", {1000, 800}, ImGuiButtonFlags_MouseButtonRight);
      if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) open_canvas_menu(*a.app);
      canvas_context_menu(*a.app, hooks);
      menu_open = ImGui::IsPopupOpen(ImHashStr(kCanvasMenuId), ImGuiPopupFlags_None);
    });
  };
  driver.frame(frame);
  EXPECT_FALSE(menu_open);
  driver.click({600, 400}, frame, 1);
  driver.frames(2, frame);
  ASSERT_TRUE(menu_open);
  EXPECT_EQ(a.app->canvas_menu_input.header_aperture_id, 4u);
  EXPECT_FALSE(entry_rect("选中同规格全部 (1)"));
  const auto confirm = entry_rect("确认开孔  Enter");
  ASSERT_TRUE(confirm);
  EXPECT_GE(confirm->Min.x, 600.0f);  // opened at the pointer
  EXPECT_GE(confirm->GetWidth(), 176.0f - 16.0f);
  driver.click(confirm->GetCenter(), frame);
  EXPECT_EQ(confirmed, 1);
  driver.frame(frame);
  EXPECT_FALSE(menu_open);

  // Nothing selected: the menu offers only adding an opening, which opens the dialog there.
  a.app->selection.clear();
  a.app->context_menu_pos = {3.0f, 4.0f};
  driver.click({500, 300}, frame, 1);
  driver.frames(2, frame);
  ASSERT_TRUE(menu_open);
  std::vector<std::string> labels;
  for (const MenuEntryPlace& p : last_menu_entry_places()) labels.push_back(p.label);
  EXPECT_EQ(labels, std::vector<std::string>{"在此处新增开孔…"});
  driver.click(entry_rect("在此处新增开孔…")->GetCenter(), frame);
  ASSERT_TRUE(a.app->add_aperture_dialog);
  EXPECT_DOUBLE_EQ(a.app->add_aperture_dialog->center_x, 3.0);
  EXPECT_EQ(confirmed, 1);
}

}  // namespace
}  // namespace kv::ui
