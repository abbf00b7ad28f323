// Reference comparison of a board side's openings against a reference stencil.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "rules/compare.h"
#include "rules/reference_align.h"

namespace {

// `own`, `anchors` and the grid index run in step, but `ref` is shorter because some pads are left
// out, so equal positions in `own` and `ref` need not be the same pad. `box` grows from pad
// centres only, not from outlines.
struct Fixture {
  std::vector<kv::StencilAperture> own;
  std::vector<kv::PadRecord> ref;
  std::vector<kv::Point> anchors;
  kv::BBox box;
};

// n openings on a jittered 1.27-mm grid; the reference is the same board moved by
// (3.1, -1.7) mm with every 50th pad missing, every 40th pad 20 % larger and every 30th
// pad 0.05 mm off.
Fixture make_fixture(std::size_t n) {
  Fixture f;
  std::uint64_t s = 99;
  // A linear congruential step with a fixed seed, so every call builds the same fixture. The shift
  // keeps the top 53 bits, and dividing by 2^53 gives a value from 0 up to but not including 1.
  auto next = [&s]() {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(s >> 11) / static_cast<double>(1ull << 53);
  };
  const std::size_t cols = 200;
  for (std::size_t i = 0; i < n; ++i) {
    kv::PadRecord p;
    // Jitter is at most 0.15 mm each way, so neighbouring centres stay at least 0.97 mm apart and
    // pads under 0.7 mm wide cannot touch.
    const double x = static_cast<double>(i % cols) * 1.27 + (next() - 0.5) * 0.3;
    const double y = static_cast<double>(i / cols) * 1.27 + (next() - 0.5) * 0.3;
    const double w = 0.3 + next() * 0.4;
    const double h = 0.3 + next() * 0.4;
    p.outline = {{x - w / 2, y - h / 2},
                 {x + w / 2, y - h / 2},
                 {x + w / 2, y + h / 2},
                 {x - w / 2, y + h / 2}};
    p.center = {x, y};
    p.width = w;
    p.height = h;
    p.area = w * h;
    p.id = static_cast<std::uint32_t>(i + 1);
    kv::StencilAperture a;
    a.pad = p;
    a.outline = {p.outline};
    a.area = p.area;
    f.own.push_back(a);
    f.anchors.push_back(p.center);
    kv::bbox_add(f.box, p.center);
    // Skipped only after `own`, `anchors` and `box` are filled, so pads 7, 57, 107 and so on lack
    // just their reference partner.
    if (i % 50 == 7) continue;
    kv::PadRecord r = p;
    // Only the centre and area differ from the own pad; the outline, width and height stay as
    // copied.
    r.center = {x + 3.1 + (i % 30 == 3 ? 0.05 : 0.0), y - 1.7};
    if (i % 40 == 5) r.area *= 1.2;
    f.ref.push_back(r);
  }
  return f;
}

void BM_CompareWithReference(benchmark::State& state) {
  Fixture f = make_fixture(static_cast<std::size_t>(state.range(0)));
  const kv::Offset2 off = kv::estimate_reference_offset(f.box, f.anchors, f.ref);
  // The offset is added to the reference centres before timing starts, so the loop measures the
  // comparison alone.
  for (kv::PadRecord& r : f.ref) r.center = {r.center.x + off.dx, r.center.y + off.dy};
  for (auto _ : state) {
    kv::CompareResult r = kv::compare_with_reference(f.own, f.ref, 0.15, 5.0);
    benchmark::DoNotOptimize(r.findings.data());
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_CompareWithReference)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(40000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

void BM_EstimateReferenceOffset(benchmark::State& state) {
  const Fixture f = make_fixture(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    kv::Offset2 off = kv::estimate_reference_offset(f.box, f.anchors, f.ref);
    benchmark::DoNotOptimize(off);
  }
}
BENCHMARK(BM_EstimateReferenceOffset)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_EstimateReferenceAlignment(benchmark::State& state) {
  const Fixture f = make_fixture(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    kv::ReferenceAlignment a = kv::estimate_reference_alignment(f.box, f.anchors, f.ref, 0.15);
    benchmark::DoNotOptimize(a);
  }
}
BENCHMARK(BM_EstimateReferenceAlignment)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
