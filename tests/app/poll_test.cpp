// The job poll: guards that drop stale results, the fixed order, the texts of workers that
// end without a message, and the repaint requests.
#include <gtest/gtest.h>

#include "app/board_access.h"
#include "app/jobs.h"
#include "app/poll_jobs.h"
#include "app_test_support.h"

namespace kv {
namespace {

using namespace std::chrono_literals;
using test::AppTest;
using test::gated_throw;
using test::gated_value;

// The generation is the stamp the poll compares, and the size of the default-constructed opening
// list makes an applied result visible: a test that passes top = 3 later looks for exactly three
// openings.
RecomputeResult recompute_result(std::uint64_t generation, std::size_t top = 1) {
  RecomputeResult r;
  r.generation = generation;
  r.top_apertures.resize(top);
  return r;
}

// Each test starts from an installed board with one top paste layer and no pads, with no repaints,
// status or toasts left over from setup.
class PollTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    Board board;
    board.layers = {test::make_layer("t.gtp", LayerKind::Paste, LayerSide::Top)};
    board.top_paste = 0;
    install(std::move(board));
    // The paste layer shown for a board without pads is meshed by a real job: let it land.
    EXPECT_TRUE(poll_until_done([&] { return app->pending_fill_meshes.empty(); }));
    // These are cleared after the mesh job has landed, since tests below assert on empty repaint
    // lists, unset status and exact toast counts.
    ui->repaints.clear();
    app->status.reset();
    app->toasts = {};
  }
  // Puts a recompute in flight whose result is held until the gate opens. The slot's generation
  // and the one inside the result are passed separately, so a test can make them disagree with
  // each other or with app->recompute_generation.
  void recompute_slot(std::shared_ptr<test::Gate> g, std::uint64_t slot_generation,
                      RecomputeResult r, bool fit = false) {
    app->recompute_job.emplace(JobSlot<RecomputeResult, RecomputeTags>{
        gated_value(std::move(g), std::move(r)), 0.0, RecomputeTags{slot_generation, fit}});
  }
};

// A result is applied when the slot, the message and the newest generation agree. With 5, 5, 5 the
// three openings arrive; a message of 4 in slot 5 is dropped, and so is a matching pair of 5s once
// generation 6 has been started.
TEST_F(PollTest, RecomputeGenerationGuard) {
  struct Case {
    const char* what;
    std::uint64_t slot, message, newest;
    bool applied;
  };
  for (const Case& c : {Case{"current", 5, 5, 5, true}, Case{"older message", 5, 4, 5, false},
                        Case{"newer started since", 5, 5, 6, false}}) {
    SCOPED_TRACE(c.what);
    app->top_apertures.clear();
    const std::uint64_t revision = app->revision;
    app->recompute_generation = c.newest;
    auto g = gate();
    recompute_slot(g, c.slot, recompute_result(c.message, 3));
    g->open();
    // The wait is for the slot to empty, not for openings to appear, because a dropped result also
    // clears its slot. The same condition therefore ends all three cases.
    ASSERT_TRUE(poll_until_done([&] { return !app->recompute_job; }));
    EXPECT_EQ(app->top_apertures.size(), c.applied ? 3u : 0u);
    // The revision moves by exactly one for an applied result and stays put for a dropped one, so
    // a stale message does not look like a change.
    EXPECT_EQ(app->revision, revision + (c.applied ? 1 : 0));
  }
}

// A recompute that ran out of memory has no openings to offer: the last ones stay, and the
// failure is shown.
TEST_F(PollTest, AFailedRecomputeIsNotInstalled) {
  // Four openings are seeded while the failed result carries none, so a size of 4 afterwards
  // proves the list was not overwritten.
  app->top_apertures.resize(4);
  const std::uint64_t revision = app->revision;
  // The generation matches the slot and the message, which leaves the failure text as the reason
  // the result is refused.
  app->recompute_generation = 3;
  RecomputeResult failed = recompute_result(3, 0);
  failed.failure = "内存不足，开孔计算未完成";
  auto g = gate();
  recompute_slot(g, 3, std::move(failed));
  g->open();
  ASSERT_TRUE(poll_until_done([&] { return !app->recompute_job; }));
  EXPECT_EQ(app->top_apertures.size(), 4u);
  EXPECT_EQ(app->revision, revision);
  EXPECT_EQ(app->status, "内存不足，开孔计算未完成");
  EXPECT_EQ(app->toasts.toasts.back().kind, ToastKind::Error);
}

TEST_F(PollTest, AppliedRecomputeRefitsOnlyWhenAsked) {
  for (bool fit : {false, true}) {
    // Seeded again on every pass, so what the first pass left behind cannot satisfy the checks of
    // the second.
    app->canvas_view.fit_pending = false;
    app->scene_2d_fingerprint = 1;
    app->scene_3d_fingerprint = 2;
    app->recompute_generation = 9;
    auto g = gate();
    recompute_slot(g, 9, recompute_result(9), fit);
    g->open();
    ASSERT_TRUE(poll_until_done([&] { return !app->recompute_job; }));
    EXPECT_EQ(app->canvas_view.fit_pending, fit);
    // A refit rebuilds the 2-D scene at once (for its bounds); otherwise the next sync does.
    EXPECT_EQ(app->scene_2d_fingerprint.has_value(), fit);
    // This holds in both passes: without a fit the optional is empty, which compares unequal to 1,
    // and with a fit it holds a fingerprint computed anew.
    EXPECT_NE(app->scene_2d_fingerprint, 1u);
    EXPECT_FALSE(app->scene_3d_fingerprint);
    EXPECT_EQ(ui->repaints.back(), 0ms);
  }
}

TEST_F(PollTest, SceneFingerprintGuard) {
  // The slot is tagged 8 both times. A result stamped 7 is discarded although it is the one that
  // arrived; a result stamped 8 is installed together with its bounds.
  for (std::uint64_t sent : {7u, 8u}) {
    auto g = gate();
    DepthSceneResult r;
    r.fingerprint = sent;
    r.scene_info.bounds = {1, 2, 3, 4};
    app->scene3d_job.emplace(
        JobSlot<DepthSceneResult, Scene3dTags>{gated_value(g, std::move(r)), 0.0, Scene3dTags{8}});
    // Emptied first, so a value found after the poll can have come only from the result.
    app->scene_3d_fingerprint.reset();
    g->open();
    ASSERT_TRUE(poll_until_done([&] { return !app->scene3d_job; }));
    if (sent == 8) {
      EXPECT_EQ(app->scene_3d_fingerprint, 8u);
      EXPECT_EQ(app->scene_bounds.scene_3d.bounds, (SceneBounds{1, 2, 3, 4}));
    } else {
      EXPECT_FALSE(app->scene_3d_fingerprint);  // dropped
    }
  }
}

// The sequence given here belongs to the pending job; the result inside the receiver carries its
// own. A test makes a result stale by giving the two different numbers.
PendingReferenceJob reference_job(Receiver<ReferenceJobResult> rx, std::uint64_t sequence,
                                  ReferenceJobKind kind = ReferenceJobKind::Load,
                                  std::uint64_t layer = 0) {
  PendingReferenceJob j;
  j.kind = kind;
  j.layer_id = layer;
  j.receiver = std::move(rx);
  j.label = "ref";
  j.sequence = sequence;
  return j;
}

// Builds a load result with recognisable offset, tolerance and bound side, so the test can see
// that these reach the installed layer.
ReferenceLoaded loaded(std::uint64_t sequence, std::string message) {
  ReferenceLoaded r;
  r.name = "ref.gtp";
  r.sequence = sequence;
  r.message = std::move(message);
  r.tolerance_pct = 5.0;
  r.offset = {1.5, -2.0};
  r.mesh_offset = {1.5, -2.0};
  r.bound_side = 1;
  r.colour = {1, 2, 3};
  return r;
}

// Jobs 1, 2 and 3 deliver results numbered 1, 2 and 9. The third fails the comparison of 9 with 3
// and is dropped, so two layers remain: "second" takes id 1, "first" takes id 2, and the counter
// stands at 3.
TEST_F(PollTest, ReferenceResultsAreHandledLastToFirstAndGuardedBySequence) {
  auto g = gate();
  app->pending_reference_jobs.push_back(
      reference_job(gated_value<ReferenceJobResult>(g, loaded(1, "first")), 1));
  app->pending_reference_jobs.push_back(
      reference_job(gated_value<ReferenceJobResult>(g, loaded(2, "second")), 2));
  app->pending_reference_jobs.push_back(
      reference_job(gated_value<ReferenceJobResult>(g, loaded(9, "stale")), 3));
  g->open();
  // All workers must have finished before the single poll below. Polling repeatedly could pick the
  // results up in separate passes, and the order within one pass would no longer be tested.
  ASSERT_TRUE(test::wait_for_workers());
  app->scene_2d_fingerprint = 4;
  poll_jobs(*app);
  EXPECT_TRUE(app->pending_reference_jobs.empty());
  ASSERT_EQ(app->reference_layers.size(), 2u);
  // The later job is installed first; the earlier one's message is left on the status line.
  EXPECT_EQ(app->status, "first");
  EXPECT_EQ(app->reference_layers[0].id, 1u);
  EXPECT_EQ(app->reference_layers[1].id, 2u);
  EXPECT_EQ(app->reference_layer_counter, 3u);
  EXPECT_EQ(app->active_reference, 1u);
  const ReferenceLayer& l = app->reference_layers[0];
  EXPECT_EQ(l.bound_side, 1);
  EXPECT_EQ(l.offset, (Offset2d{1.5, -2.0}));
  EXPECT_EQ(l.tolerance_pct, 5.0);
  EXPECT_TRUE(l.visible);
  EXPECT_FLOAT_EQ(l.border_width, 0.02f);
  EXPECT_FALSE(l.compare_box);
  EXPECT_TRUE(l.ignore_areas.empty());
  // Installing a layer clears the seeded fingerprint, which marks the 2-D scene as out of date.
  EXPECT_FALSE(app->scene_2d_fingerprint);
}

// Separate gates let the older rebuild finish while the newer one is still held, which is the
// situation the guard exists for.
TEST_F(PollTest, AnOlderRebuildIsDroppedWhileANewerOneIsPending) {
  app->reference_layers.push_back(ReferenceLayer{});
  app->reference_layers[0].id = 4;
  app->reference_layers[0].current_finding = 2;
  auto older = gate();
  auto newer = gate();
  ReferenceUpdated first;
  first.layer_id = 4;
  first.sequence = 1;
  first.pads = test::make_pads(1);
  first.message = "rebuilt 1";
  // The copy shares layer id 4 and has to be taken here, before first is moved into its job below.
  ReferenceUpdated second = first;
  second.sequence = 2;
  second.pads = test::make_pads(2);
  second.offset = Offset2d{0.5, 0.5};
  second.message = "rebuilt 2";
  app->pending_reference_jobs.push_back(reference_job(
      gated_value<ReferenceJobResult>(older, std::move(first)), 1, ReferenceJobKind::Rebuild, 4));
  app->pending_reference_jobs.push_back(reference_job(
      gated_value<ReferenceJobResult>(newer, std::move(second)), 2, ReferenceJobKind::Rebuild, 4));
  older->open();
  ASSERT_TRUE(poll_until_done([&] { return app->pending_reference_jobs.size() == 1; }));
  EXPECT_TRUE(app->reference_layers[0].pads.empty());  // dropped: a newer rebuild is on its way
  // The dropped rebuild still puts its message on the status line, even though its pads are not
  // used.
  EXPECT_EQ(app->status, "rebuilt 1");
  newer->open();
  ASSERT_TRUE(poll_until_done([&] { return app->pending_reference_jobs.empty(); }));
  EXPECT_EQ(app->reference_layers[0].pads.size(), 2u);
  EXPECT_EQ(app->reference_layers[0].offset, (Offset2d{0.5, 0.5}));
  // The finding selected before the rebuild, index 2, is cleared once new pads are installed.
  EXPECT_FALSE(app->reference_layers[0].current_finding);
}

TEST_F(PollTest, AnInstalledBoardDropsTheJobsPolledAfterIt) {
  auto g = gate();
  // The generation matches the waiting recompute, so that guard alone would let its five openings
  // through. They stay out because the new board discards the job first.
  app->recompute_generation = 1;
  recompute_slot(g, 1, recompute_result(1, 5));
  Board next;
  next.source_path = "/boards/next";
  app->load_job.emplace(JobSlot<LoadResult, LoadTags>{
      gated_value<LoadResult>(g, share_board(std::move(next))), 0.0, LoadTags{"next", {}, {}}});
  g->open();
  ASSERT_TRUE(test::wait_for_workers());
  poll_jobs(*app);  // both results are there; the load comes first
  EXPECT_EQ(app->board->source_path, "/boards/next");
  EXPECT_FALSE(app->recompute_job);
  EXPECT_TRUE(app->top_apertures.empty());  // the old board's recompute was never applied
}

// Both results wait behind one gate and are taken in a single poll. The old recompute has the
// current generation 1, yet its five openings are not applied: the pads are handled first and
// replace it with a recompute of generation 2.
TEST_F(PollTest, APadResultDropsTheRecomputeBeforeItIsPolled) {
  auto g = gate();
  app->recompute_generation = 1;
  recompute_slot(g, 1, recompute_result(1, 5));
  PadExtractionResult pads;
  pads.top.pads = test::make_pads(2);
  app->pads_job.emplace(JobSlot<PadExtractionResult>{gated_value(g, std::move(pads)), 0.0, {}});
  g->open();
  ASSERT_TRUE(test::wait_for_workers());
  poll_jobs(*app);
  EXPECT_TRUE(app->top_apertures.empty());
  ASSERT_TRUE(app->recompute_job);  // the extraction scheduled its own
  EXPECT_EQ(app->recompute_job->tags.generation, 2u);
}

// Each row starts a worker that throws instead of delivering a result, then checks that its slot
// is released and how the user is told. A load reports through load_message, other kinds through
// the status line, and recomputes, scenes and fill meshes end silently.
TEST_F(PollTest, AWorkerThatEndsWithoutAMessage) {
  struct Case {
    const char* kind;
    std::function<void(App&, std::shared_ptr<test::Gate>)> start;
    std::function<bool(const App&)> idle;
    // An empty optional is itself an expectation: the field must still be unset after the worker
    // has ended.
    std::optional<std::string> status;
    std::optional<std::string> load_message;
    bool toast;
  };
  const Case cases[] = {
      {"load",
       [](App& a, auto g) {
         a.load_job.emplace(JobSlot<LoadResult, LoadTags>{gated_throw<LoadResult>(g), 0, {}});
       },
       [](const App& a) { return !a.load_job; }, std::nullopt, "后台加载线程意外中断", false},
      {"pads",
       [](App& a, auto g) {
         a.pads_job.emplace(
             JobSlot<PadExtractionResult>{gated_throw<PadExtractionResult>(g), 0, {}});
       },
       [](const App& a) { return !a.pads_job; }, "露铜焊盘提取线程意外中断", std::nullopt, false},
      {"layer source",
       [](App& a, auto g) {
         a.layer_source_job.emplace(
             JobSlot<LayerSourceResult, LayerSourceTags>{gated_throw<LayerSourceResult>(g), 0, {}});
       },
       [](const App& a) { return !a.layer_source_job; }, "开孔来源提取线程意外中断", std::nullopt,
       true},
      {"recompute",
       [](App& a, auto g) {
         a.recompute_job.emplace(
             JobSlot<RecomputeResult, RecomputeTags>{gated_throw<RecomputeResult>(g), 0, {}});
       },
       [](const App& a) { return !a.recompute_job; }, std::nullopt, std::nullopt, false},
      {"3-D scene",
       [](App& a, auto g) {
         a.scene3d_job.emplace(
             JobSlot<DepthSceneResult, Scene3dTags>{gated_throw<DepthSceneResult>(g), 0, {}});
       },
       [](const App& a) { return !a.scene3d_job; }, std::nullopt, std::nullopt, false},
      {"export",
       [](App& a, auto g) {
         a.export_job.emplace(JobSlot<ExportOutcome>{gated_throw<ExportOutcome>(g), 0, {}});
       },
       [](const App& a) { return !a.export_job; }, "后台导出线程意外中断", std::nullopt, false},
      {"reference",
       [](App& a, auto g) {
         a.pending_reference_jobs.push_back(reference_job(gated_throw<ReferenceJobResult>(g), 1));
       },
       [](const App& a) { return a.pending_reference_jobs.empty(); }, "参考层构建线程意外中断",
       std::nullopt, true},
      {"fill mesh",
       [](App& a, auto g) { a.pending_fill_meshes.emplace(3, gated_throw<SharedLayerMesh>(g)); },
       [](const App& a) { return a.pending_fill_meshes.empty(); }, std::nullopt, std::nullopt,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // The rows share one application, so the traces of the previous row have to go. The recompute
    // row expects no status and no toast, right after the layer source row has produced both.
    app->status.reset();
    app->load_message.reset();
    app->toasts = {};
    auto g = gate();
    c.start(*app, g);
    g->open();
    ASSERT_TRUE(poll_until_done([&] { return c.idle(*app); }));
    EXPECT_EQ(app->status, c.status);
    EXPECT_EQ(app->load_message, c.load_message);
    EXPECT_EQ(app->toasts.toasts.size(), c.toast ? 1u : 0u);
    if (c.toast) {
      EXPECT_EQ(app->toasts.toasts[0].kind, ToastKind::Error);
    }
    EXPECT_TRUE(app->board);  // the rest of the application keeps working
  }
}

// The meshes delivered are null, and the checks look for the key in the cache, so a null mesh
// counts as an entry too.
TEST_F(PollTest, MeshesGoIntoTheCacheAndRebuildTheScene) {
  auto g = gate();
  app->pending_fill_meshes.emplace(0, gated_value<SharedLayerMesh>(g, nullptr));
  app->pending_outline_meshes.emplace(1, gated_value<SharedLayerMesh>(g, nullptr));
  // This job gets a gate of its own that is never opened here, which keeps layer 2 pending through
  // the rest of the test.
  app->pending_outline_meshes.emplace(2, gated_value<SharedLayerMesh>(gate(), nullptr));
  app->scene_2d_fingerprint = 3;
  g->open();
  ASSERT_TRUE(poll_until_done([&] { return app->pending_fill_meshes.empty(); }));
  // The wait is on the cache entry for layer 1, since the pending outline map cannot become empty
  // while layer 2 is held.
  ASSERT_TRUE(poll_until_done([&] { return app->outline_mesh_cache.contains(1); }));
  EXPECT_TRUE(app->fill_mesh_cache.contains(0));
  EXPECT_TRUE(app->outline_mesh_cache.contains(1));
  EXPECT_EQ(app->pending_outline_meshes.size(), 1u);  // layer 2 still meshing
  EXPECT_FALSE(app->scene_2d_fingerprint);
  // The last request is the 16 ms one of a running job, because layer 2 is still outstanding.
  EXPECT_EQ(ui->repaints.back(), 16ms);
}

TEST_F(PollTest, RepaintIsRequestedOnlyWhileAJobIsPending) {
  poll_jobs(*app);
  EXPECT_TRUE(ui->repaints.empty());  // nothing running

  auto g = gate();
  ExportOutcome outcome;
  outcome.messages = {"Gerber: top ✓"};
  outcome.summary = "导出完成（1 项，5ms）";
  app->export_job.emplace(JobSlot<ExportOutcome>{gated_value(g, std::move(outcome)), 0.0, {}});
  // With the gate closed, each of the two polls adds one 16 ms request, so the exact list also
  // rules out duplicate requests within a poll.
  poll_jobs(*app);
  poll_jobs(*app);
  EXPECT_EQ(ui->repaints, (std::vector{16ms, 16ms}));
  g->open();
  ASSERT_TRUE(poll_until_done([&] { return !app->export_job; }));
  EXPECT_EQ(ui->repaints.back(), 0ms);  // the result repaints at once
  // The export's summary goes to the status line without a toast.
  EXPECT_EQ(app->status, "导出完成（1 项，5ms）");
  EXPECT_EQ(app->export_lines, (std::vector<std::string>{"Gerber: top ✓"}));
  EXPECT_TRUE(app->toasts.toasts.empty());
  // Cleared so that the final poll shows on its own that requests stop once the export slot is
  // empty.
  ui->repaints.clear();
  poll_jobs(*app);
  EXPECT_TRUE(ui->repaints.empty());
}

}  // namespace
}  // namespace kv
