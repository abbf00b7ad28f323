// The canvas queries that run on every click or pointer move over a side of 20,000 openings:
// the pick under the pointer (over a ball grid, where the box reject passes the most
// openings, and over empty board), a marquee box over a third of the side, and the snap of a
// dragged reference layer.
#include <benchmark/benchmark.h>

#include "app/canvas/aperture_index.h"
#include "app/canvas/hit_test.h"
#include "app/canvas/snapping.h"
#include "app/selection_queries.h"
#include "synthetic_board.h"

namespace kv {
namespace {

const std::vector<StencilAperture>& side_openings() {
  static const std::vector<StencilAperture> list = [] {
    std::vector<PadRecord> pads = bench::synthetic_side(20000);
    pads.resize(20000);
    std::vector<StencilAperture> out;
    for (std::size_t i = 0; i < pads.size(); ++i) {
      StencilAperture a;
      a.pad = pads[i];
      a.pad.id = static_cast<std::uint32_t>(i + 1);
      a.outline = {pads[i].outline};
      a.area = pads[i].area;
      out.push_back(std::move(a));
    }
    return out;
  }();
  return list;
}

void BM_PickApertureOverBallGrid(benchmark::State& state) {
  const auto& list = side_openings();
  const Point p = list[600].pad.center;  // inside the first ball grid
  for (auto _ : state) benchmark::DoNotOptimize(pick_aperture_at(list, p.x, p.y + 0.01, 0.05));
}
BENCHMARK(BM_PickApertureOverBallGrid)->Unit(benchmark::kMicrosecond);

void BM_PickApertureOverEmptyBoard(benchmark::State& state) {
  const auto& list = side_openings();
  for (auto _ : state) benchmark::DoNotOptimize(pick_aperture_at(list, -50.0, -50.0, 0.05));
}
BENCHMARK(BM_PickApertureOverEmptyBoard)->Unit(benchmark::kMicrosecond);

// The canvas's path: the side's pick index (built once per list, checked on every pick).
void BM_IndexedPickOverBallGrid(benchmark::State& state) {
  const auto& list = side_openings();
  const ApertureIndex index = build_aperture_index(list);
  const Point p = list[600].pad.center;
  for (auto _ : state) {
    benchmark::DoNotOptimize(aperture_index_matches(index, list));
    benchmark::DoNotOptimize(pick_aperture_at(index, list, p.x, p.y + 0.01, 0.05));
  }
}
BENCHMARK(BM_IndexedPickOverBallGrid)->Unit(benchmark::kMicrosecond);

void BM_IndexedBoxSelection(benchmark::State& state) {
  const auto& list = side_openings();
  const ApertureIndex index = build_aperture_index(list);
  for (auto _ : state) {
    benchmark::DoNotOptimize(aperture_index_matches(index, list));
    benchmark::DoNotOptimize(apertures_in_rect(index, list, 0, 80, 0, 200).data());
  }
}
BENCHMARK(BM_IndexedBoxSelection)->Unit(benchmark::kMicrosecond);

void BM_BuildApertureIndex(benchmark::State& state) {
  const auto& list = side_openings();
  for (auto _ : state) benchmark::DoNotOptimize(build_aperture_index(list).boxes.data());
}
BENCHMARK(BM_BuildApertureIndex)->Unit(benchmark::kMillisecond);

void BM_PickShapeOverBallGrid(benchmark::State& state) {
  std::vector<PadRecord> pads;
  for (const StencilAperture& a : side_openings()) pads.push_back(a.pad);
  const Point p = pads[600].center;
  for (auto _ : state) benchmark::DoNotOptimize(pick_shape(pads, p.x, p.y + 0.01, 0.05));
}
BENCHMARK(BM_PickShapeOverBallGrid)->Unit(benchmark::kMicrosecond);

void BM_BoxSelection(benchmark::State& state) {
  const auto& list = side_openings();
  std::size_t n = 0;
  for (auto _ : state) {
    const auto ids = apertures_in_rect(list, 0, 80, 0, 200);
    n = ids.size();
    benchmark::DoNotOptimize(ids.data());
  }
  state.counters["selected"] = static_cast<double>(n);
}
BENCHMARK(BM_BoxSelection)->Unit(benchmark::kMillisecond);

void BM_SnapReferenceDrag(benchmark::State& state) {
  const auto& list = side_openings();
  const std::vector<Point> candidates = aperture_centres(list);
  std::vector<PadRecord> pads;
  for (const StencilAperture& a : list) pads.push_back(a.pad);
  const std::array<float, 4> view{0, 0, 40, 30};
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        snap_to_candidates(pads, candidates, {0.03f, -0.02f}, std::nullopt, view, {15, 15}, 40));
  }
}
BENCHMARK(BM_SnapReferenceDrag)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kv
