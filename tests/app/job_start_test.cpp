// Starting jobs: what each starter checks, which start replaces a running job and which is
// refused, and what goes into the snapshot.
#include <gtest/gtest.h>

#include "app/board_access.h"
#include "app/jobs.h"
#include "app/poll_jobs.h"
#include "app_test_support.h"

namespace kv {
namespace {

using test::AppTest;
using test::make_layer;
using Kind = PadSourceChoice::Kind;

// Each case compares the whole PadSourceChoice of both sides, so a leftover index in an unused
// field fails as surely as a wrong kind.
TEST(PadSources, ChoiceTable) {
  // Layer order as the loader sorts: paste, copper, mask.
  Board both;
  both.layers = {make_layer("t.gtp", LayerKind::Paste, LayerSide::Top),
                 make_layer("b.gbp", LayerKind::Paste, LayerSide::Bottom),
                 make_layer("t.gtl", LayerKind::Copper, LayerSide::Top),
                 make_layer("b.gbl", LayerKind::Copper, LayerSide::Bottom),
                 make_layer("t.gts", LayerKind::SolderMask, LayerSide::Top),
                 make_layer("b.gbs", LayerKind::SolderMask, LayerSide::Bottom)};
  // The paste fields are positions in the layer list, so they depend on the order above. By the
  // same order the top copper is 2 and the top mask 4, which is why the 1:1 case expects
  // {CopperMask, 0, 4, 2}: the paste index stays 0, then mask, then copper.
  both.top_paste = 0;
  both.bottom_paste = 1;
  Board top_paste_only;
  top_paste_only.layers = {make_layer("t.gtp", LayerKind::Paste, LayerSide::Top)};
  top_paste_only.top_paste = 0;
  // The top copper is parsed but its mask is not. The pair counts only when both halves are
  // parsed, so both sides end with the default choice.
  Board unparsed_mask;
  unparsed_mask.layers = {make_layer("t.gtl", LayerKind::Copper, LayerSide::Top),
                          make_layer("t.gts", LayerKind::SolderMask, LayerSide::Top, false)};

  struct Case {
    const char* what;
    const Board* board;
    OpenMode mode;
    PadSourceChoice top;
    PadSourceChoice bottom;
  };
  const Case cases[] = {
      {"paste layers", &both, OpenMode::CompanyStandard, {Kind::Paste, 0}, {Kind::Paste, 1}},
      {"1:1 exposed ignores paste",
       &both,
       OpenMode::OneToOneExposed,
       {Kind::CopperMask, 0, 4, 2},
       {Kind::CopperMask, 0, 5, 3}},
      {"merge-only keeps paste", &both, OpenMode::MergeOnly, {Kind::Paste, 0}, {Kind::Paste, 1}},
      {"top paste only", &top_paste_only, OpenMode::CompanyStandard, {Kind::Paste, 0}, {}},
      {"1:1 exposed without copper", &top_paste_only, OpenMode::OneToOneExposed, {}, {}},
      {"mask not parsed", &unparsed_mask, OpenMode::CompanyStandard, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The sides are chosen independently: a board with only top paste still gets its top source
    // while the bottom stays empty.
    const PadSources s = choose_pad_sources(*c.board, c.mode);
    EXPECT_EQ(s.top, c.top);
    EXPECT_EQ(s.bottom, c.bottom);
  }
}

TEST_F(AppTest, AutoApertureStartRules) {
  start_auto_aperture_job(*app);  // no board: nothing
  EXPECT_FALSE(app->pads_job);
  EXPECT_FALSE(app->status);

  Board none;
  none.layers = {make_layer("o.gko", LayerKind::Outline, LayerSide::None)};
  install(std::move(none));
  // Installing a board may leave a status behind. Clearing it means that the text checked below
  // can come only from the start call.
  app->status.reset();
  start_auto_aperture_job(*app);
  EXPECT_FALSE(app->pads_job);
  EXPECT_EQ(app->status, "未找到锡膏层或同面线路+阻焊层，请右键左侧图层手动指定开孔来源");
  EXPECT_EQ(app->toasts.toasts.back().kind, ToastKind::Warning);

  // A running extraction refuses a second start (the slot keeps its first start instant).
  auto g = gate();
  // The value waits behind the gate, so this job cannot finish during the test. Its start instant
  // of 1.0 serves as the mark by which the slot is recognised.
  app->pads_job.emplace(JobSlot<PadExtractionResult>{
      test::gated_value<PadExtractionResult>(g, PadExtractionResult{}), 1.0, {}});
  Board paste;
  paste.layers = {make_layer("t.gtp", LayerKind::Paste, LayerSide::Top)};
  paste.top_paste = 0;
  // This board has a usable paste source, so the refusal can come only from the occupied slot.
  // With the clock at 200, a replaced job would show 200 instead of 1.
  app->board = share_board(std::move(paste));
  clock->t = 200.0;
  start_auto_aperture_job(*app);
  EXPECT_EQ(app->pads_job->started_at, 1.0);
  g->open();
}

// The clock does not move between the two starts, so the start instant alone could not tell the
// jobs apart. The label, taken from the last part of the folder's path, does.
TEST_F(AppTest, ALoadReplacesARunningLoad) {
  const auto a = work.write("a/top_paste.gtp", test::paste_gerber(2)).parent_path();
  const auto b = work.write("b/top_paste.gtp", test::paste_gerber(3)).parent_path();
  start_load_job(*app, a, std::nullopt);
  start_load_job(*app, b, std::nullopt);
  EXPECT_EQ(app->load_job->tags.label, "b");
  EXPECT_EQ(app->load_job->started_at, clock->t);
  // Both results must be ready before the single poll. If the replaced job were still listened to,
  // its board would then be installed and its folder would show up in the recent list.
  ASSERT_TRUE(test::wait_for_workers());  // both loads have finished and sent
  poll_jobs(*app);
  ASSERT_TRUE(app->board);
  EXPECT_EQ(app->board->source_path, b);
  EXPECT_EQ(app->recent_folders, (RecentFolders{b}));  // the first board was never installed
}

TEST_F(AppTest, LoadLabelFallsBackToGerber) {
  // These two bytes are not valid UTF-8, so no label can be made from the path. The folder is not
  // created either, which makes the same job serve for the failure texts below.
  const std::filesystem::path odd = work.path() / std::string("\xff\xfe");
  start_load_job(*app, odd, std::nullopt);
  EXPECT_EQ(app->load_job->tags.label, "Gerber");
  EXPECT_FALSE(app->load_job->tags.project);
  // The counter must exist as soon as the job does, since the loading overlay reads it while the
  // worker runs. The assertion stops the test before the next line would dereference null.
  ASSERT_TRUE(app->load_job->tags.progress);
  EXPECT_EQ(app->load_job->tags.progress->done.load(), 0u);
  // A failed load must empty its slot too, otherwise this wait would run out.
  ASSERT_TRUE(poll_until_done([&] { return !app->load_job; }));
  ASSERT_TRUE(app->load_message);
  EXPECT_TRUE(app->load_message->starts_with("打开资料失败: ")) << *app->load_message;
  EXPECT_EQ(app->status, app->load_message);
  EXPECT_EQ(app->toasts.toasts.back().kind, ToastKind::Error);
}

TEST_F(AppTest, RecomputeReplacesAndCarriesItsGeneration) {
  schedule_recompute(*app, true);  // no board: nothing, not even the generation
  EXPECT_EQ(app->recompute_generation, 0u);
  EXPECT_FALSE(app->recompute_job);

  Board board;
  board.top_pads = test::make_pads(4);
  install(std::move(board));  // a board with pads recomputes at once: generation 1
  schedule_recompute(*app, false);
  schedule_recompute(*app, false);
  EXPECT_EQ(app->recompute_generation, 3u);
  // The tag must equal the newest generation, 1 from the install plus one for each of the two
  // calls. This is how a finished result is matched with the latest request.
  EXPECT_EQ(app->recompute_job->tags.generation, 3u);
  EXPECT_FALSE(app->recompute_job->tags.fit_view);
  ASSERT_TRUE(test::wait_for_workers());
  // One poll is enough although three recomputes were started: the two older ones were replaced,
  // so the revision rises by one and not by three.
  poll_jobs(*app);
  EXPECT_FALSE(app->recompute_job);
  EXPECT_EQ(app->revision, 1u);  // only the newest was applied
  EXPECT_EQ(app->top_apertures.size(), 4u);
}

// The source's name is used when the package is blank after trimming. A package that has text but
// loses all of it in cleaning gives PCB instead: ".." with the source "/b" does not become "b".
TEST(ExportPackageName, Fallbacks) {
  struct Case {
    std::string package;
    std::filesystem::path source;
    std::string expected;
  };
  // Cleaning drops separators, NUL characters and leading dots, then trims again:
  // "../../etc/passwd" becomes "etcpasswd", and "主板 / " loses its slash and the spaces around it.
  const Case cases[] = {
      {"  主板 V2 \t", "/boards/x", "主板 V2"},
      {"", "/boards/board_v2.zip", "board_v2.zip"},  // the archive's name, extension included
      {"   ", "/boards/rev1.2/", "rev1.2"},
      {"", "", "PCB"},
      {"", std::string("/boards/\xff"), "PCB"},  // not UTF-8
      {"../../etc/passwd", "/b", "etcpasswd"},   // one file-name component
      {std::string("a\0b", 3), "/b", "ab"},
      {"..", "/b", "PCB"},
      {"主板 / ", "/b", "主板"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.package);
    EXPECT_EQ(export_package_name(c.package, c.source), c.expected);
  }
}

// The number of recorded dialogs shows how far each start got: none without a board, one after the
// cancelled call, two after the answered one, and still two when a job is already running.
TEST_F(AppTest, ExportStartRules) {
  start_export_job(*app);  // no board: no dialog
  EXPECT_TRUE(ui->dialogs.empty());

  Board board;
  board.source_path = "/boards/demo";
  install(std::move(board));
  app->status.reset();
  // No answer is queued here, which the test's dialog treats as a cancel.
  start_export_job(*app);  // cancelled dialog: nothing
  ASSERT_EQ(ui->dialogs.size(), 1u);
  EXPECT_EQ(ui->dialogs[0].kind, "folder");
  EXPECT_EQ(ui->dialogs[0].dialog, (FileDialog{"选择导出目标文件夹", {}, std::nullopt, ""}));
  EXPECT_FALSE(app->export_job);
  EXPECT_FALSE(app->status);

  ui->folder_answers.push_back(work.path() / "out");
  start_export_job(*app);
  ASSERT_TRUE(app->export_job);
  start_export_job(*app);  // while one runs: no dialog opens
  EXPECT_EQ(ui->dialogs.size(), 2u);
  ASSERT_TRUE(poll_until_done([&] { return !app->export_job; }));
  // A board without openings gives no stencil, and the export says so.
  EXPECT_EQ(app->export_lines, (std::vector<std::string>{"未写出钢网文件：所选面没有任何开孔"}));
  ASSERT_TRUE(app->status);
  // Only the beginning is compared, because the text goes on inside the bracket.
  EXPECT_TRUE(app->status->starts_with("导出未完成：没有任何开孔，未写出钢网文件（"))
      << *app->status;
}

// The first number is the position in the layer list, the second the side that shall receive the
// openings. With two layers, 2 is the first position outside.
TEST_F(AppTest, LayerSourceStartRules) {
  start_layer_source_job(*app, 0, 0);  // no board
  EXPECT_FALSE(app->layer_source_job);
  Board board;
  board.layers = {make_layer("a.gtl", LayerKind::Copper, LayerSide::Top),
                  make_layer("b.txt", LayerKind::Unknown, LayerSide::None, false)};
  install(std::move(board));
  start_layer_source_job(*app, 1, 0);  // not parsed
  start_layer_source_job(*app, 2, 0);  // outside the list
  EXPECT_FALSE(app->layer_source_job);
  // The layer itself is a top layer, yet side 1 is accepted and kept in the tags: the side comes
  // from the caller and not from the layer.
  start_layer_source_job(*app, 0, 1);
  ASSERT_TRUE(app->layer_source_job);
  EXPECT_EQ(app->layer_source_job->tags.label, "a.gtl");
  EXPECT_EQ(app->layer_source_job->tags.side_code, 1);
  clock->t = 300.0;
  // Nothing polls between the two starts, so the slot is still filled however fast the worker was.
  // A replacement would show side 0 and the instant 300.
  start_layer_source_job(*app, 0, 0);  // refused while one runs
  EXPECT_EQ(app->layer_source_job->tags.side_code, 1);
  EXPECT_NE(app->layer_source_job->started_at, 300.0);
}

}  // namespace
}  // namespace kv
