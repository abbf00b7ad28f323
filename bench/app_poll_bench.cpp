// The per-frame job poll of an App holding a loaded board with 5,000 openings per side:
// idle (nothing running), and with every job kind running at once.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "app/app_new.h"
#include "app/board_access.h"
#include "app/poll_jobs.h"
#include "app/poll_until.h"
#include "app/worker.h"
#include "synthetic_board.h"

namespace kv {
namespace {

// An App in a private data folder with a loaded 5,000-pad-per-side board whose recompute
// has been applied.
std::unique_ptr<App> loaded_app() {
  static const std::filesystem::path home = [] {
    char tmpl[] = "/tmp/kv_app_bench_XXXXXX";
    const char* dir = ::mkdtemp(tmpl);
    return std::filesystem::path(dir != nullptr ? dir : "/tmp");
  }();
  ::setenv("KELVORA_HOME", home.c_str(), 1);
  auto app = app_new(AppContext{}, std::nullopt, true);
  Board board;
  board.source_path = home / "board";
  board.top_pads = bench::synthetic_side(5000);  // a block of 10,000 in row order: keep 5,000
  board.top_pads.resize(5000);
  board.bottom_pads = board.top_pads;
  for (PadRecord& p : board.bottom_pads) p.side = LayerSide::Bottom;
  for (const PadRecord& p : board.top_pads) bbox_add(board.bbox, ring_bbox(p.outline));
  auto ch = make_channel<LoadResult>();
  ch.sender.send(share_board(std::move(board)));
  app->load_job.emplace(JobSlot<LoadResult, LoadTags>{std::move(ch.receiver), 0.0, {}});
  poll_until(
      [&] {
        poll_jobs(*app);
        return !app->recompute_job;
      },
      std::chrono::minutes(5));
  return app;
}

void BM_PollIdleApp(benchmark::State& state) {
  auto app = loaded_app();
  for (auto _ : state) {
    poll_jobs(*app);
    benchmark::ClobberMemory();
  }
  state.counters["openings_per_side"] = static_cast<double>(app->top_apertures.size());
}
BENCHMARK(BM_PollIdleApp)->Unit(benchmark::kMicrosecond);

// Every kind pending on channels whose senders are kept (nothing arrives): one board load,
// pad extraction, one-layer extraction, recompute, 3-D scene, export, 64 fill and 64 outline
// meshes and 8 reference jobs.
void BM_PollAppWithEveryJobRunning(benchmark::State& state) {
  auto app = loaded_app();
  std::vector<std::shared_ptr<void>> senders;
  auto keep = [&](auto&& channel) {
    senders.push_back(
        std::make_shared<std::decay_t<decltype(channel.sender)>>(std::move(channel.sender)));
    return std::move(channel.receiver);
  };
  app->load_job.emplace(JobSlot<LoadResult, LoadTags>{keep(make_channel<LoadResult>()), 0, {}});
  app->pads_job.emplace(
      JobSlot<PadExtractionResult>{keep(make_channel<PadExtractionResult>()), 0, {}});
  app->layer_source_job.emplace(
      JobSlot<LayerSourceResult, LayerSourceTags>{keep(make_channel<LayerSourceResult>()), 0, {}});
  app->recompute_job.emplace(
      JobSlot<RecomputeResult, RecomputeTags>{keep(make_channel<RecomputeResult>()), 0, {}});
  app->scene3d_job.emplace(
      JobSlot<DepthSceneResult, Scene3dTags>{keep(make_channel<DepthSceneResult>()), 0, {}});
  app->export_job.emplace(JobSlot<ExportOutcome>{keep(make_channel<ExportOutcome>()), 0, {}});
  for (std::size_t i = 0; i < 64; ++i) {
    app->pending_fill_meshes.emplace(i, keep(make_channel<SharedLayerMesh>()));
    app->pending_outline_meshes.emplace(i, keep(make_channel<SharedLayerMesh>()));
  }
  for (std::uint64_t i = 0; i < 8; ++i) {
    PendingReferenceJob j;
    j.receiver = keep(make_channel<ReferenceJobResult>());
    j.sequence = i;
    app->pending_reference_jobs.push_back(std::move(j));
  }
  for (auto _ : state) {
    poll_jobs(*app);
    benchmark::ClobberMemory();
  }
  app.reset();
}
BENCHMARK(BM_PollAppWithEveryJobRunning)->Unit(benchmark::kMicrosecond);

// The GUI thread's share of a project load: installing a board with 20,000 pads per side
// (resets, size groups, copies of the initial pads, the recent list); the recompute it starts
// runs on its worker.
void BM_InstallLargeBoard(benchmark::State& state) {
  auto app = loaded_app();
  Board board;
  board.source_path = "/tmp/kv_app_bench_board";
  board.top_pads = bench::synthetic_side(20000);
  board.bottom_pads = board.top_pads;
  const auto shared = share_board(std::move(board));
  for (auto _ : state) {
    install_board(*app, shared, std::nullopt);
    state.PauseTiming();
    app->recompute_job.reset();
    poll_until([] { return running_worker_count() == 0; }, std::chrono::minutes(5));
    state.ResumeTiming();
  }
  app.reset();
  poll_until([] { return running_worker_count() == 0; }, std::chrono::minutes(5));
}
BENCHMARK(BM_InstallLargeBoard)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kv
