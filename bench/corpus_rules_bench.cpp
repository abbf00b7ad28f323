// Rule pass, DFM review and recompute on the real pads of a dense board from the corpus
// (LimeSDR Mini, Altium) and on that board's pads tiled to 20,000.
#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include <filesystem>

#include "core/board/loader.h"
#include "dfm/dfm.h"
#include "pipeline/recompute.h"
#include "rules/rule_pass.h"
#include "rules/stencil.h"

namespace kv {
namespace {

// The cap holds only while this object lives. At namespace scope it covers every benchmark in the
// program; as a local it would end with its block.
tbb::global_control eight_cores(tbb::global_control::max_allowed_parallelism, 8);

const std::shared_ptr<const Board>& limesdr() {
  // Loaded once, on the first call, and kept for the whole run. A failed load is kept too, as a
  // null pointer, so later benchmarks skip without trying again.
  static const std::shared_ptr<const Board> board = [] {
    const auto zip = std::filesystem::path(KV_DEFAULT_CORPUS_DIR) / "limesdr-mini-altium-zip" /
                     "LimeSDR_Mini_1v3_DB_DFMr0.zip";
    auto loaded = load_board(zip, nullptr, true);
    return loaded ? std::make_shared<const Board>(std::move(*loaded))
                  : std::shared_ptr<const Board>();
  }();
  return board;
}

// The board's top pads repeated on a grid until there are at least `n`, ids renumbered.
std::vector<PadRecord> tiled_top_pads(const Board& board, std::size_t n) {
  std::vector<PadRecord> out;
  const std::vector<PadRecord>& src = board.top_pads;
  // Without this return the loop below would never end for a non-zero `n`, since an empty source
  // adds nothing to `out`.
  if (src.empty()) return out;
  BBox box;
  for (const PadRecord& p : src) bbox_add(box, ring_bbox(p.outline));
  // The tile pitch is the box of the pad outlines plus 5 mm, which keeps that gap between
  // neighbouring copies.
  const double w = box.max_x - box.min_x + 5.0, h = box.max_y - box.min_y + 5.0;
  for (int k = 0; out.size() < n; ++k) {
    // Four copies to a row: k = 5 lands in column 1, row 1, shifted by (w, h). Whole copies are
    // added, so the result can exceed `n`.
    const double dx = (k % 4) * w, dy = (k / 4) * h;
    // Taken by value, so moving the points leaves the shared board untouched.
    for (PadRecord p : src) {
      for (Point& q : p.outline) q = {q.x + dx, q.y + dy};
      for (Ring& h : p.holes)
        for (Point& q : h) q = {q.x + dx, q.y + dy};
      p.center = {p.center.x + dx, p.center.y + dy};
      out.push_back(std::move(p));
    }
  }
  // Each copy carries the ids of its source pads, so they repeat until they are renumbered here
  // from 1.
  for (std::size_t i = 0; i < out.size(); ++i) out[i].id = static_cast<std::uint32_t>(i + 1);
  return out;
}

std::vector<ApertureRule> rules_on() {
  std::vector<ApertureRule> rules = default_rules();
  for (ApertureRule& r : rules) r.disabled = false;
  return rules;
}

// SkipWithError does not leave the benchmark function, so a caller must return when this gives
// false. The null test has to come before the pads are read.
bool have_pads(benchmark::State& state, const std::shared_ptr<const Board>& b) {
  if (!b) {
    state.SkipWithError("corpus board not loadable");
    return false;
  }
  if (b->top_pads.empty()) {
    state.SkipWithError("the board has no extracted pads");
    return false;
  }
  return true;
}

void BM_LimeRulePass(benchmark::State& state) {
  const auto& b = limesdr();
  if (!have_pads(state, b)) return;
  // An argument of 1 gives one whole copy of the board's top pads, not a single pad; the counter
  // shows the real number.
  const auto pads = tiled_top_pads(*b, static_cast<std::size_t>(state.range(0)));
  const auto rules = rules_on();
  for (auto _ : state) benchmark::DoNotOptimize(apply_rules_to_side(rules, pads, {}));
  state.counters["pads"] = static_cast<double>(pads.size());
}
BENCHMARK(BM_LimeRulePass)->Arg(1)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LimeDfm(benchmark::State& state) {
  const auto& b = limesdr();
  if (!have_pads(state, b)) return;
  const auto pads = tiled_top_pads(*b, static_cast<std::size_t>(state.range(0)));
  // The rule pass runs once, outside the timed loop. Only the openings are tiled; the checks still
  // receive the board as loaded.
  const auto openings = apply_rules_to_side(rules_on(), pads, {});
  std::size_t issues = 0;
  for (auto _ : state) {
    const DfmReport r = run_dfm_checks(*b, openings, LayerSide::Top, {}, {}, {});
    issues = r.issues.size();
    benchmark::DoNotOptimize(r);
  }
  state.counters["pads"] = static_cast<double>(pads.size());
  state.counters["issues"] = static_cast<double>(issues);
}
BENCHMARK(BM_LimeDfm)->Arg(1)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Both sides of the board as loaded, with the built-in rules on: the DFM pass a recompute runs.
void BM_LimeDfmBothSides(benchmark::State& state) {
  const auto& b = limesdr();
  if (!have_pads(state, b)) return;
  const auto rules = rules_on();
  const auto top = apply_rules_to_side(rules, b->top_pads, {});
  // have_pads looks at the top side only, so this list may be empty.
  const auto bottom = apply_rules_to_side(rules, b->bottom_pads, {});
  std::size_t issues = 0;
  for (auto _ : state) {
    const DfmReport t = run_dfm_checks(*b, top, LayerSide::Top, {}, {}, {});
    const DfmReport u = run_dfm_checks(*b, bottom, LayerSide::Bottom, {}, {}, {});
    issues = t.issues.size() + u.issues.size();
    benchmark::DoNotOptimize(t);
    benchmark::DoNotOptimize(u);
  }
  state.counters["pads"] = static_cast<double>(top.size() + bottom.size());
  state.counters["issues"] = static_cast<double>(issues);
}
BENCHMARK(BM_LimeDfmBothSides)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LimeRecompute(benchmark::State& state) {
  const auto& b = limesdr();
  if (!have_pads(state, b)) return;
  // A private copy, because the cached board is const and shared with the other benchmarks.
  auto board = std::make_shared<Board>(*b);
  board->top_pads = tiled_top_pads(*b, 20000);
  board->bottom_pads = board->top_pads;
  // The pads were copied from the top, so their side must be set again; their ids stay equal to
  // those of the top pads.
  for (PadRecord& p : board->bottom_pads) p.side = LayerSide::Bottom;
  // Made const once the edits are done; each iteration passes this same board, so its pads are not
  // copied in the loop here.
  const std::shared_ptr<const Board> shared = board;
  GlueSettings glue;
  glue.enabled = true;
  const auto rules = rules_on();
  for (auto _ : state)
    benchmark::DoNotOptimize(
        recompute_apertures(1, shared, rules, {}, {}, false, {}, {}, {}, glue));
  state.counters["pads_per_side"] = static_cast<double>(board->top_pads.size());
}
BENCHMARK(BM_LimeRecompute)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kv
