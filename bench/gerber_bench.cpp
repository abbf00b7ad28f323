// The Gerber reader on the largest corpus files (objects built, polygons not yet), the
// polygons plus dark/clear composition of the densest copper layer of a real board, and the
// Excellon reader on that board's drill file.
#include <benchmark/benchmark.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

#include "core/drill/excellon.h"
#include "core/gerber/object_geometry.h"
#include "core/gerber/parser.h"
#include "platform/zip_archive.h"

namespace {

const std::filesystem::path kCorpus = KV_DEFAULT_CORPUS_DIR;

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// One entry of a ZIP archive (the first whose name ends with `suffix`).
std::optional<std::string> read_zip_entry(const std::filesystem::path& zip_path,
                                          std::string_view suffix) {
  auto zip = kv::ZipArchive::open(zip_path);
  if (!zip) return std::nullopt;
  for (std::size_t i = 0; i < zip->entry_count(); ++i) {
    const std::optional<std::string> name = zip->entry_name(i);
    if (!name || !name->ends_with(suffix)) continue;
    std::string data;
    const auto read = zip->read_entry(i, std::uint64_t{1} << 30, [&](std::string_view piece) {
      data.append(piece);
      return true;
    });
    if (!read) return std::nullopt;
    return data;
  }
  return std::nullopt;
}

const std::filesystem::path kLimeZip =
    kCorpus / "limesdr-mini-altium-zip" / "LimeSDR_Mini_1v3_DB_DFMr0.zip";

// Reads the text once per iteration; read(text) gives what it made and how many of them.
template <class Read>
void read_text(benchmark::State& state, const std::string& text, const char* made, Read&& read) {
  if (text.empty()) {
    state.SkipWithError("corpus file missing");
    return;
  }
  std::size_t count = 0;
  for (auto _ : state) {
    auto result = read(text);
    count = result.second;
    benchmark::DoNotOptimize(result.first);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters[made] = static_cast<double>(count);
}

void parse_text(benchmark::State& state, const std::string& text) {
  read_text(state, text, "objects", [](const std::string& t) {
    kv::GerberLayer layer = kv::parse_gerber(t, "bench");
    const std::size_t n = layer.objects.size();
    return std::pair{std::move(layer), n};
  });
}

void BM_ParseLargestFile(benchmark::State& state) {
  static const std::string text =
      read_file(kCorpus / "gerbv-tests-and-examples" / "hellboard__hellboard.front.gbr");
  parse_text(state, text);
}
BENCHMARK(BM_ParseLargestFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same file on one thread: the reader's single run, without chunks.
void BM_ParseLargestFileOneThread(benchmark::State& state) {
  static const std::string text =
      read_file(kCorpus / "gerbv-tests-and-examples" / "hellboard__hellboard.front.gbr");
  tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
  parse_text(state, text);
}
BENCHMARK(BM_ParseLargestFileOneThread)->Unit(benchmark::kMillisecond);

void BM_ParseLimeBottomCopper(benchmark::State& state) {
  static const std::string text = read_zip_entry(kLimeZip, "Rounded_panel.GBL").value_or("");
  parse_text(state, text);
}
BENCHMARK(BM_ParseLimeBottomCopper)->Unit(benchmark::kMillisecond);

void BM_ParseLimeSilkscreen(benchmark::State& state) {
  static const std::string text = read_zip_entry(kLimeZip, "Rounded_panel.GBO").value_or("");
  parse_text(state, text);
}
BENCHMARK(BM_ParseLimeSilkscreen)->Unit(benchmark::kMillisecond);

// The same layer stretched twice along x (%SFA2B1*%): every object becomes a region of its
// stretched outline.
void BM_ParseLimeBottomCopperUnequalScale(benchmark::State& state) {
  static const std::string copper = read_zip_entry(kLimeZip, "Rounded_panel.GBL").value_or("");
  static const std::string text = copper.empty() ? copper : "%SFA2B1*%\n" + copper;
  parse_text(state, text);
}
BENCHMARK(BM_ParseLimeBottomCopperUnequalScale)->Unit(benchmark::kMillisecond);

// 3,400 hits of one tool after another, as CAD tools write them.
void BM_ReadLimeDrillFile(benchmark::State& state) {
  static const std::string text = read_zip_entry(kLimeZip, "RoundHoles.TXT").value_or("");
  read_text(state, text, "holes", [](const std::string& t) {
    kv::DrillFile file = kv::read_excellon(t, "RoundHoles.TXT");
    const std::size_t n = file.holes.size();
    return std::pair{std::move(file), n};
  });
}
BENCHMARK(BM_ReadLimeDrillFile)->Unit(benchmark::kMillisecond);

// Every object's polygons (one task per object) and the composition of the densest copper
// layer (the bottom copper: most objects), on 8 threads. The layer is parsed once; each
// iteration works on a copy whose polygon caches are still empty.
void BM_LimeCopperPolygonsAndCompose(benchmark::State& state) {
  static const std::string text = read_zip_entry(kLimeZip, "Rounded_panel.GBL").value_or("");
  if (text.empty()) {
    state.SkipWithError("corpus file missing");
    return;
  }
  tbb::global_control threads(tbb::global_control::max_allowed_parallelism, 8);
  const kv::GerberLayer layer = kv::parse_gerber(text, "GBL");
  std::size_t rings = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<kv::GerberObject> objects = layer.objects;
    state.ResumeTiming();
    tbb::parallel_for(std::size_t{0}, objects.size(),
                      [&](std::size_t i) { kv::object_polygon_set(objects[i]); });
    const kv::PolygonSet composed = kv::compose_polarity(objects);
    rings = composed.size();
    benchmark::DoNotOptimize(composed);
  }
  state.counters["objects"] = static_cast<double>(layer.objects.size());
  state.counters["rings"] = static_cast<double>(rings);
}
BENCHMARK(BM_LimeCopperPolygonsAndCompose)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
