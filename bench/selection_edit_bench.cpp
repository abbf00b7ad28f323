// One edit applied to 5,000 selected openings of a loaded App: the arrow-key nudge, the
// bridge shrink (an offset of every outline) and a template, each a whole batch (lookup,
// edits, one undo step, override map, recompute start). The recompute each batch starts is
// waited for outside the timing.
#include <benchmark/benchmark.h>

#include "app/aperture_edits.h"
#include "app/board_access.h"
#include "app/poll_until.h"
#include "app/selection_edit.h"
#include "app/worker.h"
#include "bench_app.h"

namespace kv {
namespace {

std::unique_ptr<App> app_with_openings(std::size_t n) {
  auto app = bench::new_app();
  Board board;
  board.top_pads = bench::synthetic_side(n);
  board.top_pads.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    board.top_pads[i].id = static_cast<std::uint32_t>(i + 1);
    StencilAperture a;
    a.pad = board.top_pads[i];
    a.outline = {board.top_pads[i].outline};
    app->top_apertures.push_back(std::move(a));
    app->selection.insert(static_cast<std::uint32_t>(i + 1));
  }
  app->board = share_board(std::move(board));
  return app;
}

void run_batch(benchmark::State& state, const ApertureEdit& edit) {
  auto app = app_with_openings(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    apply_edit_to_selection(*app, edit);
    state.PauseTiming();
    app->recompute_job.reset();
    poll_until([] { return running_worker_count() == 0; }, std::chrono::minutes(5));
    state.ResumeTiming();
  }
  state.counters["selected"] = static_cast<double>(app->selection.size());
  state.counters["overrides"] = static_cast<double>(app->edits.top_overrides.size());
}

void BM_NudgeSelection(benchmark::State& state) { run_batch(state, translate_edit(0.05, 0.0)); }
BENCHMARK(BM_NudgeSelection)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BridgeShrinkSelection(benchmark::State& state) { run_batch(state, bridge_shrink_edit()); }
BENCHMARK(BM_BridgeShrinkSelection)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TemplateOnSelection(benchmark::State& state) {
  run_batch(state, template_edit(ApertureTemplate::HNotch, TemplateParams{}));
}
BENCHMARK(BM_TemplateOnSelection)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kv
