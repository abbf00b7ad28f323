#pragma once
// A font-atlas builder for ImGui that rasterises with stb_truetype on several threads. It
// lays out and fills the atlas exactly as ImGui's own stb_truetype builder does (same glyph
// choice between merged sources, same packing, same glyph records); only the measuring and
// rasterising of the glyphs is spread over worker threads, each on its own share of the
// glyphs, which own disjoint rectangles of the texture.
struct ImFontBuilderIO;

namespace kv::ui {

const ImFontBuilderIO* parallel_font_builder();

}  // namespace kv::ui
