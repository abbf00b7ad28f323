// The per-frame job poll of an App holding a loaded board with 5,000 openings per side:
// idle (nothing running), and with every job kind running at once.
#include <benchmark/benchmark.h>

#include "app/worker.h"
#include "bench_app.h"

namespace kv {
namespace {

// An App with a loaded 5,000-pad-per-side board whose recompute has been applied.
std::unique_ptr<App> loaded_app() { return bench::app_with_board(bench::synthetic_board(5000)); }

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
