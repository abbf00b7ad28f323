// The edit history and the project file on a large board (20,000 pads per side, 2,000
// manual openings): an undo step with and without the pad lists, the project record and its
// text, and a reopened project's edits finding their pads by signature.
#include <benchmark/benchmark.h>

#include "app/board_access.h"
#include "app/pad_remap.h"
#include "app/project_state.h"
#include "app/undo_snapshot.h"
#include "bench_app.h"
#include "store/project.h"

namespace kv {
namespace {

constexpr std::size_t kPads = 20000;
constexpr std::size_t kEdits = 2000;

std::unique_ptr<App> big_app() {
  auto app = bench::new_app();
  app->board = share_board(bench::synthetic_board(kPads));
  for (std::size_t i = 0; i < kEdits; ++i) {
    const PadRecord& p = app->board->top_pads[i * (kPads / kEdits)];
    app->edits.top_overrides[pad_key(p.id)] = {p.outline};
    app->edits.top_confirmed.insert(pad_key(p.id));
  }
  return app;
}

void BM_UndoStepEditsOnly(benchmark::State& state) {
  auto app = big_app();
  for (auto _ : state) {
    push_undo_snapshot(*app);
    app->undo_stack.pop_back();  // keeps memory flat; the cap trims the same way
  }
  state.counters["overrides"] = static_cast<double>(app->edits.top_overrides.size());
}
BENCHMARK(BM_UndoStepEditsOnly)->Unit(benchmark::kMillisecond);

void BM_UndoStepWithPads(benchmark::State& state) {
  auto app = big_app();
  for (auto _ : state) {
    push_undo_snapshot_with_pads(*app);
    app->undo_stack.pop_back();
  }
  state.counters["pads"] = static_cast<double>(2 * kPads);
}
BENCHMARK(BM_UndoStepWithPads)->Unit(benchmark::kMillisecond);

void BM_ProjectRecordAndText(benchmark::State& state) {
  auto app = big_app();
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto text = project_to_json(project_of_app(*app));
    bytes = text ? text->size() : 0;
    benchmark::DoNotOptimize(text);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ProjectRecordAndText)->Unit(benchmark::kMillisecond);

void BM_ReopenedEditsFindTheirPads(benchmark::State& state) {
  auto app = big_app();
  const PadSignatureMap saved = edited_pad_signatures(*app, LayerSide::Top);
  for (auto _ : state) {
    ManualEditSnapshot edits = app->edits;
    std::vector<StepRegion> regions;
    const SavedEditsRemap r =
        remap_saved_side(edits, regions, LayerSide::Top, saved, app->board->top_pads);
    benchmark::DoNotOptimize(r);
  }
  state.counters["signatures"] = static_cast<double>(saved.size());
}
BENCHMARK(BM_ReopenedEditsFindTheirPads)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kv
