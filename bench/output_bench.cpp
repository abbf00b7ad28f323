// Production-output hot paths: the stencil Gerber writer with its read-back check, and the
// whole export of both sides.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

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
    out.push_back(build_stencil_aperture(pad, outline, outline, std::nullopt, kNoRuleAction,
                                         ApertureSource::Rule, spec, {}, false));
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

void BM_ExportBothSides(benchmark::State& state) {
  const auto dir = scratch("kv_bench_export");
  ExportJob job;
  job.folder = dir;
  auto board = std::make_shared<Board>();
  board->outline = {rect_ring(77, 70, 154, 140)};
  board->bbox = BBox{0, 0, 154, 140};
  job.board = board;
  job.top_apertures = openings(static_cast<std::size_t>(state.range(0)), job.spec);
  job.bottom_apertures = job.top_apertures;
  job.panel.kerf = 0.02;
  job.panel.mirror_bottom = true;
  for (auto _ : state) {
    const ExportResult r = run_export_job(job);
    if (!r.ok()) state.SkipWithError(r.summary.c_str());
    benchmark::DoNotOptimize(r);
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ExportBothSides)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kv
