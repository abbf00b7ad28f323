// The frame's own steps: statistics, the maximised state, the close request and the resize
// edges of the frameless window.
#include <gtest/gtest.h>

#include "app/close_request.h"
#include "app/frame_hooks.h"
#include "app/frame_statistics.h"
#include "app/frame_steps.h"
#include "app/resize_zones.h"
#include "app_test_support.h"
#include "frame_test_support.h"
#include "store/ui_prefs.h"

namespace kv {
namespace {

using test::AppTest;
using test::RecordingRunner;

// Each average becomes 0.2 times the new value plus 0.8 times the old one. Times go in as seconds
// and are kept in milliseconds: 0.1 s of CPU time on an average of 0 gives 20, and a 100 ms frame
// on 16.6 gives 20 + 13.28 = 33.28.
TEST_F(AppTest, FrameAveragesMoveAFifthAndSkipPauses) {
  app->last_frame_instant = 10.0;
  app->frame_time_ms = 16.6f;
  app->cpu_time_ms = 0.0f;
  update_frame_statistics(*app, 10.1, 0.1f);  // a first 100 ms frame
  EXPECT_FLOAT_EQ(app->cpu_time_ms, 20.0f);
  EXPECT_FLOAT_EQ(app->frame_time_ms, 100.0f * 0.2f + 16.6f * 0.8f);
  EXPECT_DOUBLE_EQ(app->last_frame_instant, 10.1);

  const float before = app->frame_time_ms;
  update_frame_statistics(*app, 11.6, std::nullopt);  // 1.5 s later: not averaged
  EXPECT_FLOAT_EQ(app->frame_time_ms, before);
  EXPECT_FLOAT_EQ(app->cpu_time_ms, 20.0f);  // no CPU time reported: unchanged
  // The instant moves on although the pause was left out; otherwise the next frame would be
  // measured from before the pause and be skipped as well.
  EXPECT_DOUBLE_EQ(app->last_frame_instant, 11.6);

  update_frame_statistics(*app, 11.0, std::nullopt);  // a clock going back counts as 0 ms
  // From 11.6 back to 11.0 would be -600 ms. Taken as 0, it leaves 0.8 of the old average, 33.28
  // to about 26.62, rather than pulling it below zero.
  EXPECT_FLOAT_EQ(app->frame_time_ms, before * 0.8f);
}

// Saving the window state must change one field of the stored preferences and leave the others as
// they are on disk, even where this app holds different values.
TEST_F(AppTest, MaximisedStateIsSavedFromTheFourthFrameWhenItChanges) {
  // Another window of the program hid the left panel and showed the frame rate meanwhile.
  UiPrefs other;
  other.show_left = false;
  other.show_fps = true;
  ASSERT_TRUE(save_ui_prefs(other));
  app->show_left_panel = true;
  app->show_fps = false;
  // The state already differs from the stored one here, yet the first three calls neither report a
  // change nor write the file.
  for (int frame = 1; frame <= 3; ++frame) {
    EXPECT_FALSE(track_maximised_state(*app, true)) << frame;
  }
  EXPECT_FALSE(load_ui_prefs().value.window_maximized);
  EXPECT_FALSE(track_maximised_state(*app, std::nullopt));  // not known yet
  EXPECT_TRUE(track_maximised_state(*app, true));
  EXPECT_TRUE(app->window_maximized);
  const UiPrefs saved = load_ui_prefs().value;
  EXPECT_TRUE(saved.window_maximized);
  EXPECT_FALSE(saved.show_left) << "the other window's switches are kept";
  EXPECT_TRUE(saved.show_fps);
  // With the file deleted, any write would bring it back, so its absence after the next call
  // proves that nothing was saved.
  std::filesystem::remove(ui_prefs_path());
  EXPECT_FALSE(track_maximised_state(*app, true));  // equal to the stored state: nothing
  EXPECT_FALSE(std::filesystem::exists(ui_prefs_path()));
  EXPECT_TRUE(track_maximised_state(*app, false));  // restored: written again
  EXPECT_FALSE(load_ui_prefs().value.window_maximized);
}

// A close is held back when a board is loaded, the work is dirty and Exit has not already run.
// Taking away any one of the three lets the window hide and close.
TEST_F(AppTest, CloseRequestParksExitWhileTheLoadedWorkIsDirty) {
  struct Case {
    const char* name;
    bool board;
    bool dirty;
    bool exiting;
    CloseOutcome outcome;
    std::vector<std::string> commands;
  };
  const Case cases[] = {
      {"clean board", true, false, false, CloseOutcome::Proceed, {"hide"}},
      {"dirty without a board", false, true, false, CloseOutcome::Proceed, {"hide"}},
      {"dirty board", true, true, false, CloseOutcome::Parked, {"cancel_close"}},
      {"Exit already ran", true, true, true, CloseOutcome::Proceed, {"hide"}},
  };
  for (const Case& c : cases) {
    // A new app for each row, so that flags and parked commands of the row before cannot decide
    // this one.
    make_app();
    if (c.board) install(Board{});
    app->dirty = c.dirty;
    app->exiting = c.exiting;
    // Parked beforehand to show both results: a held close replaces it with Exit, a close let
    // through leaves it alone.
    app->pending_command = FileCommand{FileCommandKind::OpenPath, "/x"};
    RecordingRunner runner;
    EXPECT_EQ(handle_close_request(*app, true, runner), c.outcome) << c.name;
    EXPECT_EQ(runner.commands, c.commands) << c.name;
    if (c.outcome == CloseOutcome::Parked) {
      EXPECT_EQ(app->pending_command, (FileCommand{FileCommandKind::Exit, {}})) << c.name;
    } else {
      EXPECT_EQ(app->pending_command->kind, FileCommandKind::OpenPath) << c.name;
    }
    RecordingRunner idle;  // no request
    // Runs on the app as the row left it: even with dirty work, a frame without a close request
    // yields None and sends the window nothing.
    EXPECT_EQ(handle_close_request(*app, false, idle), CloseOutcome::None);
    EXPECT_TRUE(idle.commands.empty());
  }
}

// The lock stops keys and drops but not the close request, so one frame carries all three and
// shows that they are judged separately.
TEST_F(AppTest, UnderTheUpdateDialogKeysAndDropsWaitButADirtyCloseStillAsks) {
  test::HookLog log;
  log.locked = true;
  const FrameHooks hooks = log.hooks();
  install(Board{});
  app->dirty = true;
  FrameInput in = test::keys({Key::F1});
  in.dropped_paths = {work.path()};
  WindowFacts facts;
  facts.close_requested = true;
  RecordingRunner runner;
  const FrameStart start = begin_frame(*app, in, facts, hooks, runner);
  EXPECT_TRUE(start.locked);
  // F1 was pressed in this frame, so a closed help window means the key was not acted on.
  EXPECT_FALSE(app->help_open);
  EXPECT_TRUE(log.calls.empty());
  EXPECT_EQ(start.close, CloseOutcome::Parked);
  // The parked command is Exit and not an OpenPath, so the dropped folder left no trace.
  EXPECT_EQ(app->pending_command, (FileCommand{FileCommandKind::Exit, {}}));
}

TEST_F(AppTest, ThePromptsAnswersThroughTheFrameHooks) {
  // These are the program's own hooks, not the recording ones, so the answers really run, save or
  // drop the command.
  const FrameHooks hooks = available_frame_hooks();
  install(Board{});
  app->dirty = true;
  struct Case {
    FileCommand command;
    PromptAnswer answer;
    bool still_parked;
    std::vector<std::string> commands;
    bool dirty_after;
  };
  const FileCommand exit{FileCommandKind::Exit, {}};
  const FileCommand missing{FileCommandKind::OpenPath, work.path() / "gone"};
  // The order matters: dirty is set once before the loop and not restored. The first three rows
  // leave it true for their successor, and the discarded Exit, which clears it, has to come last.
  const Case cases[] = {
      {missing, PromptAnswer::Cancel, false, {}, true},
      {missing, PromptAnswer::Save, true, {}, true},  // the save dialog was cancelled: it stays up
      {missing, PromptAnswer::Discard, false, {}, true},  // a missing path replaced nothing
      {exit, PromptAnswer::Discard, false, {"hide", "close"}, false},  // leaving drops the work
  };
  for (const Case& c : cases) {
    app->pending_command = c.command;
    RecordingRunner runner;
    hooks.answer_unsaved_prompt(*app, c.answer, &runner);
    EXPECT_EQ(app->pending_command.has_value(), c.still_parked);
    EXPECT_EQ(runner.commands, c.commands);
    EXPECT_EQ(app->dirty, c.dirty_after);
  }
  EXPECT_TRUE(app->exiting);
  RecordingRunner closing;  // the close that follows Exit is let through
  // Proceeds on two counts: the Exit above set exiting and also cleared dirty. Without this the
  // close sent by Exit would ask again.
  EXPECT_EQ(handle_close_request(*app, true, closing), CloseOutcome::Proceed);
}

// Corners are tested before edges. A point up to 8 from both sides is a corner, otherwise one up
// to 3.5 from a side is an edge. In the 1440 by 900 window, (2, 895) is 2 from the left and 5 from
// the bottom, so SouthWest; (8.5, 3) has just left the corner and is North.
TEST(ResizeZones, CornersAreWiderThanEdges) {
  struct Case {
    float x, y;
    std::optional<ResizeDirection> direction;
    CursorShape cursor = CursorShape::Default;
  };
  using D = ResizeDirection;
  using S = CursorShape;
  const Case cases[] = {
      {5, 100, std::nullopt},  // outside the 3.5 edge, above the bottom corner
      {5, 5, D::NorthWest, S::ResizeNwSe},
      {8, 8, D::NorthWest, S::ResizeNwSe},  // the corner square includes its border
      {8.5f, 3, D::North, S::ResizeVertical},
      {3.5f, 100, D::West, S::ResizeHorizontal},
      {3.6f, 100, std::nullopt},
      {2, 895, D::SouthWest, S::ResizeNeSw},
      {1437, 4, D::NorthEast, S::ResizeNeSw},
      {1439, 899, D::SouthEast, S::ResizeNwSe},
      {1437, 450, D::East, S::ResizeHorizontal},
      {720, 0, D::North, S::ResizeVertical},
      {720, 897, D::South, S::ResizeVertical},
      {720, 450, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto zone = resize_zone({0, 0}, {1440, 900}, {c.x, c.y});
    if (!c.direction) {
      EXPECT_FALSE(zone) << c.x << "," << c.y;
      // Needed because the checks below read the zone, which is empty for these rows.
      continue;
    }
    // ASSERT rather than EXPECT: it leaves the test before an empty zone is read.
    ASSERT_TRUE(zone) << c.x << "," << c.y;
    EXPECT_EQ(zone->direction, *c.direction) << c.x << "," << c.y;
    EXPECT_EQ(zone->cursor, c.cursor) << c.x << "," << c.y;
  }
}

TEST(ResizeZones, APressStartsAResizeOnlyWhenNothingHoldsThePointer) {
  FrameInput in;
  in.window_size = {1440, 900};
  // One unit from the right side and halfway down, so inside the East strip and far from both
  // corners.
  in.pointer.position = std::array<float, 2>{1439.0f, 450.0f};
  RecordingRunner hover;
  EXPECT_FALSE(resize_edges(in, false, false, hover));
  // Hovering sets the cursor but starts nothing; a resize also needs the button pressed in this
  // frame.
  EXPECT_EQ(hover.cursors, std::vector<CursorShape>{CursorShape::ResizeHorizontal});

  in.pointer.pressed[0] = true;
  FrameStart start;
  RecordingRunner press;
  // The direction is kept in the frame's start state and not acted on yet, because whether a
  // widget takes the press is known only later in the frame.
  start.resize_press = resize_edges(in, false, false, press);
  EXPECT_EQ(start.resize_press, ResizeDirection::East);
  finish_resize_press(start, true, press);  // a widget of this frame took the press
  EXPECT_TRUE(press.commands.empty());
  finish_resize_press(start, false, press);
  // The number is the integer value of East, as the recording runner writes it.
  EXPECT_EQ(press.commands, std::vector<std::string>{"resize 2"});

  RecordingRunner held;  // a slider dragged into the strip
  // The button is still pressed over the strip in these cases, so it is the held pointer or the
  // maximised window that prevents the resize. The cursor is left alone too.
  EXPECT_FALSE(resize_edges(in, true, false, held));
  RecordingRunner maximised;
  EXPECT_FALSE(resize_edges(in, false, true, maximised));
  in.pointer.position.reset();
  RecordingRunner outside;
  EXPECT_FALSE(resize_edges(in, false, false, outside));
  EXPECT_TRUE(held.cursors.empty() && maximised.cursors.empty() && outside.cursors.empty());
}

}  // namespace
}  // namespace kv
