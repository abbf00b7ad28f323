// The unsaved-changes prompt: Escape, cancel, continue without saving (the work stays dirty
// until something replaces it), save and continue (the command runs only once the file is
// written), and the prompt's step of the frame.
#include <gtest/gtest.h>

#include "app/file_commands.h"
#include "app/unsaved_prompt.h"
#include "app_test_support.h"
#include "core/board/board.h"

namespace kv {
namespace {

using test::AppTest;
using test::make_pads;

class UnsavedPromptTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    Board board;
    board.source_path = work.path() / "old";
    board.top_pads = make_pads(3);
    install(std::move(board));
    old_board = app->board;
    app->dirty = true;
  }
  void park(FileCommand c) {
    run_or_park_file_command(*app, std::move(c), &runner);
    ASSERT_TRUE(app->pending_command);
  }
  std::shared_ptr<const Board> old_board;
  test::FakeWindowRunner runner;
};

TEST_F(UnsavedPromptTest, EscapeAndCancelDropTheCommandAndKeepTheWork) {
  park(FileCommand{FileCommandKind::Exit, {}});
  EXPECT_TRUE(unsaved_prompt_for_exit(*app));
  dismiss_unsaved_prompt(*app);
  EXPECT_FALSE(unsaved_prompt_open(*app));

  park(FileCommand{FileCommandKind::OpenFolderDialog, {}});
  EXPECT_FALSE(unsaved_prompt_for_exit(*app));
  answer_unsaved_prompt(*app, UnsavedAnswer::Cancel, &runner);
  EXPECT_FALSE(app->pending_command);
  EXPECT_TRUE(app->dirty);
  EXPECT_EQ(app->board, old_board);
  EXPECT_FALSE(app->exiting);
  EXPECT_TRUE(ui->dialogs.empty());
  EXPECT_TRUE(runner.calls.empty());
}

TEST_F(UnsavedPromptTest, ContinuingWithoutSavingKeepsTheWorkDirtyUntilItIsReplaced) {
  struct Case {
    const char* what;
    FileCommand command;
  };
  const Case cases[] = {
      {"cancelled dialog", {FileCommandKind::OpenFolderDialog, {}}},
      {"missing path", {FileCommandKind::OpenPath, work.path() / "gone"}},
      {"missing recent entry", {FileCommandKind::OpenRecent, work.path() / "gone"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    park(c.command);
    answer_unsaved_prompt(*app, UnsavedAnswer::Discard, &runner);
    EXPECT_FALSE(app->pending_command);
    EXPECT_TRUE(app->dirty);
    EXPECT_EQ(app->board, old_board);
  }

  // A load that fails keeps the old board, and its changes stay unsaved.
  park(FileCommand{FileCommandKind::OpenPath, work.write("notes.txt", "no board here")});
  answer_unsaved_prompt(*app, UnsavedAnswer::Discard, &runner);
  ASSERT_TRUE(app->load_job);
  EXPECT_TRUE(app->dirty);  // not yet replaced
  ASSERT_TRUE(poll_until_done([&] { return !app->load_job; }));
  EXPECT_EQ(app->board, old_board);
  EXPECT_TRUE(app->dirty);
  ASSERT_TRUE(app->load_message);

  // A load that succeeds replaces the work.
  work.write("new/t.gtp", test::paste_gerber(2));
  park(FileCommand{FileCommandKind::OpenPath, work.path() / "new"});
  answer_unsaved_prompt(*app, UnsavedAnswer::Discard, &runner);
  ASSERT_TRUE(poll_until_done([&] { return !app->load_job; }));
  EXPECT_NE(app->board, old_board);
  EXPECT_FALSE(app->dirty);

  // Leaving without saving writes nothing and closes the window.
  app->dirty = true;
  park(FileCommand{FileCommandKind::Exit, {}});
  answer_unsaved_prompt(*app, UnsavedAnswer::Discard, &runner);
  EXPECT_TRUE(app->exiting);
  EXPECT_FALSE(app->dirty);
  EXPECT_EQ(runner.calls, (std::vector<std::string>{"hide", "close"}));
  ASSERT_EQ(ui->dialogs.size(), 1u);  // the cancelled folder dialog; no save dialog
  EXPECT_EQ(ui->dialogs[0].kind, "folder");
}

TEST_F(UnsavedPromptTest, SavingFirstRunsTheCommandOnlyOnceTheFileIsWritten) {
  park(FileCommand{FileCommandKind::Exit, {}});
  // No project file yet: the save dialog; cancelled, the prompt stays with its command.
  ui->file_answers = {std::nullopt};
  answer_unsaved_prompt(*app, UnsavedAnswer::Save, &runner);
  EXPECT_EQ(app->pending_command, (FileCommand{FileCommandKind::Exit, {}}));
  EXPECT_FALSE(app->exiting);
  EXPECT_TRUE(app->dirty);
  // A write that fails keeps it too.
  ui->file_answers = {work.path() / "missing" / "a.ovproj"};
  answer_unsaved_prompt(*app, UnsavedAnswer::Save, &runner);
  EXPECT_TRUE(app->pending_command);
  EXPECT_FALSE(app->exiting);
  // Asked again, the dialog comes again; written, the command runs.
  ui->file_answers = {work.path() / "a.ovproj"};
  answer_unsaved_prompt(*app, UnsavedAnswer::Save, &runner);
  EXPECT_EQ(ui->dialogs.size(), 3u);
  EXPECT_FALSE(app->pending_command);
  EXPECT_FALSE(app->dirty);
  EXPECT_TRUE(app->exiting);
  EXPECT_TRUE(std::filesystem::exists(work.path() / "a.ovproj"));
  EXPECT_EQ(runner.calls, (std::vector<std::string>{"hide", "close"}));
}

TEST_F(UnsavedPromptTest, ThePromptStepOfTheFrame) {
  int shown = 0;
  std::optional<bool> shown_for_exit;
  std::optional<UnsavedAnswer> click;
  auto show = [&](bool exit) {
    ++shown;
    shown_for_exit = exit;
    return click;
  };
  host_unsaved_prompt(*app, false, show, &runner);
  EXPECT_EQ(shown, 0);  // nothing parked

  park(FileCommand{FileCommandKind::OpenFolderDialog, {}});
  host_unsaved_prompt(*app, false, show, &runner);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(shown_for_exit, false);
  EXPECT_TRUE(app->pending_command);  // no click: shown again next frame

  // A command parked while the prompt is up replaces the one it shows.
  park(FileCommand{FileCommandKind::Exit, {}});
  click = UnsavedAnswer::Discard;
  host_unsaved_prompt(*app, false, show, &runner);
  EXPECT_EQ(shown_for_exit, true);
  EXPECT_TRUE(app->exiting);
  EXPECT_TRUE(ui->dialogs.empty());

  // Escape drops the command without showing the prompt.
  app->dirty = true;
  park(FileCommand{FileCommandKind::OpenFolderDialog, {}});
  host_unsaved_prompt(*app, true, show, &runner);
  EXPECT_EQ(shown, 2);
  EXPECT_FALSE(app->pending_command);
  EXPECT_TRUE(app->dirty);
  EXPECT_TRUE(ui->dialogs.empty());
}

}  // namespace
}  // namespace kv
