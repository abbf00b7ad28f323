// The whole recompute (rules, DFM and glue dots) of a board with 20,000 pads per side.
#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "core/board/loader.h"
#include "output/export_job.h"
#include "pipeline/recompute.h"
#include "rules/aperture_list.h"
#include "rules/rule_pass.h"
#include "rules/stencil.h"
#include "synthetic_board.h"

namespace kv {
namespace {

// This limit is built before main runs and holds as long as the object lives, so it covers the
// whole benchmark process and not just this file. TBB applies the smallest of several active
// limits, so a lower value here would also slow the other benchmarks linked into the same program.
tbb::global_control eight_cores(tbb::global_control::max_allowed_parallelism, 8);

void BM_Recompute(benchmark::State& state) {
  auto board = std::make_shared<Board>();
  board->top_pads = bench::synthetic_side(20000);
  board->bottom_pads = bench::synthetic_side(20000);
  // The holes are generated from the top pads, so top_pads must be filled first.
  board->holes = bench::synthetic_vias(board->top_pads);
  for (const PadRecord& p : board->top_pads) bbox_add(board->bbox, ring_bbox(p.outline));
  std::vector<ApertureRule> rules = default_rules();
  for (ApertureRule& r : rules) r.disabled = false;
  GlueSettings glue;
  glue.enabled = true;
  ManualEditSnapshot edits;
  // The ids run 1, 11, 21 up to 1991, which gives 200 manual overrides. Pad id n is taken from
  // index n - 1, and each override repeats the pad's own outline.
  for (std::int32_t id = 1; id <= 2000; id += 10)
    edits.top_overrides[id] = {board->top_pads[id - 1].outline};
  // The count lives outside the loop because each result is destroyed at the end of its iteration,
  // while the counters are set after the last one.
  std::size_t dots = 0;
  const RecomputeInputs in{
      .generation = 1, .board = board, .rules = rules, .edits = edits, .glue_settings = glue};
  for (auto _ : state) {
    const RecomputeResult r = recompute_apertures(in);
    dots = r.top_glue.size() + r.bottom_glue.size();
    benchmark::DoNotOptimize(r);
  }
  state.counters["pads_per_side"] = static_cast<double>(board->top_pads.size());
  state.counters["glue_dots"] = static_cast<double>(dots);
}
// Wall-clock time is reported because the CPU time of the calling thread would leave out work done
// on TBB's worker threads.
BENCHMARK(BM_Recompute)->Unit(benchmark::kMillisecond)->UseRealTime();

// A line "<key> <n> kB" of /proc/self/status in MB; 0 when missing.
double status_mb(std::string_view key) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    // The key includes its colon, and atof skips the blanks after it and stops before "kB". A line
    // with 204800 kB therefore gives 200.0.
    if (line.starts_with(key)) return std::atof(line.c_str() + key.size()) / 1024.0;
  }
  return 0.0;
}

// The whole package of both sides of the corpus board after its recompute, as the program
// starts it: the job takes copies of the working lists. Reports the process's resident memory
// after the recompute (`rss_mb`) and its peak during the first export (`peak_mb`,
// `peak_ratio`); later exports reuse memory the allocator kept.
void BM_ExportAfterRecompute(benchmark::State& state) {
  const auto zip = std::filesystem::path(KV_DEFAULT_CORPUS_DIR) /
                   "limesdr-mini-altium-zip/LimeSDR_Mini_1v3_DB_DFMr0.zip";
  auto loaded = load_board(zip, nullptr, true);
  if (!loaded) {
    state.SkipWithError(loaded.error().message.c_str());
    return;
  }
  const auto board = std::make_shared<const Board>(std::move(*loaded));
  const RecomputeInputs in{.generation = 1, .board = board, .rules = default_rules()};
  const RecomputeResult r = recompute_apertures(in);
  const auto dir = std::filesystem::temp_directory_path() /
                   ("kv_bench_export_after_recompute_" + std::to_string(getpid()));
  // The library may call this function several times while it looks for an iteration count. The
  // statics keep the figures of the first call, so later calls report the same memory counters
  // without measuring again.
  static double before = 0, peak = 0;
  static bool measured = false;
  bool first = !measured;
  if (first) {
    measured = true;
    before = status_mb("VmRSS:");
    // Writing 5 to clear_refs resets the kernel's peak (VmHWM) to the current resident size, so
    // the load and recompute no longer count towards it. The flush forces the write at once, so a
    // refusal shows in the stream state; first then turns false and no peak is read.
    first = static_cast<bool>(std::ofstream("/proc/self/clear_refs") << "5" << std::flush);
  }
  for (auto _ : state) {
    // The job is moved into the export, so each iteration has to build a new one. Copying both
    // aperture lists is thereby part of the measured time.
    ExportJob job;
    job.folder = dir;
    job.board = board;
    job.top_apertures = export_aperture_list(r.top_apertures);
    job.bottom_apertures = export_aperture_list(r.bottom_apertures);
    job.panel.mirror_bottom = true;
    const ExportResult out = run_export_job(std::move(job));
    if (!out.ok()) state.SkipWithError(out.summary.c_str());
    if (first) peak = status_mb("VmHWM:"), first = false;
  }
  state.counters["openings"] =
      static_cast<double>(r.top_apertures.size() + r.bottom_apertures.size());
  state.counters["rss_mb"] = before;
  // Both values stay 0 when they could not be read, and the peak counters are then left out. With
  // 400 MB before and a peak of 600 MB the ratio is 1.5.
  if (peak > 0 && before > 0) {
    state.counters["peak_mb"] = peak;
    state.counters["peak_ratio"] = peak / before;
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ExportAfterRecompute)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kv

namespace kv {
namespace {

void BM_GlueDots(benchmark::State& state) {
  Board board;
  const auto pads = bench::synthetic_side(20000);
  board.holes = bench::synthetic_vias(pads);
  // The openings are made once, with an empty rule list, so the loop times the glue placement
  // alone.
  const auto openings = apply_rules_to_side({}, pads, {});
  GlueSettings glue;
  glue.enabled = true;
  for (auto _ : state)
    benchmark::DoNotOptimize(place_glue_dots(board, openings, LayerSide::Top, {}, glue));
}
BENCHMARK(BM_GlueDots)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kv
