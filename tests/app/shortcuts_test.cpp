// The keyboard shortcuts: which rows act (modifiers, text focus, open windows, parked
// commands) and what the actions with their own rules do.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "app/shortcuts.h"
#include "app_test_support.h"
#include "frame_test_support.h"

namespace kv {
namespace {

using test::AppTest;
using test::keys;
using A = ShortcutAction;

// Numbers start at 1 while the index starts at 0. Comparing the two conditions checks both
// directions: the first five rows have the Always gate and none of the other 22 does.
TEST(ShortcutTable, RowsAreNumberedInOrder) {
  const auto table = shortcut_table();
  ASSERT_EQ(table.size(), 27u);
  for (std::size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(table[i].number, i + 1);
    EXPECT_EQ(table[i].gate == RowGate::Always, i < 5) << "row " << i + 1;
  }
}

TEST(ShortcutTable, WhichRowsAct) {
  struct Case {
    const char* name;
    FrameInput input;
    ShortcutFacts facts;
    std::vector<A> acted;
  };
  ShortcutFacts none;
  ShortcutFacts parked;
  parked.command_parked = true;
  parked.other_window_open = true;  // the prompt is up
  ShortcutFacts board;
  board.board_loaded = true;
  ShortcutFacts refs;
  refs.has_reference_layers = true;
  ShortcutFacts help;
  help.help_open = true;
  // Copied from board, so the tables are open with a board loaded; D needs the board to act.
  ShortcutFacts tables = board;
  tables.tables_open = true;
  ShortcutFacts about;
  about.other_window_open = true;
  FrameInput b_held;
  // B is marked as held, not as pressed. The flash row reads the state of the key over time,
  // whereas the other cases use single key presses.
  b_held.held.set(static_cast<std::size_t>(Key::B));

  // The flags after the key list are Ctrl, Shift and text focus, in that order. An empty list of
  // actions means that nothing may act. Several keys in one frame can each give an action, but
  // Delete and Backspace share one row and give a single Delete.
  const Case cases[] = {
      {"Ctrl+Shift+O opens the project dialog only",
       keys({Key::O}, true, true),
       none,
       {A::OpenProjectDialog}},
      {"Ctrl+O", keys({Key::O}, true), none, {A::OpenFolderDialog}},
      {"Ctrl+O while a command is parked", keys({Key::O}, true), parked, {}},
      {"Ctrl+Shift+S", keys({Key::S}, true, true), none, {A::SaveAs}},
      {"Ctrl+S while parked", keys({Key::S}, true), parked, {}},
      {"Ctrl+E while parked", keys({Key::E}, true), parked, {A::Export}},
      {"Ctrl+S in a text field", keys({Key::S}, true, false, true), none, {A::Save}},
      {"Ctrl+Z in a text field edits the text", keys({Key::Z}, true, false, true), none, {}},
      {"Ctrl+A in a text field", keys({Key::A}, true, false, true), none, {}},
      {"Ctrl+Z", keys({Key::Z}, true), none, {A::Undo}},
      {"Ctrl+Y", keys({Key::Y}, true), none, {A::Redo}},
      {"Ctrl+D duplicates, no tables", keys({Key::D}, true), board, {A::Duplicate}},
      {"Ctrl+D in a text field", keys({Key::D}, true, false, true), board, {}},
      {"W in a text field", keys({Key::W}, false, false, true), none, {}},
      {"W and Z together", keys({Key::W, Key::Z}), none, {A::ToolSelect, A::ToolZoomBox}},
      {"Ctrl+W and Ctrl+M still switch",
       keys({Key::W, Key::M}, true),
       none,
       {A::ToolSelect, A::ToolMeasure}},
      {"F, V, X, R with Ctrl", keys({Key::F, Key::V, Key::X, Key::R}, true), none, {}},
      {"F, V, E, O, X, R",
       keys({Key::F, Key::V, Key::E, Key::O, Key::X, Key::R}),
       none,
       {A::Fit, A::ToolVertexEdit, A::ToolBooleanEdit, A::ToggleOutlineOnly, A::ToggleMirror,
        A::Rotate}},
      {"D without a board", keys({Key::D}), none, {}},
      {"D with a board", keys({Key::D}), board, {A::ToggleTables}},
      {"D closes its own window", keys({Key::D}), tables, {A::ToggleTables}},
      {"W with the tables open", keys({Key::W}), tables, {}},
      {"F1 closes help", keys({Key::F1}), help, {A::ToggleHelp}},
      {"F1 with about open", keys({Key::F1}), about, {}},
      {"Esc with the prompt up", keys({Key::Escape}), parked, {}},
      {"Esc with help open", keys({Key::Escape}), help, {}},
      {"F5, Enter, Tab",
       keys({Key::F5, Key::Enter, Key::Tab}),
       none,
       {A::Regenerate, A::Confirm, A::SwitchSide}},
      {"keypad Enter", keys({Key::KeypadEnter}), none, {A::Confirm}},
      {"Delete and Backspace", keys({Key::Delete, Key::Backspace}), none, {A::Delete}},
      {"an arrow", keys({Key::Down}), none, {A::Nudge}},
      {"B held with reference layers", b_held, refs, {A::Flash}},
      {"every frame with reference layers", FrameInput{}, refs, {A::Flash}},
      {"B without reference layers", b_held, none, {}},
  };
  for (const Case& c : cases) {
    // Whole lists are compared, so an extra action or a different order fails as well as a missing
    // one.
    EXPECT_EQ(shortcut_actions(c.input, c.facts), c.acted) << c.name;
  }
}

TEST(ShortcutTable, NudgeStepsAndDirections) {
  struct Case {
    std::initializer_list<Key> pressed;
    bool ctrl, shift;
    double step;
    // A sign for each axis, x then y, with up positive. Opposite arrows cancel: Left, Right and Up
    // together leave {0, 1}.
    std::array<int, 2> direction;
  };
  const Case cases[] = {
      {{Key::Right}, true, true, 0.1, {1, 0}},  // Shift wins over Ctrl
      {{Key::Right}, true, false, 0.001, {1, 0}},
      {{Key::Up}, false, false, 0.01, {0, 1}},
      {{Key::Left, Key::Down}, false, true, 0.1, {-1, -1}},
      {{Key::Left, Key::Right, Key::Up}, false, false, 0.01, {0, 1}},
  };
  for (const Case& c : cases) {
    // Step and direction are computed separately from the same input; the distance moved is their
    // product, so Shift with Left and Down means -0.1 mm on both axes.
    const FrameInput in = keys(c.pressed, c.ctrl, c.shift);
    EXPECT_DOUBLE_EQ(nudge_step_mm(in.modifiers), c.step);
    EXPECT_EQ(nudge_direction(in), c.direction);
  }
}

class ShortcutTest : public AppTest {
 protected:
  // Reads log.locked at each press, so a test can lock the shortcuts halfway through.
  void press(FrameInput in) { apply_shortcuts(*app, in, log.locked, hooks, &runner); }
  // Puts openings straight into the computed list without a board or a recompute, which is enough
  // for commands that only read their pad ids.
  void with_top_apertures(std::initializer_list<std::uint32_t> ids) {
    for (std::uint32_t id : ids) {
      StencilAperture a;
      a.pad = test::make_pad(id, id, 0);
      app->top_apertures.push_back(a);
    }
  }
  // Treat the returned reference as good only until the next layer is added, since push_back may
  // move the elements.
  ReferenceLayer& add_reference(std::uint64_t id) {
    ReferenceLayer r;
    r.id = id;
    app->reference_layers.push_back(r);
    return app->reference_layers.back();
  }

  // Has to stay above hooks: members are initialised in the order of their declaration, and hooks
  // is built from log.
  test::HookLog log;
  FrameHooks hooks = log.hooks();
  test::RecordingRunner runner;
};

TEST_F(ShortcutTest, FileCommandsRunOrParkWhileTheWorkIsDirty) {
  press(keys({Key::O}, true));
  EXPECT_EQ(log.calls, std::vector<std::string>{"run 1 "});
  install(Board{});
  // With unsaved work the command is stored in pending_command instead of running. The log
  // therefore still holds only the one call made while the work was clean.
  app->dirty = true;
  press(keys({Key::O}, true, true));
  EXPECT_EQ(app->pending_command, (FileCommand{FileCommandKind::OpenProjectDialog, {}}));
  press(keys({Key::O}, true));  // a command is parked: nothing
  EXPECT_EQ(app->pending_command->kind, FileCommandKind::OpenProjectDialog);
  EXPECT_EQ(log.calls.size(), 1u);
}

TEST_F(ShortcutTest, NudgeMovesTheSelectionOrAReferenceLayerInDragMode) {
  press(keys({Key::Right}));  // nothing selected
  app->selection = {1};
  app->show_apertures = false;
  press(keys({Key::Right}));  // openings hidden
  EXPECT_TRUE(log.calls.empty());
  app->show_apertures = true;
  press(keys({Key::Right}, true, true));
  // Opposite arrows give the direction {0, 0}, and no translate call is made. That is why the log
  // below has two entries for these three presses.
  press(keys({Key::Left, Key::Right}));
  press(keys({Key::Down}, true));
  EXPECT_EQ(log.calls, (std::vector<std::string>{"translate 0.1 0", "translate 0 -0.001"}));

  log.calls.clear();
  add_reference(7);
  add_reference(9).drag_mode = true;
  // active_reference is an index into reference_layers, not an id: 1 means the layer with id 9,
  // the one the hook is given.
  app->active_reference = 1;
  // Opening 1 is still selected and shown, but the active layer in drag mode takes the nudge: its
  // offset moves and no translate call appears. Shift makes the step 0.1.
  press(keys({Key::Up}, false, true));
  EXPECT_EQ(log.calls, std::vector<std::string>{"recompare 9"});
  EXPECT_DOUBLE_EQ(app->reference_layers[1].offset.y, 0.1);
  EXPECT_DOUBLE_EQ(app->reference_layers[0].offset.y, 0.0);
  EXPECT_EQ(app->active_reference, 1u);
}

TEST_F(ShortcutTest, EscapeEndsTheGestureThenTheToolThenTheSelection) {
  ReferenceLayer& ref = add_reference(3);
  ref.two_point_mode = true;
  ref.drag_mode = true;
  ref.drag_delta = {1, 2};
  ref.current_finding = 4;
  app->canvas_tool = CanvasTool::VertexEdit;
  app->selection = {1, 2};
  app->drill_highlight = DrillHighlight{300, 0};
  log.gesture = true;
  // Given a value beforehand so that its reset by Escape can be seen.
  app->scene_2d_fingerprint = 5;

  // The first press ends what is in progress: the layer's two-point and drag modes, its current
  // finding, the drill highlight and the gestures behind the hooks. The tool and the selection
  // have to survive it.
  press(keys({Key::Escape}));
  EXPECT_EQ(app->canvas_tool, CanvasTool::VertexEdit);
  EXPECT_EQ(app->selection.size(), 2u);
  EXPECT_FALSE(app->drill_highlight);
  EXPECT_FALSE(app->scene_2d_fingerprint);
  EXPECT_FALSE(ref.two_point_mode || ref.drag_mode || ref.current_finding);
  EXPECT_EQ(ref.drag_delta, (std::array<float, 2>{0, 0}));
  EXPECT_EQ(log.calls, (std::vector<std::string>{"discard_vertex_edit", "reset_boolean_drag",
                                                 "clear_measurement"}));

  // With the gesture gone, the same key now falls back to the Select tool and still leaves the
  // selection alone; only the third press empties it.
  press(keys({Key::Escape}));
  EXPECT_EQ(app->canvas_tool, CanvasTool::Select);
  EXPECT_EQ(app->selection.size(), 2u);
  press(keys({Key::Escape}));
  EXPECT_TRUE(app->selection.empty());
}

TEST_F(ShortcutTest, ViewTurnsSideSwitchAndSelectAll) {
  // Quarter turns wrap at four, so four presses return to 0. Shift+R turns the other way, and from
  // 0 it wraps to 3 rather than going negative.
  for (int i = 0; i < 4; ++i) press(keys({Key::R}));
  EXPECT_EQ(app->canvas_view.quarter_turns, 0);
  press(keys({Key::R}, false, true));
  EXPECT_EQ(app->canvas_view.quarter_turns, 3);

  app->show_top = app->show_bottom = true;
  app->current_side = 2;
  press(keys({Key::Tab}));  // both sides shown: the top side only
  EXPECT_EQ(app->current_side, 0);
  EXPECT_TRUE(app->show_top && !app->show_bottom);
  press(keys({Key::Tab}));
  EXPECT_EQ(app->current_side, 1);

  with_top_apertures({4, 8});
  StencilAperture bottom;
  bottom.pad = test::make_pad(11, 0, 0);
  app->bottom_apertures.push_back(bottom);
  // The side is 1 after the second Tab, so only the bottom opening is taken. The next Ctrl+A
  // replaces this selection instead of adding to it, so 11 is gone from the result.
  press(keys({Key::A}, true));
  EXPECT_EQ(app->selection, (std::set<std::uint32_t>{11}));
  app->current_side = 2;  // both: the top side's
  press(keys({Key::A}, true));
  EXPECT_EQ(app->selection, (std::set<std::uint32_t>{4, 8}));

  log.locked = true;  // the forced-update dialog: no shortcut acts
  press(keys({Key::R, Key::F1}));
  EXPECT_EQ(app->canvas_view.quarter_turns, 3);
  EXPECT_FALSE(app->help_open);
}

TEST_F(ShortcutTest, HoldingBHidesEveryReferenceLayerAndFlashingOnesBlink) {
  add_reference(1).flashing = true;
  add_reference(2);
  FrameInput in;
  in.time = 0.1;  // even phase
  press(in);
  EXPECT_FALSE(app->reference_layers[0].flash_hidden);
  EXPECT_EQ(ui->repaints.back(), std::chrono::milliseconds(120));
  in.time = 0.5;  // odd phase: the flashing layer hides
  // Set so that the reset is visible: a layer that changes between shown and hidden has to clear
  // the fingerprint.
  app->scene_2d_fingerprint = 1;
  press(in);
  EXPECT_TRUE(app->reference_layers[0].flash_hidden);
  EXPECT_FALSE(app->reference_layers[1].flash_hidden);
  EXPECT_FALSE(app->scene_2d_fingerprint);

  // Remembered before B goes down, because the check is that holding the key requests no further
  // repaint.
  const std::size_t repaints = ui->repaints.size();
  in.held.set(static_cast<std::size_t>(Key::B));
  press(in);
  EXPECT_TRUE(app->reference_layers[0].flash_hidden && app->reference_layers[1].flash_hidden);
  EXPECT_EQ(ui->repaints.size(), repaints);  // no blinking while B is down
  in.held.reset();
  // This time falls in a phase that shows the flashing layer. At 0.5 the blinking would keep layer
  // 0 hidden, and the effect of releasing B could not be told apart on it.
  in.time = 0.9;
  press(in);  // released: shown again at once
  EXPECT_FALSE(app->reference_layers[0].flash_hidden || app->reference_layers[1].flash_hidden);
}

}  // namespace
}  // namespace kv
