// Loading the largest real board of the corpus (one ZIP, about 15 MB unpacked) without
// pads, on all cores and on a limited number of threads.
#include <benchmark/benchmark.h>
#include <tbb/global_control.h>
#include <tbb/info.h>

#include <filesystem>

#include "core/board/loader.h"

namespace {

std::filesystem::path limesdr_zip() {
  return std::filesystem::path(KV_DEFAULT_CORPUS_DIR) /
         "limesdr-mini-altium-zip/LimeSDR_Mini_1v3_DB_DFMr0.zip";
}

void BM_LoadBoardZip(benchmark::State& state) {
  const auto path = limesdr_zip();
  if (!std::filesystem::exists(path)) {
    state.SkipWithError("corpus missing");
    return;
  }
  tbb::global_control threads(tbb::global_control::max_allowed_parallelism,
                              static_cast<std::size_t>(state.range(0)));
  std::size_t layers = 0;
  for (auto _ : state) {
    auto board = kv::load_board(path, nullptr, false);
    if (!board) {
      state.SkipWithError(board.error().message.c_str());
      return;
    }
    layers = board->layers.size();
    benchmark::DoNotOptimize(board->holes.data());
  }
  state.counters["layers"] = static_cast<double>(layers);
}
BENCHMARK(BM_LoadBoardZip)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same board from an unpacked folder: parsing alone, without the archive step.
void BM_LoadBoardFolder(benchmark::State& state) {
  const auto zip = limesdr_zip();
  if (!std::filesystem::exists(zip)) {
    state.SkipWithError("corpus missing");
    return;
  }
  auto first = kv::load_board(zip, nullptr, false);
  if (!first || first->layers.empty()) {
    state.SkipWithError("cannot unpack");
    return;
  }
  const auto folder = first->layers.front().path.parent_path().parent_path();
  tbb::global_control threads(tbb::global_control::max_allowed_parallelism,
                              static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto board = kv::load_board(folder, nullptr, false);
    benchmark::DoNotOptimize(board);
  }
}
BENCHMARK(BM_LoadBoardFolder)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
