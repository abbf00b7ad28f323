// Production-output hot paths: the stencil Gerber writer with its read-back check, and the
// whole export of both sides.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "core/geometry/kernel.h"
#include "output/export_job.h"
#include "output/gerber_writer.h"
#include "rules/layout.h"
#include "rules/stencil.h"

namespace kv {
namespace {

PadRecord pad_of(PadShape shape, Point c, double w, double h, Ring outline, std::uint32_t id) {
  PadRecord p;
  p.outline = std::move(outline);
  p.center = c;
  p.width = w;
  p.height = h;
  p.area = ring_signed_area(p.outline);
  p.perimeter = ring_perimeter(p.outline);
  p.id = id;
  p.shape = shape;
  return p;
}

// n openings on a 1 mm grid: half round BGA balls, a quarter 1:1 rectangles, a quarter
// rule-made rounded rectangles (regions).
std::vector<StencilAperture> openings(std::size_t n, const StencilSpec& spec) {
  std::vector<StencilAperture> out;
  out.reserve(n);
  const std::size_t cols = 150;
  for (std::size_t i = 0; i < n; ++i) {
    const Point c{2.0 + static_cast<double>(i % cols), 2.0 + static_cast<double>(i / cols)};
    const auto id = static_cast<std::uint32_t>(i + 1);
    PadRecord pad;
    PolygonSet outline;
    switch (i % 4) {
      case 0:
      case 1:
        pad = pad_of(PadShape::Circle, c, 0.3, 0.3, circle_polygon(c.x, c.y, 0.3), id);
        outline = {pad.outline};
        break;
      case 2:
        pad = pad_of(PadShape::Rectangle, c, 0.6, 0.4, rect_ring(c.x, c.y, 0.6, 0.4), id);
        outline = {pad.outline};
        break;
      default:
        pad = pad_of(PadShape::Rectangle, c, 0.7, 0.5, rect_ring(c.x, c.y, 0.7, 0.5), id);
        outline = offset_polygons({rect_ring(c.x, c.y, 0.6, 0.4)}, 0.03, true);
        break;
    }
    out.push_back(
        build_stencil_aperture({.pad = pad, .outline = outline, .base_outline = outline}, spec));
  }
  return out;
}

std::filesystem::path scratch(const char* name) {
  auto dir =
      std::filesystem::temp_directory_path() / (std::string(name) + "_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  return dir;
}

void BM_WriteStencilGerberWithReadBack(benchmark::State& state) {
  const StencilSpec spec;
  const auto list = openings(static_cast<std::size_t>(state.range(0)), spec);
  PanelSettings ps;
  ps.kerf = 0.02;
  const auto layout = step_and_repeat(list, {rect_ring(77, 70, 154, 140)}, BBox{0, 0, 154, 140}, ps,
                                      LayerSide::Top);
  const auto dir = scratch("kv_bench_gerber");
  for (auto _ : state) {
    auto check = write_stencil_gerber(dir / "top_stencil.gtp", layout, LayerSide::Top, "BENCH");
    if (!check || !gerber_check_passed(*check)) state.SkipWithError("read-back failed");
    benchmark::DoNotOptimize(check);
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_WriteStencilGerberWithReadBack)->Arg(20000)->Unit(benchmark::kMillisecond);

// Both sides of a 154 x 140 mm board with `n` openings each, kerf and bottom mirroring on.
ExportJob export_job(const std::filesystem::path& dir, std::size_t n) {
  ExportJob job;
  job.folder = dir;
  auto board = std::make_shared<Board>();
  board->outline = {rect_ring(77, 70, 154, 140)};
  board->bbox = BBox{0, 0, 154, 140};
  job.board = board;
  job.top_apertures = openings(n, job.spec);
  job.bottom_apertures = job.top_apertures;
  job.panel.kerf = 0.02;
  job.panel.mirror_bottom = true;
  return job;
}

// A line "<key> <n> kB" of /proc/self/status in MB; 0 when missing.
double status_mb(std::string_view key) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(key)) return std::atof(line.c_str() + key.size()) / 1024.0;
  }
  return 0.0;
}

// Also reports the process's resident memory with the job ready (`rss_mb`) and its peak
// during the exports (`peak_mb`, `peak_ratio`); the peak counters are left out where the
// kernel does not let the process reset its peak.
void run_export(benchmark::State& state, const ExportJob& job) {
  const double before = status_mb("VmRSS:");
  const bool peak_reset =
      static_cast<bool>(std::ofstream("/proc/self/clear_refs") << "5" << std::flush);
  for (auto _ : state) {
    const ExportResult r = run_export_job(job);
    if (!r.ok()) state.SkipWithError(r.summary.c_str());
    benchmark::DoNotOptimize(r);
  }
  state.counters["rss_mb"] = before;
  if (peak_reset && before > 0) {
    const double peak = status_mb("VmHWM:");
    state.counters["peak_mb"] = peak;
    state.counters["peak_ratio"] = peak / before;
  }
  std::filesystem::remove_all(job.folder);
}

void BM_ExportBothSides(benchmark::State& state) {
  run_export(state,
             export_job(scratch("kv_bench_export"), static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_ExportBothSides)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same package with a second board merged onto the foil beside the first: half the
// openings each, so that the merge itself is what differs.
void BM_ExportWithMergedBoard(benchmark::State& state) {
  ExportJob job =
      export_job(scratch("kv_bench_export_merged"), static_cast<std::size_t>(state.range(0)) / 2);
  PanelBoard merged;
  merged.name = "B2";
  merged.top_apertures = job.top_apertures;
  merged.bottom_apertures = job.bottom_apertures;
  merged.outline = job.board->outline;
  merged.bbox = job.board->bbox;
  merged.offset = {164, 0};
  job.panel_boards = {merged};
  job.panel.sheet_width = 400;
  run_export(state, job);
}
BENCHMARK(BM_ExportWithMergedBoard)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kv
