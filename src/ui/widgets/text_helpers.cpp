/*
 * Turns UTF-8 into characters with byte offsets and builds the text work on that: measuring,
 * shortening file names, marking search matches, upper-casing and letter-spaced painting. One
 * helper measures each string for both the size queries and the job painter, so layout and drawing
 * agree. Characters are what gets compared or cut, while the results refer to bytes, which is why
 * the offsets are carried along. Fonts come from the shared UI state, and a null font is tolerated
 * by measuring to zero width.
 */
#include "ui/widgets/text_helpers.h"

#include <locale.h>
#include <wctype.h>

#include <cfloat>
#include <cmath>

#include "ui/theme/icon_roles.h"
#include "ui/theme/theme_state.h"

namespace kv::ui {
namespace {

// Decodes one UTF-8 sequence at `i`; returns its length (1 for an invalid byte, which
// decodes as U+FFFD).
std::size_t decode(std::string_view s, std::size_t i, char32_t* cp) {
  // `i` must be below the size of `s`, since the lead byte is read unchecked. As each failure
  // consumes exactly one byte, callers that loop over a text always advance.
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  int n = 0;
  char32_t v = 0;
  if (c < 0x80) {
    *cp = c;
    return 1;
  } else if ((c & 0xE0) == 0xC0) {
    n = 2;
    // The lead byte's low bits start the value and each continuation byte adds six. For × (C3 97),
    // v starts at 3 and becomes (3 << 6) | 0x17 = 0xD7.
    v = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    n = 3;
    v = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    n = 4;
    v = c & 0x07;
  } else {
    *cp = 0xFFFD;
    return 1;
  }
  // Checked before the continuation bytes are read, so a sequence cut off at the end of the text
  // does not read past it.
  if (i + n > s.size()) {
    *cp = 0xFFFD;
    return 1;
  }
  for (int k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) {
      *cp = 0xFFFD;
      return 1;
    }
    v = (v << 6) | (b(i + k) & 0x3F);
  }
  // Each length has a smallest value it may encode. C0 80 decodes to 0, which fits in one byte, so
  // it is rejected, as are surrogates and values above U+10FFFF.
  const bool overlong = (n == 2 && v < 0x80) || (n == 3 && v < 0x800) || (n == 4 && v < 0x10000);
  if (overlong || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) {
    *cp = 0xFFFD;
    return 1;
  }
  *cp = v;
  return static_cast<std::size_t>(n);
}

std::string encode(const std::vector<char32_t>& chars, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count && i < chars.size(); ++i) out += utf8_of(chars[i]);
  return out;
}

ImVec2 measure(std::string_view text, FontRef font) {
  // A null font takes this path too, so callers get a line height without checking the font first.
  if (font.font == nullptr || text.empty()) return {0.0f, font.size};  // one empty line
  return font.font->CalcTextSizeA(font.size, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
}

bool is_unicode_space(char32_t c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::string_view trim_unicode(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    char32_t cp;
    const std::size_t n = decode(s, begin, &cp);
    if (!is_unicode_space(cp)) break;
    begin += n;
  }
  std::size_t end = s.size();
  while (end > begin) {
    // Walks back over continuation bytes to the lead byte, because decoding only works forwards.
    // For U+3000 (E3 80 80) it steps from the last 80 to E3. An all-space text never gets here,
    // since the first loop has already moved `begin` to the end.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    char32_t cp;
    decode(s, start, &cp);
    if (!is_unicode_space(cp)) break;
    end = start;
  }
  return s.substr(begin, end - begin);
}

// Created once on first use and kept for the life of the process. It may be null if the system
// lacks the locale, which the caller has to test.
locale_t utf8_locale() {
  static const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return loc;
}

}  // namespace

// Offsets rise strictly, so a character index maps straight to a byte position: "a×b" gives
// offsets 0, 1 and 3.
std::vector<std::pair<std::size_t, char32_t>> collect_char_indices(std::string_view text) {
  std::vector<std::pair<std::size_t, char32_t>> out;
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp;
    const std::size_t n = decode(text, i, &cp);
    out.emplace_back(i, cp);
    i += n;
  }
  return out;
}

std::vector<char32_t> collect_chars(std::string_view text) {
  std::vector<char32_t> out;
  for (const auto& [offset, c] : collect_char_indices(text)) out.push_back(c);
  return out;
}

// One character maps to exactly one, so positions in folded text equal positions in the original.
// This lets the query "10x20" find "10×20".
char32_t fold_search_char(char32_t c) {
  if (c >= U'A' && c <= U'Z') return c - U'A' + U'a';
  if (c == 0x00D7) return U'x';
  return c;
}

std::vector<char32_t> collect_folded_chars(std::string_view text) {
  std::vector<char32_t> out = collect_chars(text);
  for (char32_t& c : out) c = fold_search_char(c);
  return out;
}

Galley layout_text(std::string_view text, FontRef font, Color32 color) {
  Galley g;
  g.text = std::string(text);
  g.font = font;
  g.color = color;
  g.size = measure(text, font);
  if (font.font == nullptr) return g;
  // Glyph metrics are in the baked font's size and are scaled to the requested one: baked at 26
  // and drawn at 13, a glyph edge at 2 lies 1 point from the pen.
  const float scale = font.size / font.font->FontSize;
  float x = 0.0f;
  for (const auto& [offset, c] : collect_char_indices(text)) {
    // Characters above U+FFFF are looked up as U+FFFD, so that the cast to ImWchar cannot truncate
    // them into some unrelated character.
    const ImFontGlyph* glyph = font.font->FindGlyph(c <= 0xFFFF ? static_cast<ImWchar>(c) : 0xFFFD);
    if (glyph == nullptr) continue;
    // Invisible glyphs such as spaces move the pen but do not widen the ink bounds.
    if (glyph->Visible) {
      const ImVec2 a(x + glyph->X0 * scale, glyph->Y0 * scale);
      const ImVec2 b(x + glyph->X1 * scale, glyph->Y1 * scale);
      if (g.ink_empty) {
        g.ink_min = a;
        g.ink_max = b;
        g.ink_empty = false;
      } else {
        g.ink_min = ImVec2(std::min(g.ink_min.x, a.x), std::min(g.ink_min.y, a.y));
        g.ink_max = ImVec2(std::max(g.ink_max.x, b.x), std::max(g.ink_max.y, b.y));
      }
    }
    x += glyph->AdvanceX * scale;
  }
  return g;
}

float layout_text_no_wrap(std::string_view text, FontRef font) { return measure(text, font).x; }

void paint_galley(ImDrawList* list, ImVec2 pos, const Galley& g) {
  if (g.font.font == nullptr || g.text.empty()) return;
  list->AddText(g.font.font, g.font.size, pos, to_imgui(g.color), g.text.data(),
                g.text.data() + g.text.size());
}

std::string elide_file_name(std::string_view name, std::string_view suffix, FontRef font,
                            float max_width) {
  std::string full = std::string(name) + std::string(suffix);
  // Written as a negation so that NaN, like zero and negative widths, returns the name
  // unshortened.
  if (!(max_width > 0.0f)) return full;
  if (layout_text_no_wrap(full, font) <= max_width) return full;

  std::string_view head = name;
  std::string tail(suffix);
  const std::size_t dot = name.rfind('.');
  // A longer ending is treated as part of the name: ".backup2024" has 11 bytes, so it may be cut,
  // while ".gerber" has 7 and is kept.
  if (dot != std::string_view::npos && dot != 0 && name.size() - dot <= 9) {
    head = name.substr(0, dot);
    tail = std::string(name.substr(dot)) + std::string(suffix);
  }
  const std::vector<char32_t> chars = collect_chars(head);
  // Cutting by characters, not bytes, keeps a multi-byte character from being split.
  const auto candidate = [&](std::size_t k) { return encode(chars, k) + "\u2026" + tail; };
  std::size_t low = 0;
  std::size_t high = chars.size();
  while (low < high) {
    // Finds the largest count that fits. Rounding up matters: with low = 3 and high = 4, rounding
    // down would give mid = 3 and set low to 3 again without end.
    const std::size_t mid = (low + high + 1) / 2;
    if (layout_text_no_wrap(candidate(mid), font) <= max_width) {
      low = mid;
    } else {
      high = mid - 1;
    }
  }
  // If not even zero characters fit, the result is the ellipsis plus the tail, which can be wider
  // than `max_width`.
  return candidate(low);
}

TextJob highlight_search_matches(std::string_view text, std::string_view query, FontRef font,
                                 Color32 color, bool dark_theme) {
  TextJob job;
  job.text = std::string(text);
  const std::vector<char32_t> needle = collect_folded_chars(trim_unicode(query));
  const TextSection normal{0, 0, font, color, kTransparent};
  const TextSection highlight{0, 0, font,
                              dark_theme ? rgb(0x14, 0x10, 0x06) : rgb(0x1E, 0x16, 0x04),
                              dark_theme ? rgb(0xFF, 0xC8, 0x3D) : rgb(0xFF, 0xDE, 0x69)};
  // Empty ranges are dropped, so adjacent matches or a match at either end leave no zero-length
  // sections. The sections stay in text order and together cover the whole text.
  const auto add = [&job](TextSection format, std::size_t begin, std::size_t end) {
    if (begin >= end) return;
    format.begin = begin;
    format.end = end;
    job.sections.push_back(format);
  };
  if (needle.empty()) {
    add(normal, 0, text.size());
    return job;
  }
  const auto chars = collect_char_indices(text);
  const std::size_t n = chars.size();
  const std::size_t m = needle.size();
  // The index one past the last character maps to the text's byte length, so a match that ends the
  // text has a valid end.
  const auto offset_of = [&](std::size_t i) { return i < n ? chars[i].first : text.size(); };
  std::size_t p = 0;
  while (p + m <= n) {
    std::size_t i = p;
    bool found = false;
    for (; i + m <= n; ++i) {
      std::size_t k = 0;
      while (k < m && fold_search_char(chars[i + k].second) == needle[k]) ++k;
      if (k == m) {
        found = true;
        break;
      }
    }
    if (!found) break;
    add(normal, offset_of(p), offset_of(i));
    add(highlight, offset_of(i), offset_of(i + m));
    // Searching resumes after the match, so "aa" in "aaa" highlights bytes 0 to 2 and leaves the
    // last one normal. For "x2" in "10×20" the match is characters 2 and 3, which are bytes 2 to 5
    // because × takes two.
    p = i + m;
  }
  add(normal, offset_of(p), text.size());
  return job;
}

ImVec2 text_job_size(const TextJob& job) {
  ImVec2 size(0.0f, 0.0f);
  for (const TextSection& s : job.sections) {
    const ImVec2 part =
        measure(std::string_view(job.text).substr(s.begin, s.end - s.begin), s.font);
    size.x += part.x;
    size.y = std::max(size.y, part.y);
  }
  return size;
}

void paint_text_job(ImDrawList* list, ImVec2 pos, const TextJob& job) {
  float x = pos.x;
  for (const TextSection& s : job.sections) {
    const std::string_view part = std::string_view(job.text).substr(s.begin, s.end - s.begin);
    const ImVec2 size = measure(part, s.font);
    // The background goes into the draw list before the glyphs, so the text lies on top of it.
    if (s.background.a != 0) {
      list->AddRectFilled({x, pos.y}, {x + size.x, pos.y + size.y}, to_imgui(s.background));
    }
    if (s.font.font != nullptr) {
      list->AddText(s.font.font, s.font.size, {x, pos.y}, to_imgui(s.color), part.data(),
                    part.data() + part.size());
    }
    x += size.x;
  }
}

std::string unicode_upper(std::string_view text) {
  const locale_t loc = utf8_locale();
  std::string out;
  out.reserve(text.size());
  for (const auto& [offset, c] : collect_char_indices(text)) {
    char32_t u = c;
    // ASCII is mapped by hand and so works even without the locale; other characters then stay as
    // they are. Each character yields exactly one, so the character count does not change.
    if (c < 0x80) {
      if (c >= U'a' && c <= U'z') u = c - U'a' + U'A';
    } else if (loc != static_cast<locale_t>(0)) {
      u = static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), loc));
    }
    out += utf8_of(u);
  }
  return out;
}

// The family is left unset, so the font lookup picks the proportional one at this size. The colour
// is set, so a fallback colour given when painting has no effect.
RichText styled_label(const DesignTokens& tokens, std::string_view title) {
  RichText r;
  r.text = unicode_upper(title);
  r.size = tokens.eyebrow_font_size;
  r.color = tokens.text_strong;
  r.extra_letter_spacing = 0.6f;
  return r;
}

// An explicit family wins, then the proportional font at the requested size, then the fallback
// font scaled. For a fallback of size 18 and em 14, an em of 10.5 gives 18 * 10.5 / 14 = 13.5. The
// result can still hold a null font, which measuring and painting check for.
FontRef rich_text_font(const RichText& text, FontRef fallback) {
  const float em = text.size.value_or(fallback.em);
  if (text.family) return ui_font(*text.family, em);
  if (text.size) {
    const FontRef sized = ui_font(FontFamily::Proportional, em);
    if (sized.font != nullptr) return sized;
    if (fallback.font != nullptr && fallback.em > 0.0f) {
      return {fallback.font, fallback.size * em / fallback.em, em};
    }
  }
  return fallback;
}

ImVec2 rich_text_size(const RichText& text, FontRef fallback) {
  const FontRef font = rich_text_font(text, fallback);
  ImVec2 size = measure(text.text, font);
  if (text.extra_letter_spacing != 0.0f && !text.text.empty()) {
    // The spacing follows every character, the last included, just as the painter advances: three
    // letters at 0.6 add 1.8 points.
    size.x += text.extra_letter_spacing * static_cast<float>(collect_chars(text.text).size());
  }
  return size;
}

void paint_rich_text(ImDrawList* list, ImVec2 pos, const RichText& text, FontRef fallback,
                     Color32 fallback_color) {
  const FontRef font = rich_text_font(text, fallback);
  if (font.font == nullptr || text.text.empty()) return;
  const ImU32 col = to_imgui(text.color.value_or(fallback_color));
  if (text.extra_letter_spacing == 0.0f) {
    list->AddText(font.font, font.size, pos, col, text.text.data(),
                  text.text.data() + text.text.size());
    return;
  }
  const float scale = font.size / font.font->FontSize;
  float x = pos.x;
  for (const auto& [offset, c] : collect_char_indices(text.text)) {
    const ImWchar wc = c <= 0xFFFF ? static_cast<ImWchar>(c) : 0xFFFD;
    // Each glyph is drawn at a whole position, but `x` keeps its fraction, so rounding errors do
    // not add up along the line.
    font.font->RenderChar(list, font.size, {std::floor(x), std::floor(pos.y)}, col, wc);
    x += font.font->FindGlyph(wc)->AdvanceX * scale + text.extra_letter_spacing;
  }
}

FontRef ui_font(FontFamily family, float size) { return find_font(ui_state().fonts, family, size); }

}  // namespace kv::ui
