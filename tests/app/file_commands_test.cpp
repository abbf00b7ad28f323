// File commands: the dialogs, proposed project names, missing paths and recent entries,
// saving and saving as, leaving the program, and parking a command while the work is dirty.
#include <gtest/gtest.h>

#include <fstream>

#include "app/file_commands.h"
#include "app/file_open.h"
#include "app_test_support.h"
#include "store/project.h"
#include "store/recent_folders.h"

namespace kv {
namespace {

using test::AppTest;
using test::make_pads;

TEST(FileDialogs, TitlesAndFilters) {
  EXPECT_EQ(folder_dialog(), (FileDialog{"选择 Gerber 文件夹", {}, std::nullopt, {}}));
  EXPECT_EQ(zip_dialog(),
            (FileDialog{"选择 Gerber ZIP 压缩包", {{"ZIP 压缩包", {"zip"}}}, std::nullopt, {}}));
  // Opening accepts the extension kvcm besides ovproj, while the save dialogs offer ovproj alone.
  EXPECT_EQ(open_project_dialog(), (FileDialog{"打开 Orvanta 工程 (.ovproj)",
                                               {{"Orvanta 工程", {"ovproj", "kvcm"}}},
                                               std::nullopt,
                                               {}}));
}

class FileCommandTest : public AppTest {
 protected:
  // A loaded board with pads, read from `source`.
  void load(std::filesystem::path source) {
    Board board;
    board.source_path = std::move(source);
    board.top_pads = make_pads(3);
    install(std::move(board));
  }
};

TEST_F(FileCommandTest, ProposedProjectNames) {
  // Without a board there is no source to take a name from, so the fixed name is used.
  EXPECT_EQ(proposed_project_name(*app), "project.ovproj");  // nothing loaded
  struct Case {
    std::filesystem::path source;
    std::optional<std::filesystem::path> project;
    std::string name;
  };
  // The name comes from the project file if there is one, otherwise from the last part of the
  // source path without its extension. A folder name is cut at its last dot like a file name, so
  // rev1.2 becomes rev1. A path that yields no usable name falls back to project.
  const Case cases[] = {
      {"/boards/board_v2.zip", std::nullopt, "board_v2.ovproj"},
      {"/boards/rev1.2", std::nullopt, "rev1.ovproj"},  // from the last dot on is dropped
      {"/boards/rev3/", std::nullopt, "rev3.ovproj"},
      {"/boards/x.zip", "/jobs/a.b.ovproj", "a.b.ovproj"},  // the project file comes first
      {"/", std::nullopt, "project.ovproj"},
      {"/boards/\xff\xfe", std::nullopt, "project.ovproj"},  // not UTF-8
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source.string());
    load(c.source);
    // Set for each case, including to nullopt, so that a project path from one case does not
    // decide the name in the next.
    app->project_path = c.project;
    EXPECT_EQ(proposed_project_name(*app), c.name);
  }
}

TEST_F(FileCommandTest, AMissingPathChangesNothing) {
  load("/boards/a");
  // The dirty mark and the project path are set so that a load which got as far as replacing or
  // resetting the work would show up below.
  app->dirty = true;
  app->project_path = "/jobs/a.ovproj";
  const auto board = app->board;
  const auto missing = work.path() / "gone";
  run_file_command(*app, FileCommand{FileCommandKind::OpenPath, missing});
  const std::string text = "路径不存在（可能已被移动或删除）：" + missing.string();
  EXPECT_EQ(app->status, text);
  EXPECT_EQ(app->load_message, text);
  EXPECT_EQ(app->toasts.toasts.back().kind, ToastKind::Warning);
  EXPECT_FALSE(app->load_job);
  // Compares the pointers: the very same board must still be installed, not an equal one.
  EXPECT_EQ(app->board, board);
  EXPECT_TRUE(app->dirty);
  EXPECT_EQ(app->project_path, std::filesystem::path("/jobs/a.ovproj"));
}

TEST_F(FileCommandTest, ARecentEntryThatIsGoneIsRemovedEverywhereItIsNamed) {
  const auto gone = work.path() / "boards" / "rev2";
  // The list names the missing folder three times: plain, with a double and a trailing slash, and
  // with a final dot. Comparing the texts would remove just the first, so the paths have to be
  // compared in normalised form.
  app->recent_folders = {gone, work.path() / "other", work.path() / "boards//rev2/",
                         work.path() / "boards" / "rev2" / "."};
  // Another window opened a board since this one read the list: it stays.
  RecentFolders file = app->recent_folders;
  // This entry is put in the file alone. The removal has to start from the file's list, because
  // writing back the list in memory would lose it.
  file.insert(file.begin(), work.path() / "from-another-window");
  ASSERT_TRUE(save_recent_folders(file));
  run_file_command(*app, FileCommand{FileCommandKind::OpenRecent, gone});
  const RecentFolders left{work.path() / "from-another-window", work.path() / "other"};
  // The app takes over the merged list too, so memory and file agree afterwards.
  EXPECT_EQ(app->recent_folders, left);
  EXPECT_EQ(load_recent_folders().value, left);  // written
  EXPECT_EQ(app->status, "「rev2」路径已不存在，已从最近打开记录中移除");
  EXPECT_EQ(app->load_message, app->status);
  EXPECT_EQ(app->toasts.toasts.back().kind, ToastKind::Warning);
  EXPECT_FALSE(app->load_job);

  // An entry that exists is loaded.
  run_file_command(*app, FileCommand{FileCommandKind::OpenRecent, work.path()});
  // The load runs as a job, so its presence is enough to show that the existing path was accepted.
  EXPECT_TRUE(app->load_job);
}

TEST_F(FileCommandTest, SavingWithoutABoardIsRefused) {
  // The refusal comes before the dialog, so the user is not asked for a name that could not be
  // used.
  EXPECT_FALSE(save_project(*app, false));
  EXPECT_EQ(app->status, "请先打开 Gerber 资料后再保存工程");
  EXPECT_EQ(app->toasts.toasts.back().kind, ToastKind::Warning);
  EXPECT_TRUE(ui->dialogs.empty());
}

TEST_F(FileCommandTest, SaveAskWhereOnceThenWritesTheSameFile) {
  load("/boards/board_v2.zip");
  app->edits.top_confirmed = {2};
  app->dirty = true;

  // The first save asks; a cancelled dialog writes and reports nothing.
  ui->file_answers = {std::nullopt};
  // Cleared so that any text found after the cancelled save must come from it.
  app->status.reset();
  EXPECT_FALSE(save_project(*app, false));
  ASSERT_EQ(ui->dialogs.size(), 1u);
  EXPECT_EQ(ui->dialogs[0].kind, "save");
  EXPECT_EQ(ui->dialogs[0].dialog, (FileDialog{"保存 Orvanta 工程 (.ovproj)",
                                               {{"Orvanta 工程", {"ovproj"}}},
                                               std::nullopt,
                                               "board_v2.ovproj"}));
  EXPECT_TRUE(app->dirty);
  EXPECT_FALSE(app->project_path);
  EXPECT_FALSE(app->status);

  // A name typed without the extension gets it.
  ui->file_answers = {work.path() / "job"};
  // The answer "job" has no extension, so the file becomes job.ovproj, and this full name is also
  // the one kept in project_path for later saves.
  EXPECT_TRUE(save_project(*app, false));
  const auto file = work.path() / "job.ovproj";
  EXPECT_EQ(app->project_path, file);
  EXPECT_FALSE(app->dirty);
  EXPECT_EQ(app->status, "已保存工程: " + file.string());
  EXPECT_EQ(app->toasts.toasts.back().kind, ToastKind::Success);
  auto saved = load_project_json(file);
  ASSERT_TRUE(saved) << saved.error();
  // The field holds the board's source as it was opened, here a ZIP file and not a folder.
  EXPECT_EQ(saved->gerberFolder, "/boards/board_v2.zip");
  EXPECT_EQ(saved->edits.top_confirmed, (PadIdSet{2}));
  ASSERT_TRUE(saved->openings.padSignatures);
  // The board has three pads but just one of them carries an edit, and one signature is written.
  EXPECT_EQ(saved->openings.padSignatures->top.size(), 1u);

  // Saving again writes the same file without a dialog.
  app->edits.top_confirmed.insert(3);
  app->dirty = true;
  EXPECT_TRUE(save_project(*app, false));
  // Still two dialogs, the cancelled one and the one that gave the name: with a project path set,
  // a plain save does not ask.
  EXPECT_EQ(ui->dialogs.size(), 2u);
  EXPECT_FALSE(app->dirty);
  EXPECT_EQ(load_project_json(file)->edits.top_confirmed, (PadIdSet{2, 3}));

  // Save as asks again, starting in the project's folder with its name.
  app->dirty = true;
  // The parent folder does not exist and the save does not create it, so writing fails after the
  // dialog has been answered.
  ui->file_answers = {work.path() / "missing" / "x.ovproj"};  // folders are not made
  EXPECT_FALSE(save_project(*app, true));
  ASSERT_EQ(ui->dialogs.size(), 3u);
  EXPECT_EQ(ui->dialogs[2].dialog, (FileDialog{"另存为 Orvanta 工程 (.ovproj)",
                                               {{"Orvanta 工程", {"ovproj"}}},
                                               work.path(),
                                               "job.ovproj"}));
  // rfind with start 0 can match at the beginning only, so this checks the prefix and leaves the
  // system's own error text open.
  EXPECT_EQ(app->status->rfind("保存工程失败: ", 0), 0u) << *app->status;
  EXPECT_EQ(app->toasts.toasts.back().kind, ToastKind::Error);
  // The new path is taken over only after a successful write. The project keeps its old file and
  // stays dirty, so the next save goes where the last good one went.
  EXPECT_EQ(app->project_path, file);
  EXPECT_TRUE(app->dirty);
}

TEST_F(FileCommandTest, ExitSetsTheFlagAndClosesTheWindowWhenThereIsOne) {
  // Without a runner there is no window to close, and the flag alone has to carry the request.
  run_file_command(*app, FileCommand{FileCommandKind::Exit, {}});
  EXPECT_TRUE(app->exiting);
  test::FakeWindowRunner runner;
  run_file_command(*app, FileCommand{FileCommandKind::Exit, {}}, &runner);
  // The order counts: the window is hidden before it is closed.
  EXPECT_EQ(runner.calls, (std::vector<std::string>{"hide", "close"}));
}

TEST_F(FileCommandTest, DialogCommandsOpenWhatWasChosen) {
  // Cancelled: only the dialog.
  run_file_command(*app, FileCommand{FileCommandKind::OpenZipDialog, {}});
  run_file_command(*app, FileCommand{FileCommandKind::OpenProjectDialog, {}});
  run_file_command(*app, FileCommand{FileCommandKind::OpenFolderDialog, {}});
  ASSERT_EQ(ui->dialogs.size(), 3u);
  EXPECT_EQ(ui->dialogs[0].dialog, zip_dialog());
  EXPECT_EQ(ui->dialogs[1].dialog, open_project_dialog());
  EXPECT_EQ(ui->dialogs[2].kind, "folder");
  EXPECT_EQ(ui->dialogs[2].dialog, folder_dialog());
  EXPECT_FALSE(app->status);

  // Chosen: a ZIP that is gone is reported, a project that does not read is reported.
  ui->file_answers = {work.path() / "gone.zip", work.write("bad.ovproj", "{")};
  run_file_command(*app, FileCommand{FileCommandKind::OpenZipDialog, {}});
  EXPECT_EQ(app->status,
            "路径不存在（可能已被移动或删除）：" + (work.path() / "gone.zip").string());
  run_file_command(*app, FileCommand{FileCommandKind::OpenProjectDialog, {}});
  EXPECT_EQ(app->status->rfind("打开工程失败: ", 0), 0u) << *app->status;
  EXPECT_EQ(app->toasts.toasts.back().kind, ToastKind::Error);
  // Neither failure may leave a load job behind, which also makes the job checked below the folder
  // command's own.
  EXPECT_FALSE(app->load_job);

  ui->folder_answers = {work.path()};
  run_file_command(*app, FileCommand{FileCommandKind::OpenFolderDialog, {}});
  EXPECT_TRUE(app->load_job);
}

TEST_F(FileCommandTest, DirtyWorkParksTheCommandAndANewerOneReplacesIt) {
  // A missing path is a handy probe: if the command runs it leaves a load message and starts no
  // job, and if it is parked it leaves no trace.
  const FileCommand open_missing{FileCommandKind::OpenPath, work.path() / "gone"};
  // Dirty without a board: nothing to lose, so it runs.
  app->dirty = true;
  // Parking needs both a board and unsaved changes. The dirty mark alone does not hold the command
  // back.
  run_or_park_file_command(*app, open_missing);
  EXPECT_FALSE(app->pending_command);
  EXPECT_TRUE(app->load_message);

  load("/boards/a");
  run_or_park_file_command(*app, FileCommand{FileCommandKind::OpenFolderDialog, {}});
  EXPECT_FALSE(app->pending_command);  // clean: at once
  EXPECT_EQ(ui->dialogs.size(), 1u);

  app->dirty = true;
  run_or_park_file_command(*app, FileCommand{FileCommandKind::OpenFolderDialog, {}});
  EXPECT_EQ(app->pending_command, (FileCommand{FileCommandKind::OpenFolderDialog, {}}));
  // The count is still 1 from the clean run, so the parked command has not opened its dialog.
  EXPECT_EQ(ui->dialogs.size(), 1u);
  // There is room for one parked command, and the newer one takes the place of the older instead
  // of queueing behind it.
  run_or_park_file_command(*app, open_missing);
  EXPECT_EQ(app->pending_command, open_missing);
  test::FakeWindowRunner runner;
  // Exit is parked like the others: even with a window at hand, neither the flag nor the window
  // may be touched before the user has decided about the unsaved work.
  run_or_park_file_command(*app, FileCommand{FileCommandKind::Exit, {}}, &runner);
  EXPECT_EQ(app->pending_command, (FileCommand{FileCommandKind::Exit, {}}));
  EXPECT_FALSE(app->exiting);
  EXPECT_TRUE(runner.calls.empty());
}

}  // namespace
}  // namespace kv
