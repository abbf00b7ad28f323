// Hot paths of the store: project files with many manual outlines, experience matching for
// every pad of a recompute, one change of the library file, and the size groups of a side.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "rules/experience.h"
#include "store/experience_file.h"
#include "store/pad_size_groups.h"
#include "store/project.h"

namespace kv {
namespace {

// Each override is one ellipse with half-axes 0.4 and 0.25, moved by its id so that no two
// outlines share coordinates. For id 1 the first point is (1.131, 0.377). The angle stops short of
// a full turn, so the last point does not repeat the first. Every id is also marked as confirmed.
StencilProject project_with_overrides(int count, int points) {
  StencilProject p;
  p.gerberFolder = "/boards/big";
  for (int id = 1; id <= count; ++id) {
    Ring r;
    for (int k = 0; k < points; ++k) {
      const double a = 2 * std::acos(-1.0) * k / points;
      r.push_back({id * 0.731 + 0.4 * std::cos(a), id * 0.377 + 0.25 * std::sin(a)});
    }
    p.edits.top_overrides[id] = {r};
    p.edits.top_confirmed.insert(id);
  }
  return p;
}

// With 32 points per outline, the arguments stand for 32,000 and 320,000 points to write.
void BM_ProjectToJson(benchmark::State& state) {
  const auto p = project_with_overrides(static_cast<int>(state.range(0)), 32);
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto text = project_to_json(p);
    bytes = text->size();
    benchmark::DoNotOptimize(text);
  }
  // The same project is written each time, so the last text's size times the iterations gives the
  // total bytes.
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes * state.iterations()));
}
BENCHMARK(BM_ProjectToJson)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ProjectFromJson(benchmark::State& state) {
  // The text is produced once by the writer measured above, so the loop times reading only and
  // takes the format as this program writes it.
  const std::string text =
      *project_to_json(project_with_overrides(static_cast<int>(state.range(0)), 32));
  for (auto _ : state) {
    auto p = project_from_json(text);
    if (!p) state.SkipWithError(p.error().c_str());
    benchmark::DoNotOptimize(p);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(text.size() * state.iterations()));
}
BENCHMARK(BM_ProjectFromJson)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Makes pads with repeating sizes, shapes and turns. Widths cycle through 37 values and heights
// through 11; these have no common factor, so 407 size pairs occur before one returns. For i = 40
// the pad is 0.35 by 0.55, a rounded rectangle at 0 degrees. Ids start at 1.
std::vector<PadRecord> pads(int count) {
  std::vector<PadRecord> out;
  const PadShape shapes[] = {PadShape::Rectangle, PadShape::RoundedRectangle, PadShape::Circle};
  for (int i = 0; i < count; ++i) {
    PadRecord p;
    p.id = static_cast<std::uint32_t>(i + 1);
    p.width = 0.2 + 0.05 * (i % 37);
    p.height = 0.2 + 0.05 * (i % 11);
    p.shape = shapes[i % 3];
    p.center = {i * 0.1, i * 0.05};
    p.rotation_deg = (i % 4) * 90.0;
    out.push_back(p);
  }
  return out;
}

// One recompute of a 20 000-pad side against a library of 300 entries.
void BM_MatchExperience(benchmark::State& state) {
  std::vector<ExperienceEntry> lib;
  // The 300 entries all differ in size, as 300 is below the 407 pairs of the two cycles. The extra
  // 0.5 puts their heights at 0.7 to 1.2, while pads() makes 0.2 to 0.7, so the two ranges meet
  // only at 0.7.
  for (int i = 0; i < 300; ++i) {
    lib.push_back({0.2 + 0.05 * (i % 37),
                   0.2 + 0.05 * (i % 11) + 0.5,
                   PadShape::Rectangle,
                   {{{-0.1, -0.1}, {0.1, -0.1}, {0.1, 0.1}, {-0.1, 0.1}}},
                   "",
                   true});
  }
  const auto side = pads(20000);
  for (auto _ : state) {
    std::size_t hits = 0;
    // Each match adds 1 and each miss 0. The sum is handed to the benchmark library so that the
    // lookups cannot be optimised away.
    for (const PadRecord& p : side) hits += match_experience_entry(lib, p).has_value();
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(side.size() * state.iterations()));
}
BENCHMARK(BM_MatchExperience)->Unit(benchmark::kMillisecond);

// One change of a library of N entries with 32-point outlines, as a window makes it: lock,
// read and parse the file, change one entry, write it atomically (with its fsync), unlock.
void BM_ChangeExperienceLibrary(benchmark::State& state) {
  std::string dir = (std::filesystem::temp_directory_path() / "kv-bench-XXXXXX").string();
  // mkdtemp replaces the six X characters in place, which is why it gets the string's writable
  // data. The directory must exist before the environment variable names it and the library is
  // saved.
  if (::mkdtemp(dir.data()) == nullptr) return state.SkipWithError("mkdtemp failed");
  ::setenv("KELVORA_HOME", dir.c_str(), 1);
  std::vector<ExperienceEntry> lib;
  for (int i = 0; i < state.range(0); ++i) {
    Ring r;
    for (int k = 0; k < 32; ++k) {
      const double a = 2 * std::acos(-1.0) * k / 32;
      r.push_back({0.4 * std::cos(a), 0.25 * std::sin(a)});
    }
    // The width grows by 0.02 per entry, so no two entries have the same size.
    lib.push_back({0.2 + 0.02 * i, 0.5, PadShape::Rectangle, {r}, "人工录入", true});
  }
  if (!save_experience_library(lib)) return state.SkipWithError("save failed");
  for (auto _ : state) {
    // The new entry is a copy with only the enabled flag flipped, so the number of entries and
    // their outlines stay the same and each call asks for a real change.
    ExperienceEntry after = lib[0];
    after.enabled = !after.enabled;
    if (!replace_experience_entry(lib, lib[0], after)) state.SkipWithError("change failed");
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ChangeExperienceLibrary)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond);

// The 100,000 pads share 407 width and height pairs, about 245 pads to a pair, so the grouping
// meets many repeats and few new sizes.
void BM_GroupPadsBySize(benchmark::State& state) {
  const auto side = pads(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(group_pads_by_size(side));
  state.SetItemsProcessed(static_cast<std::int64_t>(side.size() * state.iterations()));
}
BENCHMARK(BM_GroupPadsBySize)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kv
