// The side panels' requests: their order within one frame, removing reference layers, the
// two difference-row fixes with their undo, the difference report, the overlay switches,
// cancelling an aperture source and the locate requests.
#include <gtest/gtest.h>

#include <fstream>

#include "app/panel_requests.h"
#include "app/poll_jobs.h"
#include "app/undo.h"
#include "app_test_support.h"
#include "core/geometry/kernel.h"

namespace kv {
namespace {

using test::AppTest;
using test::make_layer;
using test::make_pad;
using test::make_pads;

// Only the id and the name are set; tests add pads, findings and the bound side where they need
// them.
ReferenceLayer reference(std::uint64_t id, std::string name = "ref.gtp") {
  ReferenceLayer l;
  l.id = id;
  l.name = std::move(name);
  return l;
}

// Layer 1 is not parsed, so it must be left out of the overlays. The three top pads carry the ids
// 1 to 3, and the bottom starts without source or pads.
class PanelRequestTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    Board board;
    board.layers.push_back(make_layer("a.gtp", LayerKind::Paste, LayerSide::Top));
    board.layers.push_back(make_layer("b.gbr", LayerKind::Unknown, LayerSide::None, false));
    board.layers.push_back(make_layer("c.gtl", LayerKind::Copper, LayerSide::Top));
    board.top_paste = 0;
    board.top_pads = make_pads(3);
    install(std::move(board));
    // Installing the board may show layers and change the dirty mark. Both are put back so that
    // the tests see only what their own requests do.
    app->overlay_layers.clear();
    app->dirty = false;
  }
};

// The new active position is that of the removed layer, limited to the last one left: removing id
// 3 at position 2 leaves two layers, so position 1 becomes active. The layer that was active
// before plays no part.
TEST_F(PanelRequestTest, RemovingAReferenceLayerActivatesTheOneNowAtItsPlace) {
  struct Case {
    std::vector<std::uint64_t> ids;
    std::optional<std::size_t> active;
    std::uint64_t remove;
    std::optional<std::size_t> expected;
  };
  const Case cases[] = {
      {{1, 2, 3}, 0, 3, 1},       // the last removed: the new last one
      {{1, 2, 3}, 2, 1, 0},       // the first removed: whichever was active
      {{1, 2, 3}, 0, 2, 1},       // the middle: the one that moved up
      {{5}, 0, 5, std::nullopt},  // the only one: none
      {{1, 2}, 1, 9, 1},          // an unknown id changes nothing
  };
  for (const Case& c : cases) {
    app->reference_layers.clear();
    for (auto id : c.ids) app->reference_layers.push_back(reference(id));
    app->active_reference = c.active;
    // A set value, so that its clearing shows that the 2-D scene will be rebuilt. The unknown id
    // must leave it alone.
    app->scene_2d_fingerprint = 7;
    OutlinerRequests r;
    r.remove_reference = c.remove;
    handle_outliner_requests(*app, r);
    EXPECT_EQ(app->active_reference, c.expected) << "remove " << c.remove;
    const bool removed = c.remove != 9;
    EXPECT_EQ(app->reference_layers.size(), c.ids.size() - (removed ? 1 : 0));
    EXPECT_EQ(app->scene_2d_fingerprint.has_value(), !removed);
  }
}

TEST_F(PanelRequestTest, AnAreaDifferenceTakesTheReferenceShapeAndCanBeUndone) {
  ReferenceLayer l = reference(1);
  // The reference pad has the id 1 while the finding names our pad 2. The new shape must be stored
  // under 2, taken from the pad that ref_index points to.
  PadRecord ref = make_pad(1, 2.0, 0.0, 1.2, 0.6);
  ref.holes = {rect_ring(1.9, -0.1, 2.1, 0.1)};
  l.pads = {ref};
  CompareFinding f;
  f.kind = CompareKind::AreaDiff;
  f.pad_id = 2;
  f.ref_index = 0;
  l.findings = {f};
  app->reference_layers.push_back(l);

  OutlinerRequests r;
  // The row is a position in the layer's list of findings.
  r.difference_row = 0;
  handle_outliner_requests(*app, r);
  ASSERT_EQ(app->edits.top_overrides.count(2), 1u);
  const PolygonSet& outline = app->edits.top_overrides.at(2);
  ASSERT_EQ(outline.size(), 2u);  // outer ring, then the hole
  EXPECT_EQ(outline[0], ref.outline);
  EXPECT_EQ(outline[1], ref.holes[0]);
  // Taking over the shape also confirms the pad. Both changes belong to one step, so the single
  // undo below removes them together.
  EXPECT_TRUE(app->edits.top_confirmed.contains(2));
  EXPECT_EQ(app->status, "已按参考层形状替换焊盘 #2");
  EXPECT_TRUE(app->dirty);
  EXPECT_TRUE(app->recompute_job);

  undo(*app);
  EXPECT_TRUE(app->edits.top_overrides.empty());
  EXPECT_TRUE(app->edits.top_confirmed.empty());

  // A stale index, or a finding without a reference pad, does nothing.
  app->reference_layers[0].findings[0].ref_index = 5;
  // The finding now points at reference pad 5 of a list of one, and row 3 lies beyond the only
  // finding. The indices have to be checked before an undo step is recorded, or the stack would
  // grow by steps that change nothing.
  const auto steps = app->undo_stack.size();
  handle_outliner_requests(*app, r);
  r.difference_row = 3;
  handle_outliner_requests(*app, r);
  EXPECT_EQ(app->undo_stack.size(), steps);
}

// The opening goes to the side that the reference layer is compared with, not to the side on view,
// and that side is then switched on so that the new pad can be seen.
TEST_F(PanelRequestTest, AMissingOpeningJoinsTheComparedSideAndCanBeUndone) {
  ReferenceLayer l = reference(1);
  l.bound_side = 1;  // compared with the bottom, which has no pads yet
  // The reference pad's own id 9 is not taken over: ids are counted per side of our board, so the
  // first pad on the empty bottom becomes 1.
  l.pads = {make_pad(9, 3.0, 4.0)};
  CompareFinding f;
  f.kind = CompareKind::MissingHere;
  f.ref_index = 0;
  f.center = {3.0, 4.0};
  l.findings = {f};
  app->reference_layers.push_back(l);
  app->recompute_job.reset();

  OutlinerRequests r;
  r.difference_row = 0;
  handle_outliner_requests(*app, r);
  ASSERT_EQ(app->board->bottom_pads.size(), 1u);
  EXPECT_EQ(app->board->bottom_pads[0].id, 1u);
  EXPECT_EQ(app->board->bottom_pads[0].side, LayerSide::Bottom);
  EXPECT_TRUE(app->show_bottom);
  EXPECT_EQ(app->current_side, 2);  // both sides shown now
  // The size groups have to follow the new pad without waiting for the recompute job.
  EXPECT_FALSE(app->bottom_size_groups.empty());
  EXPECT_EQ(app->status, "已从参考层补开焊盘 #1 (3.00, 4.00)");
  EXPECT_TRUE(app->dirty);
  EXPECT_EQ(app->undo_stack.size(), 1u);

  // The next one on the top side gets the largest id there + 1.
  app->reference_layers[0].bound_side = 0;
  handle_outliner_requests(*app, r);
  // The top pads hold the ids 1 to 3, so the same finding, bound to the top now, gives 4.
  EXPECT_EQ(app->board->top_pads.back().id, 4u);

  // Each opening was its own step. The first undo takes back the top pad, the second the bottom
  // one.
  undo(*app);
  undo(*app);
  EXPECT_TRUE(app->board->bottom_pads.empty());
  EXPECT_EQ(app->board->top_pads.size(), 3u);
}

TEST_F(PanelRequestTest, TheDifferenceReportProposesTheLayerNameWithUnderscores) {
  // Every dot is replaced, including the one before the extension, so that the proposed name has
  // only the dot of .csv.
  EXPECT_EQ(difference_report_file_name("top.paste.gtp"), "top_paste_gtp_compare_diff.csv");

  ReferenceLayer l = reference(1, "old.gtp");
  CompareFinding f;
  f.kind = CompareKind::OnlyOurs;
  f.pad_id = 1;
  l.findings = {f};
  app->reference_layers.push_back(l);
  const auto path = work.path() / "diff.csv";
  // The same request runs three times: with a path that can be written, with one that cannot, and
  // with no answer left, which counts as a cancel.
  ui->file_answers.push_back(path);
  OutlinerRequests r;
  r.export_difference_report = true;
  handle_outliner_requests(*app, r);
  ASSERT_EQ(ui->dialogs.size(), 1u);
  EXPECT_EQ(ui->dialogs[0].kind, "save");
  EXPECT_EQ(ui->dialogs[0].dialog.title, "导出钢网对比差异报告 (CSV)");
  EXPECT_EQ(ui->dialogs[0].dialog.proposed_name, "old_gtp_compare_diff.csv");
  EXPECT_EQ(ui->dialogs[0].dialog.filters, (std::vector<FileFilter>{{"CSV 表格", {"csv"}}}));
  EXPECT_EQ(app->status, "已导出 1 条对比差异到 " + path.string());
  EXPECT_TRUE(std::filesystem::exists(path));

  // The folder in this path does not exist, so the file cannot be created and the failure has to
  // reach the status.
  ui->file_answers.push_back(work.path() / "missing" / "x.csv");
  handle_outliner_requests(*app, r);
  ASSERT_TRUE(app->status);
  EXPECT_TRUE(app->status->starts_with("导出对比报告失败: ")) << *app->status;

  // A known text, so that a cancelled dialog can be seen to leave the status alone.
  app->status = "unchanged";
  handle_outliner_requests(*app, r);  // cancelled
  EXPECT_EQ(app->status, "unchanged");
}

// All three switches are set in one frame, so the result depends on their order: {2} is emptied,
// showing all gives {0, 2}, and the toggle takes 0 away again, leaving {2}. With the toggle first,
// layer 0 would end up shown.
TEST_F(PanelRequestTest, OverlaySwitchesRunInOrderAndRequestEachMeshOnce) {
  app->overlay_layers = {2};
  app->pending_fill_meshes.clear();
  OutlinerRequests r;
  r.hide_all_overlays = true;  // empties, then show all adds the parsed layers, then toggle
  r.show_all_overlays = true;
  r.toggle_overlay = 0;
  handle_outliner_requests(*app, r);
  EXPECT_EQ(app->overlay_layers, (std::set<std::size_t>{2}));  // layer 1 was never parsed
  // Showing all asked for the meshes of layers 0 and 2, and hiding layer 0 again does not withdraw
  // its request. Waiting and finished meshes are added up, so the check does not depend on where
  // each one is.
  EXPECT_EQ(app->pending_fill_meshes.size() + app->fill_mesh_cache.size(), 2u);

  // Showing all again requests nothing for the layer already shown.
  ASSERT_TRUE(poll_until_done([&] { return app->pending_fill_meshes.empty(); }));
  // Without its cached mesh, layer 2 would have to show up among the pending ones if it were
  // requested again. Being shown already is what keeps it out.
  app->fill_mesh_cache.erase(2);
  OutlinerRequests show;
  show.show_all_overlays = true;
  handle_outliner_requests(*app, show);
  EXPECT_EQ(app->overlay_layers, (std::set<std::size_t>{0, 2}));
  EXPECT_EQ(app->pending_fill_meshes.count(2), 0u);
}

TEST_F(PanelRequestTest, CancellingASourceClearsTheSideInOneUndoStep) {
  app->status.reset();
  app->toasts.toasts.clear();
  OutlinerRequests r;
  // There is nothing to clear on this side, so the request must leave no undo step, toast or
  // status behind.
  r.cancel_source = 1;  // the bottom has neither source nor pads
  handle_outliner_requests(*app, r);
  EXPECT_TRUE(app->undo_stack.empty());
  EXPECT_TRUE(app->toasts.toasts.empty());
  EXPECT_FALSE(app->status);

  // Pad 1 is about to disappear with its side, so the selection has to be emptied as well and must
  // not keep an id without a pad.
  app->selection = {1};
  r.cancel_source = 0;
  handle_outliner_requests(*app, r);
  EXPECT_FALSE(app->board->top_paste);
  EXPECT_TRUE(app->board->top_pads.empty());
  EXPECT_TRUE(app->selection.empty());
  EXPECT_TRUE(app->top_size_groups.empty());
  EXPECT_TRUE(app->dirty);  // the undo step marks the changed work
  EXPECT_TRUE(app->recompute_job);
  EXPECT_EQ(app->status, "已取消顶层开孔来源并清空顶层开孔（Ctrl+Z 可恢复）");
  // Source and pads go in one step, so a single undo brings the pads back.
  ASSERT_EQ(app->undo_stack.size(), 1u);
  undo(*app);
  EXPECT_EQ(app->board->top_pads.size(), 3u);
}

TEST_F(PanelRequestTest, LocateRequestsMoveTheCameras) {
  ReferenceLayer a = reference(1), b = reference(2);
  app->reference_layers = {a, b};
  // The second layer is active, so the finding's row has to be noted there and not in the first
  // layer.
  app->active_reference = 1;
  app->canvas_view.zoom = 10.0f;
  // A step instant stands for a zoom animation under way. Locating has to clear it, since the zoom
  // is now set directly.
  app->canvas_view.zoom_anim.last_step = 1.0;
  OutlinerRequests r;
  // The values are the place, the row of the finding and the pad to select. The zoom of 10 is
  // below 45 and is raised to it.
  r.locate_difference = LocateDifference{1.5, -2.5, 4, 3u};
  handle_outliner_requests(*app, r);
  EXPECT_EQ(app->canvas_view.centre, (std::array<float, 2>{1.5f, -2.5f}));
  EXPECT_EQ(app->canvas_view.zoom, 45.0f);
  EXPECT_FALSE(app->canvas_view.zoom_anim.last_step);
  EXPECT_EQ(app->reference_layers[1].current_finding, 4u);
  EXPECT_EQ(app->selection, (std::set<std::uint32_t>{3}));

  StencilAperture ap;
  ap.pad = make_pad(2, 7.0, 8.0);
  // The pad is looked up among the apertures of the acting side, so this entry is what gives pad 2
  // its place at 7, 8.
  app->top_apertures = {ap};
  app->canvas_view.zoom = 100.0f;  // already closer: kept
  // One request moves both cameras: the orbit camera aims at the same point on the plane z = 0 and
  // comes in from 240 to 30.
  app->orbit_camera.distance = 240.0f;
  InspectorRequests i;
  i.locate_pad = 2;
  handle_inspector_requests(*app, i);
  EXPECT_EQ(app->canvas_view.centre, (std::array<float, 2>{7.0f, 8.0f}));
  EXPECT_EQ(app->canvas_view.zoom, 100.0f);
  EXPECT_EQ(app->orbit_camera.target, (std::array<float, 3>{7.0f, 8.0f, 0.0f}));
  EXPECT_EQ(app->orbit_camera.distance, 30.0f);

  i.locate_pad = 99;  // not on the acting side: selected, the view stays
  handle_inspector_requests(*app, i);
  EXPECT_EQ(app->selection, (std::set<std::uint32_t>{99}));
  EXPECT_EQ(app->canvas_view.centre, (std::array<float, 2>{7.0f, 8.0f}));
  EXPECT_FALSE(app->scene_2d_fingerprint);
}

TEST_F(PanelRequestTest, ReferenceRequestsStartJobsInTheirPriority) {
  // The file dialog: every chosen path starts one load, in the dialog's order.
  ui->files_answers.push_back({work.path() / "x.gtp", work.path() / "y.gbp"});
  OutlinerRequests load;
  load.load_reference_files = true;
  handle_outliner_requests(*app, load);
  ASSERT_EQ(ui->dialogs.size(), 1u);
  EXPECT_EQ(ui->dialogs[0].kind, "files");
  EXPECT_EQ(ui->dialogs[0].dialog, reference_files_dialog());
  ASSERT_EQ(app->pending_reference_jobs.size(), 2u);
  EXPECT_EQ(app->pending_reference_jobs[0].label, "正在解析并对齐参考层：x.gtp");
  EXPECT_EQ(app->pending_reference_jobs[1].label, "正在解析并对齐参考层：y.gbp");
  // Both loads fail because the files were never written. A failed job still has to leave the
  // list, and it must not add a layer.
  ASSERT_TRUE(poll_until_done([&] { return app->pending_reference_jobs.empty(); }));
  EXPECT_TRUE(app->reference_layers.empty());  // the files do not exist
  ASSERT_TRUE(app->status);
  EXPECT_TRUE(app->status->starts_with("参考层加载失败: ")) << *app->status;

  // Alignment wins over a re-compare in the same frame; without openings or a board box the
  // job still starts (anchors from the layers, no box).
  app->reference_layers = {reference(4)};
  app->reference_layers[0].pads = {make_pad(1, 0.5, 0.0)};
  OutlinerRequests r;
  // Both requests name work on the same layer. Only one job may result, and its label tells which
  // request won.
  r.auto_align = true;
  r.recompare_layer = 4;
  // Read before the call, so that the new job's number and the counter can both be expected at
  // exactly one more. A second job started in the same frame would push the counter further.
  const auto counter = app->reference_job_counter;
  handle_outliner_requests(*app, r);
  ASSERT_EQ(app->pending_reference_jobs.size(), 1u);
  const PendingReferenceJob& job = app->pending_reference_jobs[0];
  EXPECT_EQ(job.kind, ReferenceJobKind::Rebuild);
  EXPECT_EQ(job.layer_id, 4u);
  EXPECT_EQ(job.label, "正在自动对齐参考对比层…");
  EXPECT_EQ(job.sequence, counter + 1);
  EXPECT_EQ(app->reference_job_counter, counter + 1);
  // The list has to be empty again before the next request, or the size checked below would count
  // this job too.
  ASSERT_TRUE(poll_until_done([&] { return app->pending_reference_jobs.empty(); }));

  // The re-compare is still set in the same requests. With alignment out of the way it starts its
  // own job, under a different label.
  r.auto_align = false;
  handle_outliner_requests(*app, r);
  ASSERT_EQ(app->pending_reference_jobs.size(), 1u);
  EXPECT_EQ(app->pending_reference_jobs[0].label, "正在重建参考对比层与焊盘比对…");
}

}  // namespace
}  // namespace kv
