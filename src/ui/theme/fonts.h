#pragma once
// The program's fonts: Inter for Latin text, our icon font (icon roles at private-use code
// points) and a Chinese system font, baked into ImGui's atlas at the sizes the panels use.
//
// Families: Proportional = Inter, the icons, then the Chinese font (every text of the user
// interface); Icon = the icon font alone (glyph buttons); Monospace shares the proportional
// fonts (Inter comes first in both lists, so every glyph but the icons' would be the same).
// Sizes are em sizes in points, as type is measured (Inter at 12.5 has a 12.5-point em and,
// with its ascent and descent, a line about 15 points high). ImGui measures fonts by their
// line height instead, so every font is baked at its em size times its own line height per
// em, and the Chinese font, whose line is taller per em than Inter's, keeps its glyphs in
// proportion to the Latin ones. ImGui draws a font at the size it was baked at; a size that
// is not baked is drawn from the nearest baked size, scaled.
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

// The Chinese font's em is this much larger than Inter's at the same size.
inline constexpr float kCjkScale = 1.02f;
// Icons are raised by this fraction of the font size.
inline constexpr float kIconRaise = 0.07f;

// A font to draw with: the baked font, the em size asked for, and the size to hand to ImGui
// for it (ImGui's line-height size: `font->FontSize` scaled to the em).
struct FontRef {
  ImFont* font = nullptr;
  float size = 0.0f;  // ImGui size (AddText, CalcTextSizeA)
  float em = 0.0f;    // points
};

struct BakedFont {
  FontFamily family = FontFamily::Proportional;
  float em = 0.0f;  // the baked em size; font->FontSize is its line height
  ImFont* font = nullptr;
};

// The baked fonts of one atlas.
struct FontSet {
  std::vector<BakedFont> fonts;
  bool has_cjk = false;
};

// The font of a family at an em size: the baked one of that size, else the nearest larger (or
// the largest) baked size drawn scaled. A null font when the set is empty.
FontRef find_font(const FontSet& set, FontFamily family, float em);

// A font file's line height (ascent - descent) per em; 1 when the data cannot be read.
float line_height_per_em(std::span<const std::uint8_t> data, int face);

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
