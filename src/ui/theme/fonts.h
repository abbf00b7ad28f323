#pragma once
// The program's fonts: Inter for Latin text, our icon font (icon roles at private-use code
// points) and a Chinese system font, baked into ImGui's atlas at the sizes the panels use.
//
// Families: Proportional = Inter, the icons, then the Chinese font (every text of the user
// interface); Icon = the icon font alone (glyph buttons); Monospace shares the proportional
// fonts (Inter comes first in both lists, so every glyph but the icons' would be the same).
// ImGui draws a font at the size it was baked at; a size that is not baked is drawn from the
// nearest baked size, scaled.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <imgui.h>

namespace kv::ui {

enum class FontFamily : std::uint8_t { Proportional, Monospace, Icon };

// The sizes (points) baked into the atlas. Text sizes carry Latin, the icons and Chinese;
// icon sizes carry the icons only.
inline constexpr float kTextFontSizes[] = {12.0f, 12.5f, 13.0f, 16.0f, 22.0f, 32.0f};
inline constexpr float kIconFontSizes[] = {11.0f, 13.0f, 13.5f, 14.5f};

// The Chinese font's glyphs are drawn this much larger than the Latin ones.
inline constexpr float kCjkScale = 1.02f;
// Icons are raised by this fraction of the font size.
inline constexpr float kIconRaise = 0.07f;

// A font to draw with: the baked font and the size to draw it at.
struct FontRef {
  ImFont* font = nullptr;
  float size = 0.0f;
};

struct BakedFont {
  FontFamily family = FontFamily::Proportional;
  float size = 0.0f;
  ImFont* font = nullptr;
};

// The baked fonts of one atlas.
struct FontSet {
  std::vector<BakedFont> fonts;
  bool has_cjk = false;
};

// The font of a family at a size: the baked one of that size, else the nearest larger (or the
// largest) baked size drawn scaled. A null font when the set is empty.
FontRef find_font(const FontSet& set, FontFamily family, float size);

// A Chinese font file read whole, with the face to use.
struct CjkFontFile {
  std::filesystem::path path;
  int face = 0;
  std::vector<std::uint8_t> bytes;
};

struct CjkCandidate {
  std::filesystem::path path;
  int face = 0;
};

// The system font files tried in order (the Simplified Chinese face of the Noto collection
// is its face 2).
std::span<const CjkCandidate> default_cjk_candidates();
// The first candidate that can be read whole; none when no file can.
std::optional<CjkFontFile> read_cjk_font(std::span<const CjkCandidate> candidates);
// The candidates, then fontconfig's choice for "Noto Sans CJK SC". Read once per process; the
// bytes stay in memory for the run.
const CjkFontFile* system_cjk_font();

// The glyph ranges every text size is baked with: Latin and punctuation, every character of
// the program's own strings and ImGui's common Simplified Chinese range (0-terminated pairs).
std::span<const ImWchar> text_glyph_ranges();
// The code points of the icon roles as ranges.
std::span<const ImWchar> icon_glyph_ranges();

// Adds the program's fonts to an atlas (not built) and returns where they will be. The font
// data are not copied: the embedded fonts and `cjk` must outlive the atlas.
FontSet add_program_fonts(ImFontAtlas& atlas, const CjkFontFile* cjk);
// Builds the atlas with the parallel builder; false when the font data are unusable.
bool build_font_atlas(ImFontAtlas& atlas);

}  // namespace kv::ui
