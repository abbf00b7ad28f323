// Pad extraction: both sides of a dense real board (LimeSDR Mini, Altium, a 4-up panel) from
// copper ∩ solder mask and from its paste layers, with empty polygon caches as right after
// loading; and synthetic boards of growing pad count to show how the cost grows.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <tbb/global_control.h>
#include <tbb/parallel_invoke.h>

#include <cmath>
#include <filesystem>
#include <memory>

#include "core/board/board_pads.h"
#include "core/board/loader.h"
#include "core/gerber/parser.h"
#include "core/pads/copper_mask.h"
#include "core/pads/paste_pads.h"

namespace kv {
namespace {

tbb::global_control eight_cores(tbb::global_control::max_allowed_parallelism, 8);

// The board as loaded, without pads; its layers' polygon caches are never filled, so each
// run works on fresh copies of them.
const std::shared_ptr<const Board>& limesdr() {
  static const std::shared_ptr<const Board> board = [] {
    const auto zip = std::filesystem::path(KV_DEFAULT_CORPUS_DIR) / "limesdr-mini-altium-zip" /
                     "LimeSDR_Mini_1v3_DB_DFMr0.zip";
    auto loaded = load_board(zip, nullptr, false);
    return loaded ? std::make_shared<const Board>(std::move(*loaded))
                  : std::shared_ptr<const Board>();
  }();
  return board;
}

struct SideLayers {
  GerberLayer mask, copper, paste;
};

SideLayers fresh_side(const Board& b, LayerSide side) {
  SideLayers s;
  const auto pair = copper_mask_pair(b, side);
  if (pair) {
    s.mask = *b.layers[pair->mask].gerber_layer;
    s.copper = *b.layers[pair->copper].gerber_layer;
  }
  const auto paste = side == LayerSide::Top ? b.top_paste : b.bottom_paste;
  if (paste) s.paste = *b.layers[*paste].gerber_layer;
  return s;
}

void BM_LimeSdrCopperMaskBothSides(benchmark::State& state) {
  const auto& b = limesdr();
  if (!b) return state.SkipWithError("corpus board not loadable");
  const std::vector<Hole> holes = holes_for_pad_filters(*b);
  std::size_t pads = 0;
  for (auto _ : state) {
    state.PauseTiming();
    SideLayers top = fresh_side(*b, LayerSide::Top), bottom = fresh_side(*b, LayerSide::Bottom);
    state.ResumeTiming();
    CopperMaskPads t, u;
    tbb::parallel_invoke(
        [&] {
          t = extract_pads_copper_mask(top.mask, top.copper, holes, b->outline, b->bbox,
                                       LayerSide::Top, kLoadPadFilters);
        },
        [&] {
          u = extract_pads_copper_mask(bottom.mask, bottom.copper, holes, b->outline, b->bbox,
                                       LayerSide::Bottom, kLoadPadFilters);
        });
    pads = t.pads.size() + u.pads.size();
    benchmark::DoNotOptimize(pads);
  }
  state.counters["pads"] = static_cast<double>(pads);
}
BENCHMARK(BM_LimeSdrCopperMaskBothSides)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LimeSdrPasteBothSides(benchmark::State& state) {
  const auto& b = limesdr();
  if (!b) return state.SkipWithError("corpus board not loadable");
  std::size_t pads = 0;
  for (auto _ : state) {
    state.PauseTiming();
    SideLayers top = fresh_side(*b, LayerSide::Top), bottom = fresh_side(*b, LayerSide::Bottom);
    state.ResumeTiming();
    std::vector<PadRecord> t, u;
    tbb::parallel_invoke([&] { t = extract_pads_from_regions(top.paste, LayerSide::Top); },
                         [&] { u = extract_pads_from_regions(bottom.paste, LayerSide::Bottom); });
    pads = t.size() + u.size();
    benchmark::DoNotOptimize(pads);
  }
  state.counters["pads"] = static_cast<double>(pads);
}
BENCHMARK(BM_LimeSdrPasteBothSides)->Unit(benchmark::kMillisecond)->UseRealTime();

// n x n pads at 1.27 mm: mask openings over copper that is a pour with clear anti-pads and
// pads flashed last, the way many tools write it.
struct Grid {
  GerberLayer mask, copper, paste;
};

std::string xy(double x, double y) {
  return fmt::format("X{}Y{}", std::llround(x * 1e6), std::llround(y * 1e6));
}

Grid grid(int n) {
  const std::string head = "%FSLAX46Y46*%\n%MOMM*%\n";
  const double pitch = 1.27, size = n * pitch;
  std::string mask = head + "%ADD10R,0.8X0.6*%\nD10*\n";
  std::string paste = head + "%ADD10R,0.65X0.45*%\nD10*\n";
  std::string copper = head + "G36*\n" + xy(-1, -1) + "D02*\n" + xy(size, -1) + "D01*\n" +
                       xy(size, size) + "D01*\n" + xy(-1, size) + "D01*\n" + xy(-1, -1) +
                       "D01*\nG37*\n%LPC*%\n%ADD11C,1.0*%\nD11*\n";
  std::string pads = "%LPD*%\n%ADD10R,0.7X0.5*%\nD10*\n";
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const std::string at = xy(i * pitch, j * pitch) + "D03*\n";
      mask += at;
      paste += at;
      copper += at;
      pads += at;
    }
  copper += pads;
  return {parse_gerber(mask + "M02*\n", "g.gts"), parse_gerber(copper + "M02*\n", "g.gtl"),
          parse_gerber(paste + "M02*\n", "g.gtp")};
}

void BM_GridCopperMask(benchmark::State& state) {
  const Grid g = grid(static_cast<int>(state.range(0)));
  std::size_t pads = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Grid fresh = g;
    state.ResumeTiming();
    pads = extract_pads_copper_mask(fresh.mask, fresh.copper, {}, {}, BBox{}, LayerSide::Top,
                                    kLoadPadFilters)
               .pads.size();
    benchmark::DoNotOptimize(pads);
  }
  state.counters["pads"] = static_cast<double>(pads);
  state.SetComplexityN(static_cast<std::int64_t>(pads));
}
BENCHMARK(BM_GridCopperMask)
    ->RangeMultiplier(2)
    ->Range(16, 128)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Complexity();

void BM_GridPaste(benchmark::State& state) {
  const Grid g = grid(static_cast<int>(state.range(0)));
  std::size_t pads = 0;
  for (auto _ : state) {
    state.PauseTiming();
    GerberLayer fresh = g.paste;
    state.ResumeTiming();
    pads = extract_pads_from_regions(fresh, LayerSide::Top).size();
    benchmark::DoNotOptimize(pads);
  }
  state.counters["pads"] = static_cast<double>(pads);
  state.SetComplexityN(static_cast<std::int64_t>(pads));
}
BENCHMARK(BM_GridPaste)
    ->RangeMultiplier(2)
    ->Range(16, 128)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Complexity();

// One flash of a macro with n separate rectangle primitives on a square grid: n pads.
void BM_MacroFlashPrimitives(benchmark::State& state) {
  const auto n = static_cast<int>(state.range(0));
  const int side = static_cast<int>(std::ceil(std::sqrt(n)));
  std::string text = "%FSLAX46Y46*%\n%MOMM*%\n%AMARRAY*\n";
  for (int i = 0; i < n; ++i)
    text += fmt::format("21,1,0.3,0.2,{:.1f},{:.1f},0*\n", (i % side) * 0.5, (i / side) * 0.5);
  text += "%\n%ADD10ARRAY*%\nD10*\nX0Y0D03*\nM02*\n";
  const GerberLayer layer = parse_gerber(text, "macro.gtp");
  std::size_t pads = 0;
  for (auto _ : state) {
    state.PauseTiming();
    GerberLayer fresh = layer;
    state.ResumeTiming();
    pads = extract_pads_from_regions(fresh, LayerSide::Top).size();
    benchmark::DoNotOptimize(pads);
  }
  state.counters["pads"] = static_cast<double>(pads);
  state.SetComplexityN(static_cast<std::int64_t>(pads));
}
BENCHMARK(BM_MacroFlashPrimitives)
    ->Arg(3000)
    ->Arg(30000)
    ->Arg(250000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Complexity();

}  // namespace
}  // namespace kv
