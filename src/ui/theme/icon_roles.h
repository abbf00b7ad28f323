#pragma once
// The icon roles: every private-use code point the panels draw, the glyph of the Material
// Design icon font placed there in our icon font, and what it means on screen. The table is
// made at build time from icon_roles.tsv, the same file the icon font is built from.
//
// Panels write the code points as they are named (for example "\uE136" for the caret of an
// open section) and draw them in the Icon family or inside proportional text.
#include <span>
#include <string>
#include <string_view>

namespace kv::ui {

struct IconRole {
  char32_t code_point = 0;
  std::string_view glyph;  // Material Design icon name
  std::string_view meaning;
};

std::span<const IconRole> icon_roles();

// The UTF-8 text of one code point.
std::string utf8_of(char32_t code_point);

// Glyphs the shared widgets draw.
inline constexpr const char* kIconCaretDown = "\uE136";   // open section
inline constexpr const char* kIconCaretRight = "\uE13A";  // closed section
inline constexpr const char* kIconMaximise = "\uE0A6";
inline constexpr const char* kIconRestore = "\uE09E";

}  // namespace kv::ui
