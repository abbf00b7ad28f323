// The top bar and its File menu driven through ImGui without a window: where the controls
// sit, what their clicks do (view mode, undo, pane toggles with the preferences written,
// theme, window commands), and the File menu's entries with the parking rule, the frame-rate
// switch that keeps the menu open, and the recent list.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cstdlib>

#include "app/app_new.h"
#include "store/recent_folders.h"
#include "store/ui_prefs.h"
#include "support/temp_dir.h"
#include "support/ui/imgui_driver.h"
#include "ui/chrome/about_window.h"
#include "ui/chrome/central_panes.h"
#include "ui/chrome/top_bar.h"
#include "ui/theme/theme_state.h"
#include "ui/widgets/window_frame.h"

namespace kv::ui {
namespace {

using test::UiDriver;

class Recorder final : public WindowRunner {
 public:
  std::vector<std::string> commands;
  void hide() override { commands.push_back("hide"); }
  void close() override { commands.push_back("close"); }
  void minimise() override { commands.push_back("minimise"); }
  void maximise(bool m) override { commands.push_back(m ? "maximise" : "restore"); }
  void begin_move() override { commands.push_back("move"); }
};

ImVec2 centre(const ScreenBox& b) {
  return {(b.min.x + b.max.x) * 0.5f, (b.min.y + b.max.y) * 0.5f};
}

class TopBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("KELVORA_HOME", home.path().c_str(), 1);
    app = app_new(AppContext{}, std::nullopt, true);
    hooks.run_file_command = [this](App&, const FileCommand& c, WindowRunner*) {
      commands.push_back(c);
    };
    hooks.undo = [this](App&) { ++undos; };
    hooks.open_new_window = [this] { ++new_windows; };
    ui = [this] {
      draw_top_bar(*app, hooks, runner, false, false, &rects);
      show_about_window(*app, escape);
    };
  }
  void load_board(bool dirty) {
    auto board = std::make_shared<Board>();
    board->source_path = "/jobs/X1";
    board->top_pads.resize(3);
    board->bottom_pads.resize(2);
    board->load_time = std::chrono::milliseconds(40);
    app->board = board;
    app->dirty = dirty;
  }
  const MenuEntryBoxes& entries() const { return rects.menu_entries; }
  std::optional<ImVec2> entry(std::string_view label) const {
    for (const MenuEntryBox& e : rects.menu_entries) {
      if (e.label == label) return ImVec2{(e.min.x + e.max.x) * 0.5f, (e.min.y + e.max.y) * 0.5f};
    }
    return std::nullopt;
  }
  void open_menu() {
    driver.frames(2, ui);
    driver.click(centre(rects.brand), ui);
    driver.frames(2, ui);
    ASSERT_FALSE(entries().empty());
  }
  void choose(std::string_view label) {
    const auto at = entry(label);
    ASSERT_TRUE(at) << label;
    driver.click(*at, ui);
    driver.frames(2, ui);
  }

  test::TempDir home;
  std::unique_ptr<App> app;
  FrameHooks hooks;
  Recorder runner;
  std::vector<FileCommand> commands;
  int undos = 0;
  int new_windows = 0;
  bool escape = false;
  TopBarRects rects;
  UiDriver driver;
  test::UiFn ui;
};

TEST_F(TopBarTest, ControlsSitWhereTheBarPlacesThem) {
  load_board(true);
  app->show_fps = true;
  driver.frames(2, ui);
  EXPECT_EQ(rects.brand.min.x, 8.0f);
  EXPECT_EQ(rects.brand.min.y, 6.0f);
  EXPECT_EQ(rects.brand.max.y, 30.0f);
  EXPECT_EQ(rects.view_modes[0].min.x, rects.brand.max.x + 13.0f);  // 6, separator, 6
  EXPECT_EQ(rects.view_modes[1].min.x, rects.view_modes[0].max.x + 6.0f);
  EXPECT_EQ(rects.undo.min.x, rects.view_modes[2].max.x + 13.0f);
  EXPECT_EQ(rects.redo.min.x, rects.undo.max.x + 6.0f);
  ASSERT_TRUE(rects.fps);
  EXPECT_EQ(rects.fps->min.x, rects.redo.max.x + 13.0f);
  // Right to left: close, maximise, minimise flush with the edge, full height.
  ASSERT_TRUE(rects.close && rects.maximise && rects.minimise);
  const float w = 1440.0f;
  EXPECT_EQ(rects.close->min.x, w - 38.0f);
  EXPECT_EQ(rects.close->max.x, w);
  EXPECT_EQ(rects.close->max.y, 36.0f);
  EXPECT_EQ(rects.maximise->min.x, w - 76.0f);
  EXPECT_EQ(rects.minimise->min.x, w - 114.0f);
  EXPECT_EQ(rects.help.max.x, w - 114.0f - 7.0f);  // 3, separator, 3
  EXPECT_EQ(rects.help.max.x - rects.help.min.x, 24.0f);
  EXPECT_EQ(rects.theme.max.x, rects.help.min.x - 3.0f);
  EXPECT_EQ(rects.right_toggle.max.x, rects.theme.min.x - 7.0f);
  EXPECT_EQ(rects.left_toggle.max.x, rects.right_toggle.min.x - 3.0f);
  ASSERT_TRUE(rects.document && rects.star);
  EXPECT_EQ(rects.document->max.x, rects.left_toggle.min.x - 7.0f);
  EXPECT_EQ(rects.star->max.x, rects.document->min.x - 3.0f);
  EXPECT_EQ(rects.star->max.x - rects.star->min.x, 8.0f);

  // Without its own frame the right group starts with 6 points of space; without a board or
  // unsaved work there is no label or star; the read-out shows only while switched on.
  app->frameless = false;
  app->board.reset();
  app->show_fps = false;
  driver.frames(1, ui);
  EXPECT_FALSE(rects.close);
  EXPECT_EQ(rects.help.max.x, w - 9.0f);
  EXPECT_FALSE(rects.document);
  EXPECT_FALSE(rects.star);
  EXPECT_FALSE(rects.fps);
}

TEST_F(TopBarTest, ViewModesUndoAndWindowCommands) {
  driver.frames(2, ui);
  driver.click(centre(rects.view_modes[2]), ui);
  EXPECT_EQ(app->view_mode, 2);
  driver.click(centre(rects.view_modes[2]), ui);  // the selected one: nothing changes
  EXPECT_EQ(app->view_mode, 2);
  driver.click(centre(rects.view_modes[1]), ui);
  EXPECT_EQ(app->view_mode, 1);

  driver.click(centre(rects.undo), ui);  // nothing to undo: disabled
  EXPECT_EQ(undos, 0);
  app->undo_stack.emplace_back();
  driver.click(centre(rects.undo), ui);
  EXPECT_EQ(undos, 1);

  driver.click(centre(*rects.minimise), ui);
  driver.click(centre(*rects.maximise), ui);
  driver.click(centre(*rects.close), ui);
  EXPECT_EQ(runner.commands, (std::vector<std::string>{"minimise", "maximise", "close"}));
  runner.commands.clear();
  // A double click on a control does not maximise; on an empty stretch it does.
  driver.frames(30, ui);
  driver.double_click(centre(rects.view_modes[0]), ui);
  EXPECT_TRUE(runner.commands.empty());
  driver.frames(30, ui);
  driver.double_click({700.0f, 18.0f}, ui);
  EXPECT_EQ(runner.commands, std::vector<std::string>{"maximise"});
}

TEST_F(TopBarTest, PaneTogglesWriteAllFivePreferences) {
  ASSERT_TRUE(save_ui_prefs(UiPrefs{true, true, false, true, true}));
  app->show_left_panel = true;
  app->show_right_panel = true;
  app->show_rulers = false;
  app->show_fps = true;
  app->window_maximized = true;
  driver.frames(2, ui);
  driver.click(centre(rects.left_toggle), ui);
  EXPECT_FALSE(app->show_left_panel);
  EXPECT_EQ(load_ui_prefs().value, (UiPrefs{false, true, false, true, true}));
  // Another window of the program switched the rulers on meanwhile: that stays.
  ASSERT_TRUE(save_ui_prefs(UiPrefs{false, true, true, true, true}));
  driver.click(centre(rects.right_toggle), ui);
  EXPECT_FALSE(app->show_right_panel);
  EXPECT_EQ(load_ui_prefs().value, (UiPrefs{false, false, true, true, true}));
}

TEST_F(TopBarTest, ThemeToggleSwitchesToAnExplicitTheme) {
  UiState& state = ui_state(driver.context());
  state.preference = ThemePreference::System;
  state.system_theme.reset();
  state.fallback = Theme::Light;
  driver.frames(2, ui);
  driver.click(centre(rects.theme), ui);
  EXPECT_EQ(state.preference, ThemePreference::Dark);
  driver.click(centre(rects.theme), ui);
  EXPECT_EQ(state.preference, ThemePreference::Light);
  state.preference = ThemePreference::Dark;
}

TEST_F(TopBarTest, FileMenuParksCommandsWhileWorkIsUnsaved) {
  load_board(true);
  open_menu();
  choose("打开 ZIP 压缩包");
  EXPECT_TRUE(commands.empty());
  ASSERT_TRUE(app->pending_command);
  EXPECT_EQ(app->pending_command->kind, FileCommandKind::OpenZipDialog);
  EXPECT_TRUE(entries().empty()) << "the menu closes after the entry";
  // The brand button toggles its menu.
  open_menu();
  driver.click(centre(rects.brand), ui);
  driver.frames(2, ui);
  EXPECT_TRUE(entries().empty());
  // A second command replaces the parked one.
  open_menu();
  choose("打开 Gerber 文件夹  Ctrl+O");
  EXPECT_EQ(app->pending_command->kind, FileCommandKind::OpenFolderDialog);

  app->pending_command.reset();
  app->dirty = false;
  open_menu();
  choose("打开 ZIP 压缩包");
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].kind, FileCommandKind::OpenZipDialog);
  EXPECT_FALSE(app->pending_command);
}

TEST_F(TopBarTest, FileMenuEntriesActAndTheFrameRateSwitchKeepsItOpen) {
  open_menu();
  choose("显示性能帧率 (FPS)");
  EXPECT_TRUE(app->show_fps);
  EXPECT_TRUE(load_ui_prefs().value.show_fps);
  EXPECT_FALSE(entries().empty()) << "the menu stays open";
  choose("显示性能帧率 (FPS)");
  EXPECT_FALSE(app->show_fps);
  choose("新建窗口");
  EXPECT_EQ(new_windows, 1);
  open_menu();
  choose("退出");
  EXPECT_EQ(runner.commands, std::vector<std::string>{"close"});
  open_menu();
  choose("关于");
  EXPECT_TRUE(app->about_open);
}

TEST_F(TopBarTest, RecentSubmenuOpensAnEntryOrClearsTheList) {
  RecentFolders list;
  ASSERT_TRUE(push_recent_folder(list, "/jobs/X1"));
  ASSERT_TRUE(push_recent_folder(list, "/jobs/a.ZIP"));
  app->recent_folders = list;
  open_menu();
  driver.hover(*entry("最近打开"), ui);
  driver.frames(3, ui);
  choose("X1");
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].kind, FileCommandKind::OpenRecent);
  EXPECT_EQ(commands[0].path, std::filesystem::path("/jobs/X1"));

  open_menu();
  driver.hover(*entry("最近打开"), ui);
  driver.frames(3, ui);
  ASSERT_TRUE(entry("a.ZIP"));
  choose("清空历史记录");
  EXPECT_TRUE(app->recent_folders.empty());
  EXPECT_TRUE(load_recent_folders().value.empty());
  open_menu();
  driver.hover(*entry("最近打开"), ui);
  driver.frames(3, ui);
  EXPECT_FALSE(entry("清空历史记录")) << "an empty list shows only its note";
}

TEST_F(TopBarTest, AboutClosesOnEscapeBackdropAndButtonsAndReopensCentred) {
  app->about_open = true;
  driver.frames(2, ui);
  // A click inside the window keeps it; one on the dimmed area outside closes it.
  driver.click({720.0f, 450.0f}, ui);
  EXPECT_TRUE(app->about_open);
  driver.click({100.0f, 100.0f}, ui);
  EXPECT_FALSE(app->about_open);

  app->about_open = true;
  driver.frames(2, ui);
  escape = true;
  driver.frames(1, ui);
  escape = false;
  EXPECT_FALSE(app->about_open);

  // "使用帮助" (left of "确定" at the foot) closes and opens help.
  app->about_open = true;
  driver.frames(2, ui);
  const float right = 720.0f + 215.0f - 20.0f, bottom = 450.0f + 126.0f - 16.0f;
  driver.click({right - 72.0f - 8.0f - 50.0f, bottom - 13.0f}, ui);
  EXPECT_FALSE(app->about_open);
  EXPECT_TRUE(app->help_open);

  // Dragged by its title, closed with "确定", reopened: centred again.
  app->about_open = true;
  driver.frames(2, ui);
  driver.drag({600.0f, 450.0f - 126.0f + 20.0f}, {500.0f, 300.0f}, ui, 4);
  const ImGuiID id = window_frame_id(kAboutDragId);
  ASSERT_TRUE(modal_drag_offset(driver.context(), id));
  driver.click({right - 36.0f, bottom - 13.0f}, ui);
  EXPECT_FALSE(app->about_open);
  driver.frames(1, ui);
  EXPECT_FALSE(modal_drag_offset(driver.context(), id));
}

}  // namespace
}  // namespace kv::ui

namespace kv::ui {
namespace {

// The start page in the central area: its button asks for the folder dialog, and the last
// load error stands under the button in the error colour.
TEST_F(TopBarTest, StartPageOpensAFolderAndShowsTheLastError) {
  app->load_message = "路径不存在（可能已被移动或删除）：/jobs/gone";
  const test::UiFn panes = [this] {
    central_panes(*app, CentralSpan{0.0f, 1440.0f}, hooks, &runner);
  };
  driver.frames(2, panes);
  const PaneBox body = *pane_body(central_pane_layout(false, 0, {6, 42}, {1434, 894})[0]);
  const PaneBox card = start_card_rect(body.min, body.max);
  const ImU32 error = to_imgui(design_tokens(driver.context()).error_fg_color);
  const auto glyphs = test::drawn_glyphs(driver.draw_data(), card.min, card.max);
  const float button_bottom = card.min.y + 22.0f + 34.0f + 10.0f + 14.0f;
  EXPECT_TRUE(std::any_of(glyphs.begin(), glyphs.end(), [&](const test::DrawnGlyph& g) {
    return g.color == error && g.min.y > button_bottom;
  }));
  // Click the middle of the button's blue fill.
  const auto button_fill = test::bounds_of_color(
      driver.draw_data(), to_imgui(design_tokens(driver.context()).button_blue.fill));
  ASSERT_TRUE(button_fill);
  driver.click({(button_fill->Min.x + button_fill->Max.x) * 0.5f,
                (button_fill->Min.y + button_fill->Max.y) * 0.5f},
               panes);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].kind, FileCommandKind::OpenFolderDialog);
}

}  // namespace
}  // namespace kv::ui
