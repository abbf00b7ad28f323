// What the results of the load and pad-extraction jobs do to the App.
#include <gtest/gtest.h>

#include "app/board_access.h"
#include "app/current_side.h"
#include "app/jobs.h"
#include "app/pad_remap.h"
#include "app/poll_jobs.h"
#include "app_test_support.h"
#include "core/geometry/kernel.h"
#include "store/recent_folders.h"

namespace kv {
namespace {

using namespace std::chrono_literals;
using test::AppTest;
using test::gated_value;
using test::make_layer;
using test::make_pad;
using test::make_pads;

// Dirties every field a new board resets.
void dirty_everything(App& a) {
  a.load_message = "old";
  a.selection = {1, 2};
  a.selected_objects = {{0, 1}};
  a.matched_pad_highlight = {3};
  a.drill_highlight = DrillHighlight{300, 0};
  a.aperture_tables_layer = 2;
  a.canvas_view.mirror_x = true;
  a.canvas_view.quarter_turns = 3;
  a.overlay_layers = {5};
  a.fill_mesh_cache.emplace(1, nullptr);
  a.outline_mesh_cache.emplace(1, nullptr);
  a.pending_fill_meshes.emplace(4, make_channel<SharedLayerMesh>().receiver);
  a.pending_outline_meshes.emplace(4, make_channel<SharedLayerMesh>().receiver);
  a.pads_job.emplace(
      JobSlot<PadExtractionResult>{make_channel<PadExtractionResult>().receiver, 0.0, {}});
  a.layer_source_job.emplace(JobSlot<LayerSourceResult, LayerSourceTags>{
      make_channel<LayerSourceResult>().receiver, 0.0, {}});
  a.recompute_job.emplace(
      JobSlot<RecomputeResult, RecomputeTags>{make_channel<RecomputeResult>().receiver, 0.0, {}});
  a.scene3d_job.emplace(
      JobSlot<DepthSceneResult, Scene3dTags>{make_channel<DepthSceneResult>().receiver, 0.0, {}});
  a.pending_reference_jobs.emplace_back();
  a.undo_stack.resize(3);
  a.redo_stack.resize(1);
  a.step_regions.resize(1);
  a.merge_boards.resize(1);
  a.top_glue_dots.resize(1);
  a.bottom_glue_dots.resize(1);
  a.top_apertures.resize(2);
  a.bottom_apertures.resize(2);
  push_dfm_issue(a.top_dfm_report, DfmIssue{});
  push_dfm_issue(a.bottom_dfm_report, DfmIssue{});
  a.ignored_issues = {IgnoredIssueKey{1, false, DfmIssueKind::AreaRatio}};
  a.reference_layers.resize(2);
  a.active_reference = 1;
  a.dirty = true;
  a.pending_command = FileCommand{FileCommandKind::OpenPath, "/x"};
  a.show_top = false;
  a.show_bottom = true;
  set_current_side(a);
  a.project_path = "/old.ovproj";
  a.edits.top_overrides[1] = {};
  a.spec.thickness = 0.2;
  a.canvas_view.fit_pending = false;
  a.scene_2d_fingerprint = 1;
  a.scene_3d_fingerprint = 2;
  a.orbit_camera.distance = 5;
  a.orbit_camera.target = {9, 9, 9};
}

TEST_F(AppTest, APlainLoadResetsWhatBelongedToTheOldBoard) {
  Board first;
  first.source_path = "/boards/first";
  install(std::move(first));
  EXPECT_TRUE(app->show_right_panel);  // the first board opens the inspector
  EXPECT_TRUE(app->open_right_panel_request);
  app->show_right_panel = false;
  app->open_right_panel_request = false;

  dirty_everything(*app);
  Board board;
  board.source_path = "/boards/second";
  board.layers = {make_layer("d.drl", LayerKind::Drill, LayerSide::None),
                  make_layer("o.gko", LayerKind::Outline, LayerSide::None)};
  board.outline_layer = 1;
  install(std::move(board));
  const App& a = *app;
  EXPECT_FALSE(a.load_message);
  EXPECT_TRUE(a.selection.empty() && a.selected_objects.empty() && a.matched_pad_highlight.empty());
  EXPECT_FALSE(a.drill_highlight || a.aperture_tables_layer);
  EXPECT_FALSE(a.canvas_view.mirror_x);
  EXPECT_EQ(a.canvas_view.quarter_turns, 0);
  EXPECT_EQ(a.overlay_layers, (std::set<std::size_t>{0}));  // the first parsed non-outline layer
  // The old meshes and jobs are gone; the overlay layer's fill mesh is requested (its job
  // may already have delivered within the same poll).
  EXPECT_FALSE(a.fill_mesh_cache.contains(1) || a.pending_fill_meshes.contains(4));
  EXPECT_TRUE(a.fill_mesh_cache.contains(0) || a.pending_fill_meshes.contains(0));
  EXPECT_TRUE(a.outline_mesh_cache.empty() && a.pending_outline_meshes.empty());
  EXPECT_FALSE(a.pads_job || a.layer_source_job || a.recompute_job || a.scene3d_job);
  EXPECT_TRUE(a.pending_reference_jobs.empty());
  EXPECT_TRUE(a.undo_stack.empty() && a.redo_stack.empty());
  EXPECT_TRUE(a.step_regions.empty() && a.merge_boards.empty());
  EXPECT_TRUE(a.top_glue_dots.empty() && a.bottom_glue_dots.empty());
  EXPECT_TRUE(a.top_apertures.empty() && a.bottom_apertures.empty());
  EXPECT_EQ(a.top_dfm_report, DfmReport{});
  EXPECT_EQ(a.bottom_dfm_report, DfmReport{});
  EXPECT_TRUE(a.ignored_issues.empty());
  EXPECT_TRUE(a.reference_layers.empty());
  EXPECT_FALSE(a.active_reference);
  EXPECT_FALSE(a.dirty);
  EXPECT_FALSE(a.pending_command);
  EXPECT_TRUE(a.show_top);
  EXPECT_FALSE(a.show_bottom);
  EXPECT_EQ(a.current_side, 0);
  EXPECT_FALSE(a.project_path);              // a plain load leaves no project
  EXPECT_EQ(a.edits, ManualEditSnapshot{});  // nor its edits
  EXPECT_EQ(a.spec.thickness, 0.2);          // the parameters survive a plain load
  EXPECT_TRUE(a.canvas_view.fit_pending);
  EXPECT_NE(a.scene_2d_fingerprint, 1u);  // rebuilt at once for the new board
  EXPECT_FALSE(a.scene_3d_fingerprint);
  // A board without a box spans one 1 mm copy at the origin: 1.15 × 50 away, aimed at its
  // middle.
  EXPECT_FLOAT_EQ(a.orbit_camera.distance, 57.5f);
  EXPECT_EQ(a.orbit_camera.target, (std::array<float, 3>{0.5f, 0.5f, 0}));
  EXPECT_FALSE(a.show_right_panel);  // only the first board opens it
  EXPECT_EQ(a.status, "原图已加载，确认参数后点击「开始自动开孔」");
  EXPECT_FALSE(a.recompute_job);  // no pads: nothing to recompute yet
  EXPECT_EQ(a.recent_folders, (RecentFolders{"/boards/second", "/boards/first"}));
  EXPECT_EQ(load_recent_folders().value, a.recent_folders);  // written at once
}

TEST_F(AppTest, AProjectLoadBringsItsParametersEditsAndPads) {
  Board board;
  board.top_pads = make_pads(3);
  board.bottom_pads = make_pads(2, LayerSide::Bottom);
  board.summary = "顶层 3 焊盘 / 底层 2 焊盘";
  ProjectLoad project;
  project.project_path = "/jobs/a.ovproj";
  project.spec.thickness = 0.1;
  project.edits.top_confirmed = {2};
  install(std::move(board), project);
  EXPECT_EQ(app->project_path, std::filesystem::path("/jobs/a.ovproj"));
  EXPECT_EQ(app->spec.thickness, 0.1);
  EXPECT_EQ(app->edits.top_confirmed, (PadIdSet{2}));
  EXPECT_EQ(app->initial_top_pads.size(), 3u);
  EXPECT_EQ(app->initial_bottom_pads.size(), 2u);
  EXPECT_EQ(app->top_size_groups.size(), 1u);
  EXPECT_EQ(app->top_size_groups[0].count, 3u);
  EXPECT_TRUE(app->overlay_layers.empty());  // a board with pads needs no overlay
  EXPECT_EQ(app->status, "顶层 3 焊盘 / 底层 2 焊盘");
  ASSERT_TRUE(app->recompute_job);
  EXPECT_TRUE(app->recompute_job->tags.fit_view);
  ASSERT_TRUE(poll_until_done([&] { return !app->recompute_job; }));
  ASSERT_EQ(app->top_apertures.size(), 3u);
  EXPECT_EQ(app->revision, 1u);
}

TEST(OverlayLayer, ChoiceTable) {
  auto board = [](std::vector<LayerRecord> layers) {
    Board b;
    b.layers = std::move(layers);
    return b;
  };
  Board paste = board({make_layer("t.gtl", LayerKind::Copper, LayerSide::Top),
                       make_layer("b.gbp", LayerKind::Paste, LayerSide::Bottom)});
  paste.bottom_paste = 1;
  const Board bottom_copper = board({make_layer("b.gbl", LayerKind::Copper, LayerSide::Bottom),
                                     make_layer("t.gts", LayerKind::SolderMask, LayerSide::Top)});
  const Board unparsed_copper =
      board({make_layer("t.gtl", LayerKind::Copper, LayerSide::Top, false),
             make_layer("t.gts", LayerKind::SolderMask, LayerSide::Top)});
  Board outline_only = board({make_layer("o.gko", LayerKind::Outline, LayerSide::None),
                              make_layer("x.gbr", LayerKind::Unknown, LayerSide::None)});
  outline_only.outline_layer = 0;
  Board no_outline_record = board({make_layer("o.gko", LayerKind::Outline, LayerSide::None)});
  const Board nothing_parsed =
      board({make_layer("r.txt", LayerKind::Report, LayerSide::None, false)});
  EXPECT_EQ(choose_overlay_layer(paste), 1u);
  EXPECT_EQ(choose_overlay_layer(bottom_copper), 0u);
  EXPECT_EQ(choose_overlay_layer(unparsed_copper), 1u);
  EXPECT_EQ(choose_overlay_layer(outline_only), 1u);
  EXPECT_EQ(choose_overlay_layer(no_outline_record), 0u);  // no outline layer chosen
  EXPECT_EQ(choose_overlay_layer(nothing_parsed), std::nullopt);
}

TEST(PadExtractionMessage, SidesFiltersAndShortestMilliseconds) {
  PadExtractionResult r;
  EXPECT_EQ(pad_extraction_message(r), std::nullopt);
  r.top.pads = make_pads(3);
  r.elapsed_ms = 12.5;
  EXPECT_EQ(pad_extraction_message(r), "自动开孔完成: 顶层 3 焊盘 (12.5ms，Ctrl+Z 可撤销)");
  r.bottom.pads = make_pads(2, LayerSide::Bottom);
  r.top.removed_vias = 4;
  r.bottom.removed_vias = 1;
  r.bottom.removed_marks = 2;
  r.top.removed_test_points = 1;
  r.elapsed_ms = 0.1 + 0.2;  // no rounding: the figure reads back exactly
  EXPECT_EQ(pad_extraction_message(r),
            "自动开孔完成: 顶层 3 焊盘 / 底层 2 焊盘 · 已过滤 过孔/通孔 5 / Mark 点 2 / 测试点 1 "
            "(0.30000000000000004ms，Ctrl+Z 可撤销)");
  r.elapsed_ms = 7.0;
  r.top.pads.clear();
  EXPECT_EQ(
      pad_extraction_message(r),
      "自动开孔完成: 底层 2 焊盘 · 已过滤 过孔/通孔 5 / Mark 点 2 / 测试点 1 (7ms，Ctrl+Z 可撤销)");
}

class PadResultTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    Board board;
    board.layers = {make_layer("t.gtp", LayerKind::Paste, LayerSide::Top),
                    make_layer("b.gbl", LayerKind::Copper, LayerSide::Bottom)};
    board.top_paste = 0;
    install(std::move(board));
    // The paste layer shown for a board without pads is meshed by a real job: let it land,
    // so that its pending poll does not follow the repaints the results ask for.
    EXPECT_TRUE(poll_until_done([&] { return app->pending_fill_meshes.empty(); }));
  }
  void deliver(PadExtractionResult r) {
    auto g = gate();
    app->pads_job.emplace(JobSlot<PadExtractionResult>{gated_value(g, std::move(r)), 0.0, {}});
    g->open();
    ASSERT_TRUE(poll_until_done([&] { return !app->pads_job; }));
  }
  void deliver(LayerSourceResult r, LayerSourceTags tags) {
    auto g = gate();
    app->layer_source_job.emplace(JobSlot<LayerSourceResult, LayerSourceTags>{
        gated_value(g, std::move(r)), 0.0, std::move(tags)});
    g->open();
    ASSERT_TRUE(poll_until_done([&] { return !app->layer_source_job; }));
  }
};

TEST_F(PadResultTest, TwoSideExtraction) {
  std::weak_ptr<const Board> before = app->board;
  auto job_copy = app->board;  // a job still holding the board sees no change
  PadExtractionResult r;
  r.top.pads = make_pads(3);
  r.bottom.pads = make_pads(2, LayerSide::Bottom);
  r.top.removed_marks = 1;
  r.elapsed_ms = 2.25;
  deliver(std::move(r));
  EXPECT_TRUE(job_copy->top_pads.empty());
  EXPECT_EQ(app->board->top_pads.size(), 3u);
  EXPECT_EQ(app->board->bottom_pads.size(), 2u);
  EXPECT_EQ(app->initial_top_pads.size(), 3u);
  EXPECT_EQ(app->bottom_size_groups.size(), 1u);
  ASSERT_EQ(app->undo_stack.size(), 1u);  // one step, holding the pads before
  ASSERT_TRUE(app->undo_stack[0].pads);
  EXPECT_TRUE(app->undo_stack[0].pads->first.empty());
  EXPECT_TRUE(app->dirty);
  EXPECT_EQ(app->status,
            "自动开孔完成: 顶层 3 焊盘 / 底层 2 焊盘 · 已过滤 Mark 点 1 (2.25ms，Ctrl+Z 可撤销)");
  EXPECT_EQ(app->toasts.toasts.back().kind, ToastKind::Success);
  ASSERT_TRUE(app->recompute_job);
  EXPECT_FALSE(app->recompute_job->tags.fit_view);

  // A second extraction keeps the initial pads of the first; an empty side keeps its pads.
  PadExtractionResult again;
  again.top.pads = make_pads(4);
  deliver(std::move(again));
  EXPECT_EQ(app->board->top_pads.size(), 4u);
  EXPECT_EQ(app->board->bottom_pads.size(), 2u);
  EXPECT_EQ(app->initial_top_pads.size(), 3u);
}

TEST_F(PadResultTest, BottomOnlyShowsTheBottomAndNothingWarns) {
  PadExtractionResult r;
  r.bottom.pads = make_pads(2, LayerSide::Bottom);
  deliver(std::move(r));
  EXPECT_FALSE(app->show_top);
  EXPECT_TRUE(app->show_bottom);
  EXPECT_EQ(app->current_side, 1);

  const std::size_t steps = app->undo_stack.size();
  deliver(PadExtractionResult{});
  EXPECT_EQ(app->status, "未提取到有效焊盘，可右键左侧图层手动指定开孔来源");
  EXPECT_EQ(app->toasts.toasts.back().kind, ToastKind::Warning);
  EXPECT_EQ(app->undo_stack.size(), steps);  // nothing replaced: no undo step
}

// A side whose source gave too many pads, or ran out of memory, keeps what it had and the
// reason is shown as an error; the other side is applied as usual.
TEST_F(PadResultTest, ARefusedSideKeepsItsPadsAndSaysWhy) {
  PadExtractionResult first;
  first.top.pads = make_pads(3);
  deliver(std::move(first));

  PadExtractionResult r;
  r.top.refused = "顶层焊盘约 250000 个，超过每面 200000 个的上限，未提取焊盘";
  r.bottom.pads = make_pads(2, LayerSide::Bottom);
  deliver(std::move(r));
  EXPECT_EQ(app->board->top_pads.size(), 3u);
  EXPECT_EQ(app->board->bottom_pads.size(), 2u);
  EXPECT_EQ(app->status, "顶层焊盘约 250000 个，超过每面 200000 个的上限，未提取焊盘");
  EXPECT_EQ(app->toasts.toasts.back().kind, ToastKind::Error);

  PadExtractionResult both;
  both.top.refused = "内存不足，未能提取顶层焊盘";
  both.bottom.refused = "内存不足，未能提取底层焊盘";
  deliver(std::move(both));
  EXPECT_EQ(app->status, "内存不足，未能提取顶层焊盘；内存不足，未能提取底层焊盘");
  EXPECT_EQ(app->board->top_pads.size(), 3u);

  const std::size_t steps = app->undo_stack.size();
  LayerSourceResult layer;
  layer.refused = "底层焊盘约 250000 个，超过每面 200000 个的上限，未提取焊盘";
  deliver(std::move(layer), LayerSourceTags{"b.gbl", 1, 1});
  EXPECT_EQ(app->status, "「b.gbl」：底层焊盘约 250000 个，超过每面 200000 个的上限，未提取焊盘");
  EXPECT_EQ(app->board->bottom_pads.size(), 2u);
  EXPECT_FALSE(app->board->bottom_paste);
  EXPECT_EQ(app->undo_stack.size(), steps);
}

TEST_F(PadResultTest, ReextractionCarriesEditsByPadSignature) {
  PadExtractionResult first;
  first.top.pads = make_pads(4);  // ids 1..4 at x = 0, 2, 4, 6
  deliver(std::move(first));
  app->edits.top_overrides[2] = {rect_ring(2, 0, 0.8, 0.4)};
  app->edits.top_overrides[4] = {};  // no opening
  app->edits.top_confirmed = {3, 4};
  app->edits.bot_confirmed = {1};  // the other side is not touched

  // Other filters: the pad at x = 0 is gone and a new one appears at x = 7, so ids shift.
  PadExtractionResult again;
  again.top.pads = {make_pad(1, 2, 0), make_pad(2, 4, 0), make_pad(3, 6.0004, 0),
                    make_pad(4, 7, 0)};
  again.top.pads[1].width = 1.2;  // the pad at x = 4 changed size: its edits cannot follow
  deliver(std::move(again));
  EXPECT_EQ(app->edits.top_overrides.size(), 2u);
  EXPECT_EQ(app->edits.top_overrides.at(1), (PolygonSet{rect_ring(2, 0, 0.8, 0.4)}));
  EXPECT_TRUE(app->edits.top_overrides.at(3).empty());
  EXPECT_EQ(app->edits.top_confirmed, (PadIdSet{3}));
  EXPECT_EQ(app->edits.bot_confirmed, (PadIdSet{1}));
  EXPECT_EQ(app->status,
            "重新提取焊盘后，1 个焊盘的手动开孔修改找不到对应焊盘，已移除（Ctrl+Z 可撤销）");
  // One undo step brings back the old pads and the old edits together.
  const UndoSnapshot& step = app->undo_stack.back();
  ASSERT_TRUE(step.pads);
  EXPECT_EQ(step.pads->first.size(), 4u);
  EXPECT_EQ(step.edits.top_overrides.count(2), 1u);
  EXPECT_EQ(step.edits.top_confirmed, (PadIdSet{3, 4}));
}

TEST(PadRemap, EachNewPadTakesOneOldPad) {
  ManualEditSnapshot edits;
  edits.top_confirmed = {1, 2};
  // Two stacked pads with the same signature, extracted again as two stacked pads.
  const std::vector<PadRecord> old_pads{make_pad(1, 0, 0), make_pad(2, 0, 0)};
  const std::vector<PadRecord> new_pads{make_pad(5, 0, 0), make_pad(6, 0, 0)};
  EXPECT_EQ(remap_side_edits(edits, LayerSide::Top, old_pads, new_pads), 0u);
  EXPECT_EQ(edits.top_confirmed, (PadIdSet{5, 6}));
  EXPECT_EQ(remap_side_edits(edits, LayerSide::Top, new_pads, {make_pad(1, 0, 0)}), 1u);
  EXPECT_EQ(edits.top_confirmed, (PadIdSet{1}));
  // Another shape is another pad.
  EXPECT_EQ(remap_side_edits(edits, LayerSide::Top, {make_pad(1, 0, 0)},
                             {make_pad(1, 0, 0, 1.0, 0.5, PadShape::Obround)}),
            1u);
}

TEST_F(PadResultTest, OneLayerSource) {
  deliver(LayerSourceResult{make_pads(5, LayerSide::Bottom), 3.5, {}},
          LayerSourceTags{"b.gbl", 1, 1});
  EXPECT_EQ(app->board->bottom_pads.size(), 5u);
  EXPECT_EQ(app->board->bottom_paste, 1u);
  EXPECT_EQ(app->bottom_size_groups.size(), 1u);
  EXPECT_TRUE(app->initial_bottom_pads.empty());  // not changed by a one-layer extraction
  EXPECT_TRUE(app->show_bottom);
  EXPECT_TRUE(app->show_top);
  EXPECT_EQ(app->current_side, 2);
  EXPECT_TRUE(app->dirty);
  EXPECT_EQ(app->undo_stack.size(), 1u);
  EXPECT_EQ(app->status, "已将「b.gbl」设为底层开孔来源（5 个焊盘，3.5ms，可 Ctrl+Z 撤销）");
  EXPECT_EQ(ui->repaints.back(), 0ms);  // the new source is drawn at once

  // A side code other than 0 or 1 leaves the board alone and still reports.
  deliver(LayerSourceResult{make_pads(1), 1.0, {}}, LayerSourceTags{"t.gtp", 0, 7});
  EXPECT_EQ(app->board->top_pads.size(), 0u);
  EXPECT_EQ(app->status, "已将「t.gtp」设为顶层开孔来源（1 个焊盘，1ms，可 Ctrl+Z 撤销）");
}

TEST_F(AppTest, CurrentSideFollowsTheToggles) {
  struct Case {
    bool top, bottom;
    float pitch_before;
    std::uint8_t side;
    float pitch_after;
    bool apertures;
  };
  for (const Case& c :
       {Case{false, true, 0.2f, 1, -0.45f, true}, Case{false, true, 1.5f, 1, -1.35f, true},
        Case{true, true, 0.2f, 2, 0.2f, true}, Case{false, false, 0.2f, 0, 0.2f, false}}) {
    app->show_top = true;
    app->show_bottom = false;
    set_current_side(*app);
    app->orbit_camera.pitch = c.pitch_before;
    app->selection = {4};
    app->scene_2d_fingerprint = 1;
    app->show_top = c.top;
    app->show_bottom = c.bottom;
    set_current_side(*app);
    EXPECT_EQ(app->current_side, c.side);
    EXPECT_FLOAT_EQ(app->orbit_camera.pitch, c.pitch_after);
    EXPECT_EQ(app->show_apertures, c.apertures);
    EXPECT_EQ(app->selection.empty(), c.side != 0);  // cleared only on a change of side
    EXPECT_FALSE(app->scene_2d_fingerprint);
  }
}

TEST_F(AppTest, TheCameraIsAimedAtTheScene) {
  app->scene_bounds.scene_2d.bounds = {10, 20, 70, 100};
  app->orbit_camera.yaw = 0.3f;
  aim_orbit_camera(*app);
  EXPECT_FLOAT_EQ(app->orbit_camera.distance, 115.0f);  // 1.15 × hypot(60, 80)
  EXPECT_EQ(app->orbit_camera.target, (std::array<float, 3>{40, 60, 0}));
  EXPECT_FLOAT_EQ(app->orbit_camera.yaw, 0.3f);
}

}  // namespace
}  // namespace kv
