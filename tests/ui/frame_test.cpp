// The main window's frame without a window: the split view's panes, the top bar's drag area
// and window buttons, resize zones against the bar, the unsaved-changes prompt and the
// keyboard reaching the shortcuts.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <cstdlib>

#include <imgui_internal.h>

#include "app/app_new.h"
#include "support/temp_dir.h"
#include "support/ui/imgui_driver.h"
#include "ui/chrome/main_window_panels.h"
#include "ui/chrome/unsaved_prompt_view.h"
#include "ui/frame/app_update.h"
#include "ui/frame/frame_layout.h"
#include "ui/frame/plain_panes.h"

namespace kv::ui {
namespace {

using test::UiDriver;

// Drives the main window's frame with simulated mouse and key input and checks what comes out:
// window commands in RecordingRunner, file commands and prompt answers in FrameTest's lists, and
// panel widths in ImGui. SetUp builds the app and a per-frame function; the driver runs that
// function, which hands the fixture's flags, hooks and runner to app_update. The first two tests
// need no frame and call the layout and summary functions directly. The recorded lists grow until
// a test clears them, so each check depends on the steps before it.
TEST(FrameLayout, SplitPanesShareTheWidthWithAGap) {
  EXPECT_EQ(split_panes(0.0f, 1006.0f), (SplitPanes{{0, 500}, {506, 1006}}));
  // The arguments are the left and right ends. 50 - 10 less the gap of 6 leaves 34, or 17 a pane,
  // which is under the minimum. Each pane gets 20, and the second ends at 56, past the right end
  // given.
  EXPECT_EQ(split_panes(10.0f, 50.0f), (SplitPanes{{10, 30}, {36, 56}}));  // 20-point minimum
  // Both ends on the 1/32-point grid first.
  EXPECT_EQ(split_panes(0.01f, 106.01f), (SplitPanes{{0, 50}, {56, 106}}));
  EXPECT_EQ(clamp_panel_width(500.0f, kLeftPanelMin, kLeftPanelMax), 390.0f);
}

TEST(BoardSummary, CountsOnlyTheFilesReadAsLayers) {
  // Declared before the app and so destroyed after it. The variable set next is process-wide and
  // keeps its value after the test, which is why each test that builds an app sets it again.
  test::TempDir home;
  ::setenv("KELVORA_HOME", home.path().c_str(), 1);
  const std::unique_ptr<App> app = app_new(AppContext{}, std::nullopt, true);
  Board board;
  // Two Gerber files and one Excellon file make the expected 3; Other and Unreadable add nothing.
  for (FileKind kind : {FileKind::Gerber, FileKind::Gerber, FileKind::Excellon, FileKind::Other,
                        FileKind::Unreadable}) {
    LayerRecord record;
    record.file_kind = kind;
    board.layers.push_back(record);
  }
  app->board = std::make_shared<const Board>(std::move(board));
  const std::vector<std::string> lines = board_summary_lines(*app);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "图层：3 个");
  // Pads that were not extracted are reported as such, not as a count of zero.
  EXPECT_EQ(lines[1], "焊盘：尚未提取");
}

// Stands in for the real window and appends a word for each command in call order. The tests
// compare the whole list, so a repeated or extra command fails them. Cursor and title calls are
// left out to keep them from filling it.
class RecordingRunner final : public WindowRunner {
 public:
  std::vector<std::string> commands;
  void hide() override { commands.push_back("hide"); }
  void close() override { commands.push_back("close"); }
  void cancel_close() override { commands.push_back("cancel_close"); }
  void minimise() override { commands.push_back("minimise"); }
  void maximise(bool m) override { commands.push_back(m ? "maximise" : "restore"); }
  void begin_move() override { commands.push_back("move"); }
  void begin_resize(ResizeDirection d) override {
    // The direction is recorded as its enum value, so "resize 6" and "resize 3" in the tests
    // depend on the order of ResizeDirection.
    commands.push_back("resize " + std::to_string(static_cast<int>(d)));
  }
  void set_cursor(CursorShape) override {}
  void set_title(std::string_view) override {}
};

class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("KELVORA_HOME", home.path().c_str(), 1);
    app = app_new(AppContext{}, std::nullopt, true);
    // The command is recorded and not run, so no dialog opens during a test.
    hooks.run_file_command = [this](App&, const FileCommand& c, WindowRunner*) {
      commands.push_back(c);
    };
    hooks.answer_unsaved_prompt = [this](App& a, PromptAnswer answer, WindowRunner*) {
      answers.push_back(answer);
      // The hook must clear the pending command itself, as it replaces the code that would carry
      // out the answer; the prompt test checks that it is gone.
      a.pending_command.reset();
    };
    // The host is built anew for each frame, so a flag changed between two driver calls takes
    // effect in the next frame.
    ui = [this] {
      FrameHost host;
      host.runner = &runner;
      host.hooks = &hooks;
      // Static because the host keeps only a pointer to it; it is built once and shared by the
      // tests.
      static const FramePanels panels = main_window_panels();
      host.panels = &panels;
      host.facts.maximised = maximised;
      // exchange clears the flag as it reads it, so a request lasts one frame. Otherwise each of
      // the three frames in the prompt test would ask to close again.
      host.facts.close_requested = std::exchange(close_request, false);
      app_update(*app, host);
    };
  }
  void load_board() {
    auto board = std::make_shared<Board>();
    app->board = board;
  }

  test::TempDir home;
  std::unique_ptr<App> app;
  FrameHooks hooks;
  RecordingRunner runner;
  std::vector<FileCommand> commands;
  std::vector<PromptAnswer> answers;
  bool maximised = false;
  bool close_request = false;
  UiDriver driver;
  test::UiFn ui;
};

TEST_F(FrameTest, TheTopBarMovesAndMaximisesTheWindow) {
  // ImGui finds the window under the mouse from windows already submitted, so frames must run
  // before the first click.
  driver.frames(2, ui);
  driver.double_click({700, 18}, ui);
  EXPECT_EQ(runner.commands, std::vector<std::string>{"maximise"});
  runner.commands.clear();
  maximised = true;
  driver.frames(30, ui);  // more than the double-click time since the last click
  driver.double_click({700, 18}, ui);
  EXPECT_EQ(runner.commands, std::vector<std::string>{"restore"});
  runner.commands.clear();
  maximised = false;
  driver.drag({600, 18}, {800, 300}, ui, 6);
  EXPECT_EQ(runner.commands, std::vector<std::string>{"move"});  // once per press
}

TEST_F(FrameTest, WindowButtonsSendTheirCommands) {
  driver.frames(2, ui);
  // The buttons are 38 points wide and packed against the right edge at 1440, so their centres lie
  // at 1421, 1383 and 1345.
  driver.click({1440 - 19, 18}, ui);
  driver.click({1440 - 38 - 19, 18}, ui);
  driver.click({1440 - 76 - 19, 18}, ui);
  EXPECT_EQ(runner.commands, (std::vector<std::string>{"close", "maximise", "minimise"}));
}

TEST_F(FrameTest, APressInACornerResizesInsteadOfMoving) {
  driver.frames(2, ui);
  driver.drag({2, 2}, {-40, -40}, ui, 4);  // the top-left corner lies on the top bar
  // The corner wins over the bar beneath it, and one press sends one command although the mouse
  // moves in several steps.
  EXPECT_EQ(runner.commands, std::vector<std::string>{"resize 6"});
  runner.commands.clear();
  maximised = true;  // a maximised window has no resize zones: the bar moves it
  driver.frames(30, ui);
  driver.drag({2, 2}, {100, 100}, ui, 4);
  EXPECT_EQ(runner.commands, std::vector<std::string>{"move"});
}

TEST_F(FrameTest, PanelEdgesDragTheirWidthsWithinTheirRanges) {
  load_board();
  app->show_right_panel = true;
  driver.frames(2, ui);
  // FindWindowByName returns null for a window that was never submitted, so this needs the frames
  // above and a visible panel.
  auto width = [](const char* name) { return ImGui::FindWindowByName(name)->Size.x; };
  EXPECT_EQ(width("kv_left_outliner"), kLeftPanelWidth);
  EXPECT_EQ(width("kv_right_inspector"), kRightPanelWidth);
  // The press lands 2 points inside the edge and moves 60 to the right, so the width must grow by
  // exactly 60.
  driver.drag({kLeftPanelWidth - 2, 400}, {kLeftPanelWidth + 58, 400}, ui, 4);
  // The drag changes the stored width; one more frame lets the panel's window take it.
  driver.frame(ui);
  EXPECT_EQ(width("kv_left_outliner"), kLeftPanelWidth + 60);
  driver.drag({kLeftPanelWidth + 58, 400}, {900, 400}, ui, 4);
  driver.frame(ui);
  EXPECT_EQ(width("kv_left_outliner"), kLeftPanelMax);
  // The right panel's movable edge is its left one, so dragging right narrows it. The 98 points
  // asked for stop at the minimum.
  driver.drag({1440 - kRightPanelWidth + 2, 400}, {1440 - kRightPanelWidth + 100, 400}, ui, 4);
  driver.frame(ui);
  EXPECT_EQ(width("kv_right_inspector"), kRightPanelMin);
  EXPECT_TRUE(runner.commands.empty());

  // The window's own left edge over the panel's empty area still resizes the window.
  driver.frames(30, ui);
  driver.drag({2, 400}, {-50, 400}, ui, 2);
  EXPECT_EQ(runner.commands, std::vector<std::string>{"resize 3"});
}

TEST_F(FrameTest, ADirtyCloseShowsThePromptAndItsAnswerIsCarriedOut) {
  load_board();
  app->dirty = true;
  close_request = true;
  driver.frames(3, ui);
  // The window is told once to stay open, and the close is kept as a pending Exit command until
  // the prompt is answered.
  EXPECT_EQ(runner.commands, std::vector<std::string>{"cancel_close"});
  ASSERT_EQ(app->pending_command, (FileCommand{FileCommandKind::Exit, {}}));
  const ImGuiWindow* prompt = ImGui::FindWindowByName(kUnsavedModalId);
  ASSERT_NE(prompt, nullptr);
  ASSERT_TRUE(prompt->Active);
  // The right-hand button: "保存并退出".
  const ImRect card = unsaved_card_rect(ImRect({0, 0}, {1440, 900}), {0, 0});
  // Aims at the middle of the button, 66 points left of and 29 above the card's bottom-right
  // corner. These offsets must follow any change to the card's padding or button size.
  const ImVec2 save_button{card.Max.x - 20.0f - 46.0f, card.Max.y - 16.0f - 13.0f};
  driver.click(save_button, ui);
  EXPECT_EQ(answers, std::vector<PromptAnswer>{PromptAnswer::Save});
  EXPECT_FALSE(app->pending_command);

  app->pending_command = FileCommand{FileCommandKind::OpenFolderDialog, {}};
  // The prompt must be on screen for a frame before Escape, or the key would have no prompt to
  // dismiss.
  driver.frame(ui);
  driver.press_key(GLFW_KEY_ESCAPE, ui);  // dropped, nothing run
  EXPECT_FALSE(app->pending_command);
  // The count stays at the one earlier answer: Escape drops the command without calling the answer
  // hook, and the board stays dirty.
  EXPECT_EQ(answers.size(), 1u);
  EXPECT_TRUE(app->dirty);
}

TEST_F(FrameTest, KeysReachTheShortcutsAndTheStartPageOpensAFolder) {
  driver.frames(2, ui);
  driver.press_key(GLFW_KEY_F1, ui);
  EXPECT_TRUE(app->help_open);
  driver.press_key(GLFW_KEY_F1, ui);
  EXPECT_FALSE(app->help_open);
  driver.set_modifiers(true, false, false);
  driver.press_key(GLFW_KEY_O, ui);
  // Released before the clicks below, which would otherwise arrive with the modifier held.
  driver.set_modifiers(false, false, false);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].kind, FileCommandKind::OpenFolderDialog);

  // The start page's button, centred in the pane under its two lines.
  const float pane_x = (kLeftPanelWidth + kCentralMargin + 1440.0f - kCentralMargin) * 0.5f;
  const float pane_y =
      (kTopBarHeight + kCentralMargin + kPaneTitleHeight + 900 - kCentralMargin) * 0.5f;
  // The button's exact height under the text is not computed. Clicks move down in 2-point steps,
  // 26 at most, and stop as soon as a second command arrives.
  for (float dy = -10.0f; dy <= 40.0f && commands.size() == 1; dy += 2.0f) {
    driver.click({pane_x, pane_y + dy}, ui);
  }
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[1].kind, FileCommandKind::OpenFolderDialog);
}

}  // namespace
}  // namespace kv::ui
