// Rule pass and DFM review of one side of a dense synthetic board (20,000 pads), and the
// growth of the DFM pass with the pad count.
#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include "dfm/dfm.h"
#include "rules/rule_pass.h"
#include "rules/stencil.h"
#include "synthetic_board.h"

namespace kv {
namespace {

// The targets are stated for 8 cores.
tbb::global_control eight_cores(tbb::global_control::max_allowed_parallelism, 8);

// Clears the disabled flag on a copy of the default rules, so that no rule drops out of the
// measured work because it is off by default.
std::vector<ApertureRule> all_default_rules_on() {
  std::vector<ApertureRule> rules = default_rules();
  for (ApertureRule& r : rules) r.disabled = false;
  return rules;
}

// Pads and rules are prepared before the loop, so only the rule pass is timed.
void BM_RulePass(benchmark::State& state) {
  const auto pads = bench::synthetic_side(static_cast<std::size_t>(state.range(0)));
  const auto rules = all_default_rules_on();
  for (auto _ : state) benchmark::DoNotOptimize(apply_rules_to_side(rules, pads, {}));
  state.counters["pads"] = static_cast<double>(pads.size());
}
BENCHMARK(BM_RulePass)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The rule pass runs once, outside the loop, because its openings are the input of the checks. The
// board gets just holes and a bounding box here; the pads reach the checks through the openings.
void BM_Dfm(benchmark::State& state) {
  const auto pads = bench::synthetic_side(static_cast<std::size_t>(state.range(0)));
  const auto openings = apply_rules_to_side(all_default_rules_on(), pads, {});
  Board board;
  board.holes = bench::synthetic_vias(pads);
  for (const PadRecord& p : pads) bbox_add(board.bbox, ring_bbox(p.outline));
  std::size_t issues = 0;
  for (auto _ : state) {
    const DfmReport r = run_dfm_checks(board, openings, LayerSide::Top, {}, {}, {});
    issues = r.issues.size();
    benchmark::DoNotOptimize(r);
  }
  state.counters["pads"] = static_cast<double>(pads.size());
  state.counters["issues"] = static_cast<double>(issues);
  // The fit uses the number of pads the generator returned, not the requested argument.
  state.SetComplexityN(static_cast<std::int64_t>(pads.size()));
}
// The pad count doubles from each argument to the next, so under linear growth the time should
// double too. The oN fit reports how far the measurements stray from that.
BENCHMARK(BM_Dfm)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(40000)
    ->Arg(80000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Complexity(benchmark::oN);

}  // namespace
}  // namespace kv
