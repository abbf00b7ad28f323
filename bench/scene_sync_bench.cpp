// The per-frame scene sync of an App holding a loaded board with 5,000 openings per side, eight
// shown layers with their meshes, a reference layer and both scenes in place: an unchanged
// frame (only the two fingerprints), the same with the review tab's highlight on, and for
// scale a frame that must rebuild the 2-D scene.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "app/poll_jobs.h"
#include "app/poll_until.h"
#include "app/scene_sync.h"
#include "app/worker.h"
#include "bench_app.h"
#include "core/gerber/parser.h"

namespace kv {
namespace {

std::string flash_layer(int n) {
  std::string s = "%FSLAX46Y46*%\n%MOMM*%\n%ADD10R,1.000000X0.500000*%\nD10*\n";
  for (int i = 0; i < n; ++i)
    s += fmt::format("X{}Y{}D03*\n", (i % 50) * 2000000, (i / 50) * 1500000);
  return s + "M02*\n";
}

bool idle(const App& app) {
  return !app.recompute_job && !app.scene3d_job && app.pending_fill_meshes.empty() &&
         app.pending_outline_meshes.empty();
}

std::unique_ptr<App> synced_app(bool review_tab) {
  Board board = bench::synthetic_board(5000);
  for (int i = 0; i < 8; ++i) {
    LayerRecord r;
    r.name = fmt::format("layer{}.gtl", i);
    r.path = r.name;
    r.layer_class.kind = LayerKind::Copper;
    r.layer_class.side = LayerSide::Top;
    r.gerber_layer = std::make_shared<GerberLayer>(parse_gerber(flash_layer(400), r.name));
    board.layers.push_back(std::move(r));
  }
  auto app = bench::app_with_board(std::move(board));
  for (std::size_t i = 0; i < 8; ++i) {
    app->overlay_layers.insert(i);
    request_layer_mesh(*app, i);
  }
  ReferenceLayer ref;
  ref.id = 1;
  ref.mesh = std::make_shared<const LayerMesh>();
  ref.diff_xor = false;
  ref.ignore_areas = {BBox{0, 0, 5, 5}, BBox{10, 10, 20, 20}};
  app->reference_layers.push_back(std::move(ref));
  if (review_tab) {
    app->inspector_tab = InspectorTab::Review;
    for (std::int32_t id = 1; id <= 200; ++id)
      app->ignored_issues.insert({id, false, DfmIssueKind::AreaRatio});
  }
  app->view_mode = 2;
  poll_until(
      [&] {
        poll_jobs(*app);
        sync_scenes(*app);
        return idle(*app) && app->scene_2d_fingerprint;
      },
      std::chrono::minutes(5));
  return app;
}

void run_unchanged_frame(benchmark::State& state, bool review_tab) {
  auto app = synced_app(review_tab);
  const SharedScene scene = app->scene_2d;
  for (auto _ : state) {
    sync_scenes(*app);
    benchmark::ClobberMemory();
  }
  if (app->scene_2d != scene || app->scene3d_job) state.SkipWithError("the frame rebuilt a scene");
  state.counters["openings"] =
      static_cast<double>(app->top_apertures.size() + app->bottom_apertures.size());
  app.reset();
  poll_until([] { return running_worker_count() == 0; }, std::chrono::minutes(5));
}

void BM_SyncUnchangedFrame(benchmark::State& state) { run_unchanged_frame(state, false); }
BENCHMARK(BM_SyncUnchangedFrame)->Unit(benchmark::kMicrosecond);

void BM_SyncUnchangedFrameOnReviewTab(benchmark::State& state) { run_unchanged_frame(state, true); }
BENCHMARK(BM_SyncUnchangedFrameOnReviewTab)->Unit(benchmark::kMicrosecond);

// A frame after the 2-D fingerprint was cleared: the 2-D scene of both sides rebuilt.
void BM_SyncRebuilds2dScene(benchmark::State& state) {
  auto app = synced_app(false);
  app->show_bottom = true;
  app->current_side = 2;
  app->view_mode = 0;
  for (auto _ : state) {
    app->scene_2d_fingerprint.reset();
    sync_scenes(*app);
    benchmark::ClobberMemory();
  }
  app.reset();
  poll_until([] { return running_worker_count() == 0; }, std::chrono::minutes(5));
}
BENCHMARK(BM_SyncRebuilds2dScene)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kv
