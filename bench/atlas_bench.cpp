// Building the font atlas of the user interface (Inter, the icon font and the Chinese system
// font at every baked size) as start-up does it. Target: < 300 ms.
#include <benchmark/benchmark.h>

#include <imgui.h>

#include "ui/theme/fonts.h"

namespace {

void BM_BuildFontAtlas(benchmark::State& state) {
  const kv::ui::CjkFontFile* cjk = kv::ui::system_cjk_font();  // read once per process
  if (cjk == nullptr) {
    state.SkipWithError("no Chinese system font");
    return;
  }
  for (auto _ : state) {
    ImFontAtlas atlas;
    kv::ui::add_program_fonts(atlas, cjk);
    if (!kv::ui::build_font_atlas(atlas)) state.SkipWithError("atlas build failed");
    benchmark::DoNotOptimize(atlas.TexPixelsAlpha8);
    state.counters["glyphs"] = atlas.Fonts[0]->Glyphs.Size;
    state.counters["texture_px"] = static_cast<double>(atlas.TexWidth) * atlas.TexHeight;
  }
}
BENCHMARK(BM_BuildFontAtlas)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same with ImGui's own single-threaded stb_truetype builder, for comparison.
void BM_BuildFontAtlasImGuiBuilder(benchmark::State& state) {
  const kv::ui::CjkFontFile* cjk = kv::ui::system_cjk_font();
  if (cjk == nullptr) {
    state.SkipWithError("no Chinese system font");
    return;
  }
  for (auto _ : state) {
    ImFontAtlas atlas;
    kv::ui::add_program_fonts(atlas, cjk);
    atlas.Build();
    benchmark::DoNotOptimize(atlas.TexPixelsAlpha8);
  }
}
BENCHMARK(BM_BuildFontAtlasImGuiBuilder)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reading the Chinese font file (first start only; the bytes are kept).
void BM_ReadCjkFont(benchmark::State& state) {
  for (auto _ : state) {
    auto f = kv::ui::read_cjk_font(kv::ui::default_cjk_candidates());
    benchmark::DoNotOptimize(f);
  }
}
BENCHMARK(BM_ReadCjkFont)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
