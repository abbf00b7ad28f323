// What the experience-library manager's requests do, with the library in a private data folder.
#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>

#include "app/experience_actions.h"
#include "edit_test_support.h"
#include "store/experience_file.h"

namespace kv {
namespace {

using test::box_of;
using test::EditTest;
using test::make_pad;
using test::opening;

// Builds an entry for a pad of x × y whose outline is a rectangle of 0.8 times that size around
// the origin: a 1.2 × 0.6 entry has an outline of 0.96 × 0.48.
ExperienceEntry entry(double x, double y, std::string note, PadShape shape = PadShape::Rectangle,
                      bool enabled = true) {
  return {x, y, shape, {rect_ring(0, 0, x * 0.8, y * 0.8)}, std::move(note), enabled};
}

// Reads the library back from disk, so that comparing it with experience_entries shows whether a
// change was really written and not just made in memory.
std::vector<ExperienceEntry> file_entries() { return load_experience_library().value; }

// Makes a folder read-only for this thread, also for root: the folder loses its write bits
// and, when the test runs as root, the thread gives up the capability that overrides them.
class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(std::filesystem::path folder) : folder_(std::move(folder)) {
    std::filesystem::permissions(folder_, std::filesystem::perms(0555));
    // Root passes the permission check through CAP_DAC_OVERRIDE whatever the mode bits say, so for
    // root the chmod alone would let the writes succeed.
    if (::geteuid() == 0) {
      header_.version = _LINUX_CAPABILITY_VERSION_3;
      ::syscall(SYS_capget, &header_, saved_);
      // The reduced set is a copy; saved_ has to keep the full set for the destructor.
      __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
      // Only the effective bit is cleared. The capability stays in the permitted set, which is
      // what allows the destructor to raise it again.
      reduced[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
      ::syscall(SYS_capset, &header_, reduced);
    }
  }
  // Gives back the capabilities and then the write bits, so the folder is writable again as soon
  // as the scope ends.
  ~ReadOnlyFolder() {
    if (::geteuid() == 0) ::syscall(SYS_capset, &header_, saved_);
    std::filesystem::permissions(folder_, std::filesystem::perms(0755));
  }

 private:
  std::filesystem::path folder_;
  __user_cap_header_struct header_{};
  // Version 3 of the capability interface splits its 64-bit sets into two 32-bit halves, so the
  // kernel fills two elements; a single one would be overrun.
  __user_cap_data_struct saved_[2]{};
};

// Top pads: 1 and 2 of 1 × 0.5 mm, 3 turned the other way (0.5 × 1), 4 a circle of the same
// size, 5 of 1.02 × 0.5, 6 upright 0.6 × 1.2; bottom pad 1.
class ExperienceTest : public EditTest {
 protected:
  // The base class has to run first, because load() and set_library() work on the app it creates.
  // The library is marked as in use, so a change that matters to the openings starts a recompute
  // unless a test switches this off.
  void SetUp() override {
    EditTest::SetUp();
    load({make_pad(1, 0, 0), make_pad(2, 2, 0), make_pad(3, 4, 0, 0.5, 1.0),
          make_pad(4, 6, 0, 1.0, 0.5, PadShape::Circle), make_pad(5, 8, 0, 1.02, 0.5),
          make_pad(6, 10, 0, 0.6, 1.2)},
         {make_pad(1, 0, 0, 1.0, 0.5, PadShape::Rectangle, LayerSide::Bottom)});
    set_library({entry(1.0, 0.5, "片阻"), entry(1.2, 0.6, "0603"), entry(3, 3, "大焊盘")});
    app->experience_window_open = true;
    app->use_experience_library = true;
  }

  // Sets the library in memory and on disk alike. The handlers compare the two to notice changes
  // by another window, so setting just one of them would look like such a change.
  void set_library(std::vector<ExperienceEntry> entries) {
    app->experience_entries = std::move(entries);
    ASSERT_TRUE(save_experience_library(app->experience_entries));
  }

  // The matches are computed anew at each call, from the entries, openings and side of that
  // moment, so edits made by the test just before are taken into account.
  void handle(const ExperienceWindowRequests& r) {
    handle_experience_requests(*app, r, experience_entry_matches(*app));
  }

  std::string status() const { return app->status.value_or("(none)"); }
  // Needs at least one toast to have been shown: back() on an empty list is undefined.
  ToastKind last_kind() const { return app->toasts.toasts.back().kind; }
};

TEST_F(ExperienceTest, MatchesBySizeEitherWayRoundAndShapeOnTheCurrentSide) {
  app->experience_entries[0].enabled = false;  // the switch does not matter here
  const ExperienceMatches m = experience_entry_matches(*app);
  ASSERT_EQ(m.size(), 3u);
  // Pad 3 measures 0.5 × 1.0 and matches the 1.0 × 0.5 entry with its sides swapped. Pad 4 has the
  // right size but the wrong shape, and pad 5 is 0.02 too wide.
  EXPECT_EQ(m[0], (std::vector<std::uint32_t>{1, 2, 3}));  // not the circle, not 1.02 wide
  EXPECT_EQ(m[1], (std::vector<std::uint32_t>{6}));
  EXPECT_TRUE(m[2].empty());
  // Side 1 is the bottom, where the one pad also has the id 1; ids are unique only within a side.
  app->current_side = 1;
  EXPECT_EQ(experience_entry_matches(*app)[0], (std::vector<std::uint32_t>{1}));
}

TEST_F(ExperienceTest, DeleteAndClearWriteTheFileAndReportTheCounts) {
  ExperienceWindowRequests del;
  del.delete_entry = 1;
  handle(del);
  EXPECT_EQ(status(), "已删除 1 条经验（剩余 2 条）");
  EXPECT_EQ(last_kind(), ToastKind::Info);
  EXPECT_EQ(file_entries(), app->experience_entries);
  // The third entry has moved up to index 1, so indices held from before a delete no longer fit.
  EXPECT_EQ(app->experience_entries[1].note, "大焊盘");

  // An index beyond the list is ignored: the clear of the same frame is handled instead.
  ExperienceWindowRequests clear;
  // Index 7 is out of range for the two entries left. A valid index would have been handled in
  // place of the clear.
  clear.delete_entry = 7;
  clear.clear_all = true;
  handle(clear);
  EXPECT_EQ(status(), "已清空经验库（共 2 条）");
  EXPECT_TRUE(file_entries().empty());

  // Clearing the empty library still writes it; deleting the only entry leaves 0.
  std::filesystem::remove(experience_library_path());
  ExperienceWindowRequests again;
  again.clear_all = true;
  handle(again);
  EXPECT_EQ(status(), "已清空经验库（共 0 条）");
  EXPECT_TRUE(std::filesystem::exists(experience_library_path()));
  set_library({entry(1, 1, "x")});
  handle({.delete_entry = 0});
  EXPECT_EQ(status(), "已删除 1 条经验（剩余 0 条）");
}

TEST_F(ExperienceTest, AnotherWindowsChangesAreKept) {
  // Another window added an entry and deleted ours since this window read the library.
  std::vector<ExperienceEntry> other = {entry(2, 1, "另一个窗口")};
  // Only the file is changed; the app still holds its three old entries, as a second window would
  // after the first one saved.
  ASSERT_TRUE(save_experience_library(other));
  // Index 0 refers to this window's list, where it is 片阻. The file has no such entry, so nothing
  // is deleted there, and the window takes over the file's list. Deleting by index in the file
  // would have removed the other window's entry.
  handle(ExperienceWindowRequests{.delete_entry = 0});
  EXPECT_EQ(status(), "这条经验已在另一个窗口中删除（剩余 1 条）");
  EXPECT_EQ(app->experience_entries, other);

  // A note edit of an entry another window changed meanwhile is refused, not written over it.
  app->experience_entries[0].note = "改过";
  // The edit carries the entry as it was before the change, still enabled. The file now has it
  // disabled, so the two no longer agree and the edit is refused.
  other[0].enabled = false;
  ASSERT_TRUE(save_experience_library(other));
  handle(
      ExperienceWindowRequests{.note_changed = ExperienceEntryEdit{0, entry(2, 1, "另一个窗口")}});
  EXPECT_EQ(status(), "保存经验备注失败: 这条经验已在另一个窗口中被修改或删除，未保存此修改");
  EXPECT_EQ(last_kind(), ToastKind::Error);
  EXPECT_EQ(file_entries(), other);
}

TEST_F(ExperienceTest, RecomputeOnlyWhenTheLibraryInUseChanged) {
  struct Case {
    const char* what;
    bool in_use;
    // Makes the change in memory first, as the window does, and returns the request that reports
    // it. A switch or note request carries the entry from before the change, which the handler
    // needs to find it in the file.
    std::function<ExperienceWindowRequests(App&)> request;
    bool recomputes;
  };
  const Case cases[] = {
      {"switch, in use", true,
       [](App& a) {
         // The copy has to be taken before the next line changes the entry, or the request would
         // describe a state the file never had.
         const ExperienceEntry before = a.experience_entries[0];
         a.experience_entries[0].enabled = false;
         return ExperienceWindowRequests{.switch_changed = ExperienceEntryEdit{0, before}};
       },
       true},
      {"switch, not in use", false,
       [](App& a) {
         const ExperienceEntry before = a.experience_entries[0];
         a.experience_entries[0].enabled = false;
         return ExperienceWindowRequests{.switch_changed = ExperienceEntryEdit{0, before}};
       },
       false},
      {"delete, not in use", false,
       [](App&) { return ExperienceWindowRequests{.delete_entry = 0}; }, false},
      {"delete, in use", true, [](App&) { return ExperienceWindowRequests{.delete_entry = 0}; },
       true},
      {"note, in use", true,
       [](App& a) {
         const ExperienceEntry before = a.experience_entries[0];
         a.experience_entries[0].note = "新备注";
         return ExperienceWindowRequests{.note_changed = ExperienceEntryEdit{0, before}};
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases delete and change entries, so each starts from a fresh library with memory and
    // file in agreement.
    set_library({entry(1.0, 0.5, "片阻"), entry(1.2, 0.6, "0603")});
    app->use_experience_library = c.in_use;
    app->dirty = false;
    app->status.reset();
    const auto generation = app->recompute_generation;
    handle(c.request(*app));
    // The generation counter goes up by one for a started recompute and stays put otherwise. A
    // note does not affect any opening, so it starts none even with the library in use.
    EXPECT_EQ(app->recompute_generation, generation + (c.recomputes ? 1 : 0));
    // The work becomes dirty just when the openings are recomputed; the library has its own file,
    // so a change to it alone leaves the project clean.
    EXPECT_EQ(app->dirty, c.recomputes);
    EXPECT_EQ(file_entries(), app->experience_entries);
  }
  // The last case was the note edit without note_confirm, and status was reset before it, so any
  // text here would come from that save.
  EXPECT_FALSE(app->status);  // a note saved without Enter says nothing
  const ExperienceEntry before = app->experience_entries[1];
  app->experience_entries[1].note = "回车确认";
  handle({.note_changed = ExperienceEntryEdit{1, before}, .note_confirm = true});
  EXPECT_EQ(status(), "已保存经验备注");
  EXPECT_EQ(last_kind(), ToastKind::Success);
  EXPECT_EQ(file_entries()[1].note, "回车确认");
}

TEST_F(ExperienceTest, HighlightMarksTheMatchesAndClosesTheWindow) {
  // Armed beforehand so that the check at the end can see the highlight reset it.
  app->experience_clear_armed = true;
  // Entry 2 is 3 × 3 and no pad has that size. Without a match the window stays open, so the user
  // is not left before an unchanged board.
  handle({.highlight_entry = 2});  // no matches: nothing
  EXPECT_TRUE(app->experience_window_open);
  EXPECT_TRUE(app->matched_pad_highlight.empty());

  // A value is planted so that its reset by the highlight can be seen.
  app->scene_2d_fingerprint = 5;
  handle({.highlight_entry = 0});
  EXPECT_EQ(app->matched_pad_highlight, (std::set<std::uint32_t>{1, 2, 3}));
  EXPECT_FALSE(app->scene_2d_fingerprint);
  EXPECT_EQ(status(), "已在 2D 视图高亮本板命中的 3 个焊盘（按 Esc 清除高亮）");
  EXPECT_FALSE(app->experience_window_open);
  EXPECT_FALSE(app->experience_clear_armed);
}

TEST_F(ExperienceTest, ExportWritesTheLibraryWhereTheUserChose) {
  // No answer is queued, which the fake dialog reports as a cancelled one. The dialog was still
  // asked for, but neither a status nor a file follows.
  handle({.export_library = true});  // cancelled
  ASSERT_EQ(ui->dialogs.size(), 1u);
  EXPECT_EQ(ui->dialogs[0].kind, "save");
  EXPECT_EQ(ui->dialogs[0].dialog, (FileDialog{"导出工艺经验库 (.json)",
                                               {{"JSON 经验库", {"json"}}},
                                               std::nullopt,
                                               "orvanta_experience.json"}));
  EXPECT_FALSE(app->status);

  // The folder 导出 is not created here; the export makes it.
  const std::filesystem::path target = work.path() / "导出" / "lib.json";
  ui->file_answers.push_back(target);
  handle({.export_library = true});
  EXPECT_EQ(status(), "已导出 3 条经验到 " + target.string());
  EXPECT_EQ(last_kind(), ToastKind::Success);
  std::vector<ExperienceEntry> back;
  // Importing into an empty list gives back what was exported, entry by entry, so the file holds
  // the whole library, notes and switches included.
  ASSERT_TRUE(import_experience_library(back, target));
  EXPECT_EQ(back, app->experience_entries);

  // The parent of the target is a regular file, so the folder cannot be made. This fails for root
  // too, unlike a folder without write bits.
  const std::filesystem::path blocked = work.write("a_file", "x") / "lib.json";
  ui->file_answers.push_back(blocked);
  handle({.export_library = true});
  EXPECT_TRUE(status().starts_with("导出经验库失败: ")) << status();
  EXPECT_EQ(last_kind(), ToastKind::Error);
}

TEST_F(ExperienceTest, ImportMergesSavesAndReports) {
  handle({.import_library = true});  // cancelled
  EXPECT_EQ(ui->dialogs.back().kind, "file");
  EXPECT_EQ(ui->dialogs.back().dialog.title, "导入并合并工艺经验库 (.json)");
  EXPECT_FALSE(app->status);

  const std::filesystem::path file = work.path() / "in.json";
  // The 1.0 × 0.5 entry has the size and shape of entry 0 and replaces it, with the new note; 5 ×
  // 5 matches none and is added. That makes 3 + 1 = 4 entries.
  ASSERT_TRUE(write_experience_library(file, {entry(1.0, 0.5, "更新"), entry(5, 5, "新")}));
  app->use_experience_library = false;
  const auto generation = app->recompute_generation;
  ui->file_answers.push_back(file);
  handle({.import_library = true});
  EXPECT_EQ(status(), "导入完成：新增 1 条、更新 1 条（共 4 条）");
  EXPECT_EQ(file_entries(), app->experience_entries);
  EXPECT_EQ(app->experience_entries[0].note, "更新");
  EXPECT_EQ(app->recompute_generation, generation);  // the library is not in use

  // A file that does not parse changes neither the library nor its file.
  const auto before = app->experience_entries;
  // This is valid JSON, but entries is a number where a list is expected, so the import fails
  // before anything is merged.
  ui->file_answers.push_back(work.write("bad.json", "{\"entries\": 3}"));
  handle({.import_library = true});
  EXPECT_TRUE(status().starts_with("导入经验库失败: JSON 格式无效: ")) << status();
  EXPECT_EQ(last_kind(), ToastKind::Error);
  EXPECT_EQ(app->experience_entries, before);
  EXPECT_EQ(file_entries(), before);
}

TEST_F(ExperienceTest, ApplyPlacesTheEntryOnTheSelectedPadsWithTheTurnRule) {
  // The size is given in the pad's own frame and the rotation is set afterwards, so this pad lies
  // upright on the board like pad 6, but is described differently.
  PadRecord turned = make_pad(7, 20, 0, 1.2, 0.6);  // 1.2 × 0.6 in its own frame, at 90°
  turned.rotation_deg = 90.0;
  app->top_apertures.push_back(opening(turned));
  app->experience_entries.push_back(
      {1.0, 0.99, PadShape::Rectangle, {rect_ring(0, 0, 0.8, 0.2)}, "近方", true});

  // Pad 99 has no opening. It is passed over without stopping the other two and must not be marked
  // as confirmed.
  app->selection = {6, 7, 99};
  handle({.apply_entry = 1});  // 1.2 × 0.6, outline 0.96 × 0.48
  EXPECT_EQ(status(), "已将经验孔形「0603」应用到选中焊盘 (Ctrl+Z 可撤销)");
  EXPECT_EQ(last_kind(), ToastKind::Success);
  // Both pads were changed by one request, and a single undo step takes them back together.
  ASSERT_EQ(app->undo_stack.size(), 1u);
  // Upright pad: turned a quarter; the pad at 90° gets it in its own frame, as the recompute
  // would place the entry there.
  const BBox b6 = box_of(*top_override(6));
  // The outline of 0.96 × 0.48 lies flat while pad 6 is 0.6 × 1.2, so it is turned and its box
  // becomes 0.48 wide and 0.96 high.
  EXPECT_NEAR(b6.max_x - b6.min_x, 0.48, 1e-9);
  EXPECT_NEAR(b6.max_y - b6.min_y, 0.96, 1e-9);
  // A list with just this entry makes the matcher the reference, so applying by hand and
  // recomputing have to place the same points.
  EXPECT_TRUE(test::near_sets(
      *top_override(7), *match_experience_entry({app->experience_entries[1]}, turned), 1e-12));
  EXPECT_TRUE(top_confirmed(6) && top_confirmed(7));
  EXPECT_FALSE(top_confirmed(99));

  app->selection = {6};
  handle({.apply_entry = 3});  // 1.00 × 0.99: not turned
  const BBox near_square = box_of(*top_override(6));
  // With sides of 1.00 and 0.99 the entry counts as square, so it has no long side to line up with
  // the pad. The width stays 0.8; a quarter turn would have made it 0.2.
  EXPECT_NEAR(near_square.max_x - near_square.min_x, 0.8, 1e-9);
}

TEST_F(ExperienceTest, ApplyThatCannotChangeAnythingSaysSo) {
  app->selection.clear();
  handle({.apply_entry = 0});
  EXPECT_EQ(status(), "未选中焊盘：请先选中要应用经验孔形「片阻」的焊盘");
  EXPECT_EQ(last_kind(), ToastKind::Warning);

  app->selection = {42};  // no opening on this side
  handle({.apply_entry = 0});
  EXPECT_EQ(status(), "经验孔形「片阻」未改变任何焊盘：选中的焊盘在当前面没有开孔，或已是此孔形");
  app->selection = {1};
  handle({.apply_entry = 0});
  // The first request replaces the opening and adds an undo step. The second finds the same
  // outline in place, so it adds none and the stack stays at 1.
  handle({.apply_entry = 0});  // the second time the pad has it already
  EXPECT_EQ(status(), "经验孔形「片阻」未改变任何焊盘：选中的焊盘在当前面没有开孔，或已是此孔形");
  EXPECT_EQ(app->undo_stack.size(), 1u);
  handle({.apply_entry = 9});  // beyond the list: nothing
  EXPECT_EQ(app->undo_stack.size(), 1u);
}

TEST_F(ExperienceTest, ReadOnlyDataFolderIsReportedAsAFailure) {
  struct Case {
    const char* what;
    std::function<ExperienceWindowRequests(App&)> request;
    const char* failure;
  };
  const std::filesystem::path import = work.path() / "in.json";
  // Written to the work folder before the data folder is locked, so the import can read its file
  // and fails only when it saves the library.
  ASSERT_TRUE(write_experience_library(import, {entry(7, 7, "导入")}));
  const Case cases[] = {
      {"delete", [](App&) { return ExperienceWindowRequests{.delete_entry = 0}; },
       "删除经验失败，经验库文件未保存: "},
      {"clear", [](App&) { return ExperienceWindowRequests{.clear_all = true}; },
       "清空经验库失败，经验库文件未保存: "},
      {"switch",
       [](App& a) {
         const ExperienceEntry before = a.experience_entries[0];
         a.experience_entries[0].enabled = false;
         return ExperienceWindowRequests{.switch_changed = ExperienceEntryEdit{0, before}};
       },
       "保存经验开关失败: "},
      {"note",
       [](App& a) {
         const ExperienceEntry before = a.experience_entries[0];
         a.experience_entries[0].note = "新";
         return ExperienceWindowRequests{.note_changed = ExperienceEntryEdit{0, before},
                                         .note_confirm = true};
       },
       "保存经验备注失败: "},
      {"import", [](App&) { return ExperienceWindowRequests{.import_library = true}; },
       "导入经验库失败，经验库文件未保存: "},
  };
  const std::vector<ExperienceEntry> saved = app->experience_entries;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The switch and note cases change the entry in memory, so the list is put back for each case
    // and agrees with the file again.
    app->experience_entries = saved;
    // Queued for every case, though only the import opens a dialog; the clear at the end of the
    // loop keeps unused answers from piling up.
    ui->file_answers.push_back(import);
    const ExperienceWindowRequests r = c.request(*app);
    {
      // The lock covers just the handler. Its destructor runs at the closing brace, before the
      // next case has to write again.
      ReadOnlyFolder read_only(home.path());
      handle(r);
    }
    EXPECT_TRUE(status().starts_with(c.failure)) << status();
    EXPECT_EQ(last_kind(), ToastKind::Error);
    // A failed save must leave the file as it was, with its three entries, whatever the request
    // had asked for.
    EXPECT_EQ(file_entries(), saved);
    ui->file_answers.clear();
  }
}

}  // namespace
}  // namespace kv
