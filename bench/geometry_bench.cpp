// Hot paths of the geometry kernel and the dark/clear composition.
#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/geometry/cell_grid.h"
#include "core/geometry/kernel.h"
#include "core/gerber/compose.h"
#include "core/gerber/layer.h"
#include "core/gerber/object_geometry.h"

namespace kv {
namespace {

// n circles of 0.3 mm (39 points each) at random places, on average 0.44 circles' area per
// circle spacing: many small overlapping clusters, as pads and vias are.
PolygonSet scattered_circles(int n) {
  std::mt19937 rng(7);
  const double side = std::sqrt(static_cast<double>(n)) * 0.4;
  std::uniform_real_distribution<double> pos(0, side);
  PolygonSet s;
  s.reserve(n);
  for (int i = 0; i < n; ++i) s.push_back(circle_polygon(pos(rng), pos(rng), 0.3));
  return s;
}

// n circles on a 0.25 mm grid: every circle overlaps its neighbours, one connected mesh.
PolygonSet circle_mesh(int n) {
  const int cols = static_cast<int>(std::sqrt(static_cast<double>(n)));
  PolygonSet s;
  s.reserve(n);
  for (int i = 0; i < n; ++i)
    s.push_back(circle_polygon((i % cols) * 0.25, (i / cols) * 0.25, 0.3));
  return s;
}

// n rectangles of 0.5 to 3 mm, heavily overlapping.
PolygonSet overlapping_rects(int n) {
  std::mt19937 rng(11);
  const double side = std::sqrt(static_cast<double>(n)) * 1.2;
  std::uniform_real_distribution<double> pos(0, side), size(0.5, 3.0);
  PolygonSet s;
  s.reserve(n);
  for (int i = 0; i < n; ++i) s.push_back(rect_ring(pos(rng), pos(rng), size(rng), size(rng)));
  return s;
}

void BM_UnionScatteredCircles(benchmark::State& state) {
  const PolygonSet s = scattered_circles(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(union_polygons(s, {}));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_UnionScatteredCircles)
    ->Arg(5000)
    ->Arg(20000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_UnionCircleMesh(benchmark::State& state) {
  const PolygonSet s = circle_mesh(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(union_polygons(s, {}));
}
BENCHMARK(BM_UnionCircleMesh)
    ->Arg(5000)
    ->Arg(20000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_UnionOverlappingRects(benchmark::State& state) {
  const PolygonSet s = overlapping_rects(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(union_polygons(s, {}));
}
BENCHMARK(BM_UnionOverlappingRects)
    ->Arg(5000)
    ->Arg(20000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A wavy ring of n points around a 50 mm circle.
Ring wavy_ring(int n) {
  Ring r;
  r.reserve(n);
  for (int i = 0; i < n; ++i) {
    const double a = 2 * M_PI * i / n;
    const double rad = 50 + 2 * std::sin(40 * a);
    r.push_back({rad * std::cos(a), rad * std::sin(a)});
  }
  return r;
}

void BM_OffsetRing(benchmark::State& state) {
  const PolygonSet s{wavy_ring(static_cast<int>(state.range(0)))};
  const bool round = state.range(1) != 0;
  const double d = state.range(2) / 100.0;
  for (auto _ : state) benchmark::DoNotOptimize(offset_polygons(s, d, round));
}
BENCHMARK(BM_OffsetRing)
    ->Args({20000, 1, 10})
    ->Args({20000, 0, 10})
    ->Args({20000, 1, -10})
    ->Args({5000, 1, 10})
    ->Args({50000, 1, 10})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Copper as pad extraction sees it: a pour with n clearance holes, a pad in every hole; and
// a solder-mask layer with an opening on every pad.
void BM_IntersectCopperMask(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int cols = static_cast<int>(std::sqrt(static_cast<double>(n))) + 1;
  PolygonSet pour{rect_ring(cols * 0.75, cols * 0.75, cols * 1.5 + 2, cols * 1.5 + 2)};
  PolygonSet pads, mask;
  for (int i = 0; i < n; ++i) {
    const double x = (i % cols) * 1.5 + 0.75, y = (i / cols) * 1.5 + 0.75;
    Ring hole = circle_polygon(x, y, 1.2);
    std::reverse(hole.begin(), hole.end());
    pour.push_back(std::move(hole));
    pads.push_back(rect_ring(x, y, 0.8, 0.5));
    mask.push_back(circle_polygon(x, y, 0.9));
  }
  const PolygonSet copper = union_polygons(pour, pads);
  for (auto _ : state) benchmark::DoNotOptimize(intersect_shapes(copper, mask));
}
BENCHMARK(BM_IntersectCopperMask)
    ->Arg(5000)
    ->Arg(20000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_OffsetManyPads(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int cols = static_cast<int>(std::sqrt(static_cast<double>(n))) + 1;
  PolygonSet pads;
  for (int i = 0; i < n; ++i)
    pads.push_back(rect_ring((i % cols) * 1.0, (i / cols) * 1.0, 0.6, 0.4));
  for (auto _ : state) benchmark::DoNotOptimize(offset_polygons(pads, 0.05, true));
}
BENCHMARK(BM_OffsetManyPads)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();

GerberObject make_flash(const ApertureRef& a, double x, double y, Polarity p) {
  GerberObject o;
  o.kind = Flash{x, y, a, 0, 1, Mirror::None};
  o.polarity = p;
  o.attributes = std::make_shared<const AttributeMap>();
  o.bbox = object_bbox(o);
  return o;
}

// n objects on a grid, polarity switching every 10 objects: 10 dark 1.0 mm pads, then 10
// clear 0.6 mm anti-pads on the same places, and so on. With `pour`, a dark copper region
// under everything comes first, so every clear batch cuts into the same large piece.
std::vector<GerberObject> alternating_objects(int n, bool pour) {
  auto pad = std::make_shared<GerberAperture>();
  pad->shape = ApertureShape::Rectangle;
  pad->size_x = pad->size_y = 1.0;
  pad->polygons = {rect_ring(0, 0, 1.0, 1.0)};
  auto anti = std::make_shared<GerberAperture>();
  anti->shape = ApertureShape::Circle;
  anti->size_x = anti->size_y = 0.6;
  anti->circle_diameter = 0.6;
  anti->polygons = {circle_polygon(0, 0, 0.6)};

  const int cols = static_cast<int>(std::sqrt(n / 2.0)) + 1;
  std::vector<GerberObject> objs;
  objs.reserve(n + 1);
  if (pour) {
    GerberObject r;
    const double side = cols * 1.5 + 1;
    r.kind = Region{{{{-1, -1}, {side, -1}, {side, side}, {-1, side}}}};
    r.polarity = Polarity::Dark;
    r.attributes = std::make_shared<const AttributeMap>();
    r.bbox = object_bbox(r);
    objs.push_back(std::move(r));
  }
  int cell = 0;
  while (static_cast<int>(objs.size()) < n) {
    const bool dark_run = (objs.size() / 10) % 2 == 0;
    for (int k = 0; k < 10 && static_cast<int>(objs.size()) < n; ++k) {
      const int c = dark_run ? cell + k : cell - 10 + k;
      const double x = (c % cols) * 1.5, y = (c / cols) * 1.5;
      if (dark_run)
        objs.push_back(make_flash(pad, x, y, Polarity::Dark));
      else
        objs.push_back(make_flash(anti, x + 0.3, y, Polarity::Clear));
    }
    if (dark_run) cell += 10;
  }
  for (const GerberObject& o : objs) object_polygon_set(o);  // fill the caches up front
  return objs;
}

void BM_ComposeAlternating(benchmark::State& state) {
  const auto objs = alternating_objects(static_cast<int>(state.range(0)), state.range(1) != 0);
  for (auto _ : state) benchmark::DoNotOptimize(compose_polarity(objs));
}
BENCHMARK(BM_ComposeAlternating)
    ->Args({5000, 0})
    ->Args({20000, 0})
    ->Args({50000, 0})
    ->Args({5000, 1})
    ->Args({20000, 1})
    ->Args({50000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ComposeSequentialReference(benchmark::State& state) {
  const auto objs = alternating_objects(static_cast<int>(state.range(0)), state.range(1) != 0);
  for (auto _ : state) benchmark::DoNotOptimize(compose_polarity_sequential(objs));
}
BENCHMARK(BM_ComposeSequentialReference)
    ->Args({5000, 0})
    ->Args({5000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Neighbourhood look-ups in a cell grid of 100,000 points: packed on a board (the grid finds
// its cells in a table over their rectangle), and spread thinly over a huge area, as the
// holes of drill readings in the wrong unit are (it finds them by key).
void BM_CellGridNeighbourhoods(benchmark::State& state) {
  const double spread = state.range(0) != 0 ? 1e5 : 200.0;
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> pos(0, spread);
  CellGrid grid(0.5);
  std::vector<Point> points(100000);
  for (std::size_t i = 0; i < points.size(); ++i) {
    points[i] = {pos(rng), pos(rng)};
    grid.insert_point(static_cast<std::uint32_t>(i), points[i]);
  }
  grid.finish();
  std::size_t found = 0;
  for (auto _ : state) {
    for (const Point p : points) {
      const std::int32_t cx = grid.cell_of(p.x), cy = grid.cell_of(p.y);
      grid.visit(CellRange{cx - 1, cy - 1, cx + 1, cy + 1}, [&](std::uint32_t) { ++found; });
    }
  }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(points.size()));
}
BENCHMARK(BM_CellGridNeighbourhoods)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kv
