// The whole recompute (rules, DFM and glue dots) of a board with 20,000 pads per side.
#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include "pipeline/recompute.h"
#include "rules/rule_pass.h"
#include "rules/stencil.h"
#include "synthetic_board.h"

namespace kv {
namespace {

tbb::global_control eight_cores(tbb::global_control::max_allowed_parallelism, 8);

void BM_Recompute(benchmark::State& state) {
  auto board = std::make_shared<Board>();
  board->top_pads = bench::synthetic_side(20000);
  board->bottom_pads = bench::synthetic_side(20000);
  board->holes = bench::synthetic_vias(board->top_pads);
  for (const PadRecord& p : board->top_pads) bbox_add(board->bbox, ring_bbox(p.outline));
  std::vector<ApertureRule> rules = default_rules();
  for (ApertureRule& r : rules) r.disabled = false;
  GlueSettings glue;
  glue.enabled = true;
  ManualEditSnapshot edits;
  for (std::int32_t id = 1; id <= 2000; id += 10)
    edits.top_overrides[id] = {board->top_pads[id - 1].outline};
  std::size_t dots = 0;
  for (auto _ : state) {
    const RecomputeResult r =
        recompute_apertures(1, board, rules, {}, edits, false, {}, {}, {}, glue);
    dots = r.top_glue.size() + r.bottom_glue.size();
    benchmark::DoNotOptimize(r);
  }
  state.counters["pads_per_side"] = static_cast<double>(board->top_pads.size());
  state.counters["glue_dots"] = static_cast<double>(dots);
}
BENCHMARK(BM_Recompute)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kv

namespace kv {
namespace {

void BM_GlueDots(benchmark::State& state) {
  Board board;
  const auto pads = bench::synthetic_side(20000);
  board.holes = bench::synthetic_vias(pads);
  const auto openings = apply_rules_to_side({}, pads, {});
  GlueSettings glue;
  glue.enabled = true;
  for (auto _ : state)
    benchmark::DoNotOptimize(place_glue_dots(board, openings, LayerSide::Top, {}, glue));
}
BENCHMARK(BM_GlueDots)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kv
