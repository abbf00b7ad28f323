// Loading the largest real board of the corpus (one ZIP, about 15 MB unpacked) without
// pads, on all cores and on a limited number of threads.
#include <benchmark/benchmark.h>
#include <tbb/global_control.h>
#include <tbb/info.h>

#include <filesystem>
#include <fstream>
#include <string_view>

#include "core/board/loader.h"
#include "platform/time_zone.h"
#include "platform/zip_archive.h"

namespace {

// As the program does at its start.
const bool time_zone_read = (kv::read_time_zone_once(), true);

std::filesystem::path limesdr_zip() {
  return std::filesystem::path(KV_DEFAULT_CORPUS_DIR) /
         "limesdr-mini-altium-zip/LimeSDR_Mini_1v3_DB_DFMr0.zip";
}

std::filesystem::path largest_corpus_folder() {
  return std::filesystem::path(KV_DEFAULT_CORPUS_DIR) / "gerbv-tests-and-examples";
}

// Where each loaded board is released: within the timed part, as when one load follows
// another, or outside it, for the load alone (BM_FreeBoard times the release).
enum class Release { Timed, Untimed };

// Loads the board at `path` on state.range(0) threads, again and again.
void time_loads(benchmark::State& state, const std::filesystem::path& path, Release release) {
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
    if (release == Release::Untimed) {
      state.PauseTiming();
      board = kv::expected<kv::Board, kv::IoError>(kv::unexpected(kv::IoError{}));
      state.ResumeTiming();
    }
  }
  state.counters["layers"] = static_cast<double>(layers);
}

void BM_LoadBoardZip(benchmark::State& state) { time_loads(state, limesdr_zip(), Release::Timed); }
BENCHMARK(BM_LoadBoardZip)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_LoadOnlyBoardZip(benchmark::State& state) {
  time_loads(state, limesdr_zip(), Release::Untimed);
}
BENCHMARK(BM_LoadOnlyBoardZip)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// Releasing a loaded board (every layer, object and pad), as when another board replaces it.
void BM_FreeBoard(benchmark::State& state) {
  const auto path = limesdr_zip();
  if (!std::filesystem::exists(path)) {
    state.SkipWithError("corpus missing");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto board = kv::load_board(path, nullptr, true);
    if (!board) {
      state.SkipWithError(board.error().message.c_str());
      return;
    }
    auto shared = std::make_shared<const kv::Board>(std::move(*board));
    state.ResumeTiming();
    shared.reset();
  }
}
BENCHMARK(BM_FreeBoard)->Unit(benchmark::kMillisecond)->Iterations(10);

// Unpacks the archive into a folder of its own (the loader removes its extraction folder after
// the load); empty on failure.
std::filesystem::path unpack(const std::filesystem::path& zip_path) {
  auto zip = kv::ZipArchive::open(zip_path);
  if (!zip) return {};
  const auto root = std::filesystem::temp_directory_path() / "kv_bench_limesdr";
  std::filesystem::remove_all(root);
  for (std::size_t i = 0; i < zip->entry_count(); ++i) {
    const auto name = zip->entry_name(i);
    if (!name || name->ends_with('/')) continue;
    const auto rel = kv::safe_entry_path(*name);
    if (!rel) continue;
    std::filesystem::create_directories((root / *rel).parent_path());
    std::ofstream out(root / *rel, std::ios::binary);
    (void)zip->read_entry(i, std::uint64_t{1} << 30, [&](std::string_view piece) {
      out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
      return true;
    });
  }
  return root;
}

// The same board from an unpacked folder: parsing alone, without the archive step.
void BM_LoadBoardFolder(benchmark::State& state) {
  const auto zip = limesdr_zip();
  if (!std::filesystem::exists(zip)) {
    state.SkipWithError("corpus missing");
    return;
  }
  const auto folder = unpack(zip);
  if (folder.empty()) {
    state.SkipWithError("cannot unpack");
    return;
  }
  time_loads(state, folder, Release::Timed);
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_LoadBoardFolder)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The largest folder of the corpus (95 files of many boards and tools, 8.7 MB).
void BM_LoadLargestCorpusFolder(benchmark::State& state) {
  time_loads(state, largest_corpus_folder(), Release::Timed);
}
BENCHMARK(BM_LoadLargestCorpusFolder)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadOnlyLargestCorpusFolder(benchmark::State& state) {
  time_loads(state, largest_corpus_folder(), Release::Untimed);
}
BENCHMARK(BM_LoadOnlyLargestCorpusFolder)
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
