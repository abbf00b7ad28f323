#pragma once
// Text utilities the panels share: a file name shortened to a width with its extension kept,
// search matches highlighted, the title style of section headers, and single-line text
// layout. Widths are in points, measured with the baked fonts (fonts.h). GUI thread only.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <imgui.h>

#include "ui/theme/color.h"
#include "ui/theme/design_tokens.h"
#include "ui/theme/fonts.h"

namespace kv::ui {

// Multi-format text: byte ranges of the text, each with its font and colours.
struct TextSection {
  std::size_t begin = 0;
  std::size_t end = 0;
  FontRef font;
  Color32 color;
  Color32 background;  // transparent: none
};

struct TextJob {
  std::string text;
  std::vector<TextSection> sections;
};

// A single-format label: text with an optional size, colour and font family, and extra
// spacing between letters. Unset parts take the widget's defaults.
struct RichText {
  std::string text;
  std::optional<float> size;
  std::optional<Color32> color;
  std::optional<FontFamily> family;
  float extra_letter_spacing = 0.0f;
};

// Laid-out single-line text: the line box (from the origin) and the bounds of the drawn
// glyphs; `ink_empty` when nothing would be drawn.
struct Galley {
  std::string text;
  FontRef font;
  Color32 color;
  ImVec2 size;
  ImVec2 ink_min;
  ImVec2 ink_max;
  bool ink_empty = true;
};

// The characters of a UTF-8 text with the byte offset each starts at (invalid bytes count
// as U+FFFD, one byte each).
std::vector<std::pair<std::size_t, char32_t>> collect_char_indices(std::string_view text);
std::vector<char32_t> collect_chars(std::string_view text);
// Search folding: A-Z to lower case, × (U+00D7) to x; nothing else changes.
std::vector<char32_t> collect_folded_chars(std::string_view text);
char32_t fold_search_char(char32_t c);

// The text as one line in a font.
Galley layout_text(std::string_view text, FontRef font, Color32 color);
float layout_text_no_wrap(std::string_view text, FontRef font);
// Paints a galley with its line box's top-left corner at `pos`.
void paint_galley(ImDrawList* list, ImVec2 pos, const Galley& galley);

// `name` + `suffix` shortened with "…" to fit `max_width`: the extension (a last dot that is
// not the first byte, at most 9 bytes with the dot) and the suffix are kept whole.
std::string elide_file_name(std::string_view name, std::string_view suffix, FontRef font,
                            float max_width);

// The text with every leftmost, non-overlapping match of the trimmed, folded query in the
// highlight colours of the theme (dark: text #141006 on #FFC83D; light: #1E1604 on #FFDE69).
TextJob highlight_search_matches(std::string_view text, std::string_view query, FontRef font,
                                 Color32 color, bool dark_theme);
ImVec2 text_job_size(const TextJob& job);
void paint_text_job(ImDrawList* list, ImVec2 pos, const TextJob& job);

// The title of a section header: upper case, eyebrow size, `text_strong`, 0.6 pt letter
// spacing.
RichText styled_label(const DesignTokens& tokens, std::string_view title);
// Unicode upper case (simple mapping; Chinese text is unchanged).
std::string unicode_upper(std::string_view text);

// Rich text measured and painted; `fallback` gives the font and colour it does not set.
FontRef rich_text_font(const RichText& text, FontRef fallback);
ImVec2 rich_text_size(const RichText& text, FontRef fallback);
void paint_rich_text(ImDrawList* list, ImVec2 pos, const RichText& text, FontRef fallback,
                     Color32 fallback_color);

// The baked font of a family and size from the current context's fonts.
FontRef ui_font(FontFamily family, float size);

}  // namespace kv::ui
