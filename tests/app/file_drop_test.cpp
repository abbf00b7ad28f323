// Dropped folders and files: what the first path opens, the reference-layer drop with Shift,
// refused files, the Shift latch and parking while the work is dirty.
#include <gtest/gtest.h>

#include "app/file_drop.h"
#include "app_test_support.h"
#include "frame_test_support.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using test::AppTest;

constexpr const char* kGerber = "%FSLAX46Y46*%\n%MOMM*%\n%ADD10C,0.5*%\nD10*\nX0Y0D03*\nM02*\n";
constexpr const char* kExcellon = "M48\nMETRIC\nT1C0.3\n%\nT1\nX1.0Y1.0\nM30\n";

// Each test starts from the same small tree under the work folder: a board folder with one Gerber
// and one drill file, a folder named like a project and a link to the board folder. The files
// exist on disk because the drop rules look at file kind and content as well as at names.
class FileDropTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    board_dir = work.path() / "board";
    gerber = work.write("board/top.gtp", kGerber);
    // The drill file has a plain .txt name, so nothing but its content tells it from the readme
    // that another test expects to be refused.
    drill = work.write("board/holes.txt", kExcellon);
    // A project name on a folder, not a file, shows that the name is enough to choose OpenProject.
    fs::create_directory(work.path() / "project.ovproj");
    fs::create_symlink(board_dir, work.path() / "linked");
  }
  // One frame of the step at the clock's time.
  void frame(bool hovering, bool shift, std::vector<fs::path> dropped = {}, bool locked = false) {
    // The runner is null and every effect goes to the log through the hooks, so a test reads
    // log.calls to see what a drop did.
    update_file_drop(*app, hovering, shift, dropped, locked, hooks, nullptr);
  }

  fs::path board_dir;
  fs::path gerber;
  fs::path drill;
  test::HookLog log;
  // Must stay below log: members are initialised in declaration order, and these hooks keep a
  // pointer to log.
  FrameHooks hooks = log.hooks();
};

TEST_F(FileDropTest, TheFirstPathDecides) {
  const fs::path w = work.path();
  const fs::path readme = work.write("board/readme.txt", "just notes\n");
  const fs::path zip_upper = work.write("Board.ZIP", "PK");
  const fs::path dot_zip = work.write("board/.zip", "PK");
  const fs::path extrep = work.write("board/layers.EXTREP", "[x]\n");
  using K = FileCommandKind;
  struct Case {
    const char* name;
    std::vector<fs::path> paths;
    bool shift;
    bool board;
    std::optional<FileCommand> command;
    std::vector<fs::path> references;
    // Defaults to false, so a row names it just when the drop must be refused.
    bool refused = false;
  };
  // Each row gives the dropped paths, Shift, whether a board is loaded, and the expected command
  // and reference layers. Later paths count in the reference drop alone: there the folder and the
  // missing gone.gbr are left out and the two files remain. When the first path opens something or
  // is refused, the rest have no effect, as in the readme row, where the Gerber behind it does not
  // rescue the drop.
  const Case cases[] = {
      {"a folder named like a project",
       {w / "project.ovproj"},
       false,
       false,
       FileCommand{K::OpenProject, w / "project.ovproj"},
       {}},
      {"a project file that is missing",
       {w / "gone.KVCM"},
       false,
       false,
       FileCommand{K::OpenProject, w / "gone.KVCM"},
       {}},
      {"a folder, with Shift and a board",
       {board_dir, gerber},
       true,
       true,
       FileCommand{K::OpenPath, board_dir},
       {}},
      {"a link to a folder",
       {w / "linked"},
       false,
       false,
       FileCommand{K::OpenPath, w / "linked"},
       {}},
      {"an archive in capitals",
       {zip_upper},
       false,
       false,
       FileCommand{K::OpenPath, zip_upper},
       {}},
      {"a Gerber file opens its folder",
       {gerber, drill},
       false,
       true,
       FileCommand{K::OpenPath, board_dir},
       {}},
      {"a drill file by its content",
       {drill},
       false,
       false,
       FileCommand{K::OpenPath, board_dir},
       {}},
      {"an extension report", {extrep}, false, false, FileCommand{K::OpenPath, board_dir}, {}},
      {"with Shift and a board: reference layers",
       {gerber, board_dir, drill, w / "gone.gbr"},
       true,
       true,
       std::nullopt,
       {gerber, drill}},
      {"with Shift but no board", {gerber}, true, false, FileCommand{K::OpenPath, board_dir}, {}},
      {"a text file is refused", {readme, gerber}, false, false, std::nullopt, {}, true},
      {"a name that is only a dot and zip", {dot_zip}, false, false, std::nullopt, {}, true},
      {"a missing file", {w / "gone"}, false, false, std::nullopt, {}, true},
  };
  for (const Case& c : cases) {
    const DropDecision d = decide_drop(c.paths, c.shift, c.board);
    EXPECT_EQ(d.command, c.command) << c.name;
    EXPECT_EQ(d.references, c.references) << c.name;
    // Compares just the presence of a refusal text here; its wording is checked once below.
    EXPECT_EQ(d.refused.has_value(), c.refused) << c.name;
  }
  const DropDecision refused = decide_drop({readme}, false, false);
  EXPECT_EQ(refused.refused, "无法打开拖入的文件：" + readme.string() +
                                 "（不是工程文件、ZIP 压缩包、Gerber 或钻孔文件）");
}

// Two time limits are at work. The latch ends 220 ms after Shift was last seen in a hovering
// frame, but the drop itself accepts a longer gap: 0.3 s still gives a reference layer, 0.5 s
// opens the board folder.
TEST_F(FileDropTest, AShiftLetGoJustBeforeTheDropStillCounts) {
  install(Board{});
  struct Case {
    double released_before_drop;
    bool reference_drop;
  };
  for (const Case c : {Case{0.3, true}, Case{0.5, false}}) {
    // Both passes share one app and one log, so the calls of the first pass must go before the
    // second is compared.
    log.calls.clear();
    clock->t = 100.0;
    frame(true, true);  // Shift seen while hovering
    EXPECT_TRUE(app->drag_shift_latch);
    clock->t += 0.1;
    frame(true, false);  // within 220 ms: the latch holds
    EXPECT_TRUE(app->drag_shift_latch);
    clock->t = 100.0 + c.released_before_drop;
    frame(true, false);
    EXPECT_FALSE(app->drag_shift_latch);  // 220 ms passed
    // The drop frame reports neither hovering nor Shift, so what it does rests on the times
    // remembered from the frames before it.
    frame(false, false, {gerber});
    const std::vector<std::string> want =
        c.reference_drop ? std::vector<std::string>{"reference top.gtp"}
                         : std::vector<std::string>{"run 4 " + board_dir.string()};
    EXPECT_EQ(log.calls, want) << c.released_before_drop;
    // A drop ends the drag and clears all three fields, so its Shift cannot leak into the next
    // drag.
    EXPECT_FALSE(app->drag_shift_seen_at || app->drag_hover_seen_at || app->drag_shift_latch);
  }
}

TEST_F(FileDropTest, ADragThatLeftTheWindowForgetsShift) {
  frame(true, true);
  // Without hovering the 220 ms limit does not apply: at 0.4 s the latch still stands, and at 0.5
  // s it and both times are gone.
  clock->t += 0.4;
  frame(false, false);
  EXPECT_TRUE(app->drag_shift_latch);  // within 450 ms of the last hovering frame
  clock->t += 0.1;
  frame(false, false);
  EXPECT_FALSE(app->drag_shift_latch || app->drag_shift_seen_at || app->drag_hover_seen_at);
}

TEST_F(FileDropTest, DropsParkWhileDirtyAndAreIgnoredUnderTheUpdateDialog) {
  install(Board{});
  app->dirty = true;
  // An older parked command is put in first, to show that a new drop replaces it.
  app->pending_command = FileCommand{FileCommandKind::OpenFolderDialog, {}};
  frame(false, false, {board_dir});
  EXPECT_EQ(app->pending_command, (FileCommand{FileCommandKind::OpenPath, board_dir}));
  frame(false, false, {gerber}, true);
  EXPECT_EQ(app->pending_command, (FileCommand{FileCommandKind::OpenPath, board_dir}));
  // Parking stores the command without running it, so no hook was called in either frame.
  EXPECT_TRUE(log.calls.empty());

  app->dirty = false;
  const fs::path readme = work.write("notes.txt", "x");
  // A refused drop is reported even with nothing to open: the text goes to the status line and a
  // warning toast is added.
  frame(false, false, {readme});
  EXPECT_EQ(app->status, "无法打开拖入的文件：" + readme.string() +
                             "（不是工程文件、ZIP 压缩包、Gerber 或钻孔文件）");
  EXPECT_EQ(app->toasts.toasts.back().kind, ToastKind::Warning);
}

}  // namespace
}  // namespace kv
