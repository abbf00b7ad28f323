// The fonts the program bakes: every glyph the program's texts and icons need is in the
// atlas, every icon role draws a non-empty glyph, and the Chinese font is the first readable
// candidate.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>

#include "program_strings.h"
#include "support/temp_dir.h"
#include "support/ui/imgui_driver.h"
#include "ui/theme/embedded_assets.h"
#include "ui/theme/fonts.h"
#include "ui/theme/icon_roles.h"

namespace kv::ui {
namespace {

// Checks the baked atlas from two ends: characters scanned from the program's sources are looked
// up in the baked fonts, and icons are drawn in a frame and their pixels measured. source_dir
// gives the scans their root, and hex_of names a code point in failure messages. The remaining
// tests give small inputs to the literal scanner and the Chinese font chooser, and query the
// shared font set for size lookup and metrics. The scans read the source tree at run time, so
// those tests need it on disk.
std::filesystem::path source_dir() {
  const char* dir = std::getenv("KV_SOURCE_DIR");
  if (dir != nullptr) return dir;
  // Three parents up from tests/ui/fonts_test.cpp: tests/ui, then tests, then the root. __FILE__
  // is the path the compiler was given, so a relative one depends on the working directory unless
  // KV_SOURCE_DIR is set.
  return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
}

std::string hex_of(char32_t c) {
  // "U+", at most eight hex digits of a 32-bit value and the terminator take 11 bytes, so 16
  // cannot overflow. 0xD7 prints as U+00D7.
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
  return buf;
}

TEST(Fonts, AtlasHoldsEveryTextAndIconGlyph) {
  const FontSet& fonts = test::shared_test_fonts();
  // Stops here, since without the Chinese font the lookups below would report each missing
  // character separately.
  ASSERT_TRUE(fonts.has_cjk) << "the Chinese system font (fonts-noto-cjk) is missing";

  std::set<char32_t> text_chars = test::literal_chars_below(source_dir() / "src");
  text_chars.insert(0x2026);  // the ellipsis of shortened file names
  text_chars.insert(0x00D7);  // ×
  // The scan sees only characters spelled in literals. Adding 0x20 to 0x7E also requires the
  // letters and digits that appear only in text built at run time.
  for (char32_t c = 0x20; c < 0x7F; ++c) text_chars.insert(c);
  std::size_t cjk = 0;
  // Each comparison adds 0 or 1. The count guards against a scan that finds no files, which would
  // leave little but ASCII to check and still pass.
  for (const char32_t c : text_chars) cjk += c >= 0x4E00 && c <= 0x9FFF;
  EXPECT_GT(cjk, 20u) << "the program's texts are Chinese: the scan found too few characters";

  for (const BakedFont& f : fonts.fonts) {
    if (f.family == FontFamily::Icon) {
      for (const IconRole& role : icon_roles()) {
        // FindGlyph would return the fallback glyph for a missing character and hide the gap; the
        // NoFallback form returns null.
        EXPECT_NE(f.font->FindGlyphNoFallback(static_cast<ImWchar>(role.code_point)), nullptr)
            << "icon " << hex_of(role.code_point) << " at " << f.em;
      }
      continue;
    }
    for (const char32_t c : text_chars) {
      // ImWchar is 16 bits wide by default, so a larger code point would be cut to another
      // character: 0x1F600 would be looked up as 0xF600. Tabs and line breaks are layout and need
      // no glyph.
      if (c > 0xFFFF || (c >= 0xE000 && c <= 0xF8FF) || c == '\t' || c == '\n' || c == '\r') {
        continue;  // private-use characters are icons, checked below
      }
      EXPECT_NE(f.font->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr)
          << hex_of(c) << " missing at text size " << f.em;
    }
    // Text fonts must hold the icons too, so that an icon can stand inside a line of text without
    // a font change.
    for (const IconRole& role : icon_roles()) {
      EXPECT_NE(f.font->FindGlyphNoFallback(static_cast<ImWchar>(role.code_point)), nullptr)
          << "icon " << hex_of(role.code_point) << " in the text font " << f.em;
    }
  }
  // Common Chinese beyond the program's own texts (file names, notes).
  const FontRef body = find_font(fonts, FontFamily::Proportional, 12.5f);
  // Listed by hand, so they stay required even if no source literal contains them.
  for (const char32_t c : {U'钢', U'网', U'图', U'层', U'请', U'您'}) {
    EXPECT_NE(body.font->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr) << hex_of(c);
  }
}

TEST(Fonts, EveryIconRoleDrawsAGlyphWithInk) {
  test::UiDriver ui;
  for (const float size : kIconFontSizes) {
    ui.frame([&] {
      ImDrawList* list = ImGui::GetForegroundDrawList();
      float x = 0.0f;
      for (const IconRole& role : icon_roles()) {
        const std::string glyph = utf8_of(role.code_point);
        const FontRef f = find_font(test::shared_test_fonts(), FontFamily::Icon, size);
        list->AddText(f.font, f.size, ImVec2(x, 100.0f), IM_COL32_WHITE, glyph.c_str());
        // This step must match the 15 used to find the glyphs again below: role 3 is drawn at x =
        // 45 and searched for from 44 to 60.
        x += 15.0f;
      }
    });
    const ImDrawData& data = ui.draw_data();
    for (std::size_t i = 0; i < icon_roles().size(); ++i) {
      const IconRole& role = icon_roles()[i];
      const float x = 15.0f * static_cast<float>(i);
      const auto glyphs =
          test::drawn_glyphs(data, ImVec2(x - 1.0f, 90.0f), ImVec2(x + 15.0f, 130.0f));
      // No glyph means the role drew nothing, and more than one would leave it unclear which is
      // measured. Stopping here also keeps front() off an empty list.
      ASSERT_EQ(glyphs.size(), 1u)
          << hex_of(role.code_point) << " " << role.glyph << " at " << size;
      const auto& g = glyphs.front();
      // At size 12 the quad must be wider than 3.6 points, which rules out a sliver or a
      // zero-width placeholder.
      EXPECT_GT(g.max.x - g.min.x, size * 0.3f) << role.glyph;
      // A glyph can have a quad and still be blank, so the texels behind it are measured. The bar,
      // 1020, equals four texels at full 8-bit coverage.
      EXPECT_GT(test::atlas_ink(test::shared_test_atlas(), g.uv_min, g.uv_max), 255 * 4)
          << "empty glyph for " << hex_of(role.code_point) << " " << role.glyph << " at " << size;
    }
  }
}

TEST(Fonts, RoleTableCoversTheProgramsIconCodePoints) {
  std::set<char32_t> roles;
  for (const IconRole& r : icon_roles()) {
    EXPECT_GE(r.code_point, 0xE000u);
    EXPECT_LE(r.code_point, 0xF8FFu);
    // insert reports false in second when the code point is already there, so one call both
    // collects the roles and finds duplicates.
    EXPECT_TRUE(roles.insert(r.code_point).second) << hex_of(r.code_point) << " twice";
    EXPECT_FALSE(r.glyph.empty());
    EXPECT_FALSE(r.meaning.empty());
  }
  std::set<char32_t> used = test::escaped_chars_below(source_dir() / "src");
  // An icon may be written as an escape or as the character itself, so both scans are joined.
  // merge leaves duplicates behind in the temporary.
  used.merge(test::literal_chars_below(source_dir() / "src"));
  for (const char32_t c : used) {
    if (c >= 0xE000 && c <= 0xF8FF) {
      EXPECT_TRUE(roles.contains(c)) << hex_of(c) << " is drawn but has no icon role";
    }
  }
}

TEST(Fonts, LiteralScanSkipsCommentsAndReadsRawStrings) {
  // The raw string holds a quote that would end an ordinary literal. If the separator in 1'000
  // opened a character literal, the quotes after it would pair wrongly and × would be lost.
  const auto chars = test::literal_chars(
      "// 注释 not a text\n"
      "auto a = \"钢网\"; /* 块 */ auto b = R\"x(图\"层)x\"; int n = 1'000; char c = '×';\n");
  EXPECT_TRUE(chars.contains(U'钢'));
  EXPECT_TRUE(chars.contains(U'网'));
  EXPECT_TRUE(chars.contains(U'图'));
  EXPECT_TRUE(chars.contains(U'层'));
  EXPECT_TRUE(chars.contains(U'×'));
  EXPECT_FALSE(chars.contains(U'注'));
  EXPECT_FALSE(chars.contains(U'块'));
}

TEST(Fonts, ChineseFontIsTheFirstReadableCandidate) {
  test::TempDir dir;
  // The contents are plain text, so this passes only while reading a candidate does not parse it
  // as a font.
  const auto deng = dir.write("Deng.ttf", "deng-bytes");
  const auto later = dir.write("later.ttc", "later-bytes");
  std::filesystem::create_directory(dir.path() / "a_folder.ttc");
  const CjkCandidate candidates[] = {
      {dir.path() / "msyh.ttc", 0},      // missing
      {dir.path() / "msyh.ttf", 0},      // missing
      {dir.path() / "a_folder.ttc", 0},  // not a readable file
      {deng, 0},
      {later, 2},
  };
  const auto font = read_cjk_font(candidates);
  ASSERT_TRUE(font.has_value());
  EXPECT_EQ(font->path, deng);
  EXPECT_EQ(std::string(font->bytes.begin(), font->bytes.end()), "deng-bytes");
  // Starting at index 4 leaves only the last candidate, whose face number 2 must come through. The
  // first three alone are all unreadable and give no value.
  const auto second = read_cjk_font(std::span(candidates).subspan(4));
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->face, 2);
  EXPECT_FALSE(read_cjk_font(std::span(candidates).first(3)).has_value());
  // The system list ends with the Noto collection's Simplified Chinese face.
  const auto defaults = default_cjk_candidates();
  ASSERT_EQ(defaults.size(), 6u);
  EXPECT_EQ(defaults[4].path, "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc");
  EXPECT_EQ(defaults[4].face, 2);
}

TEST(Fonts, FindFontTakesTheBakedSizeOrTheNearestLarger) {
  const FontSet& fonts = test::shared_test_fonts();
  const float inter_line = line_height_per_em(embedded_inter_font(), 0);
  EXPECT_NEAR(inter_line, 1.21f, 0.01f) << "Inter: ascent 0.969 em, descent 0.242 em";
  const FontRef exact = find_font(fonts, FontFamily::Proportional, 16.0f);
  ASSERT_NE(exact.font, nullptr);
  EXPECT_FLOAT_EQ(exact.em, 16.0f);
  // ImGui's FontSize is the line height, not the em: 16 × 1.21 is about 19.4.
  EXPECT_NEAR(exact.font->FontSize, 16.0f * inter_line, 0.01f) << "baked by em, not by line";
  EXPECT_FLOAT_EQ(exact.size, exact.font->FontSize);
  const FontRef between = find_font(fonts, FontFamily::Proportional, 14.0f);
  EXPECT_EQ(between.font, exact.font);
  // No font is baked at 14, so the one for 16 is drawn at 14/16 of its line height, about 16.9
  // instead of 19.4.
  EXPECT_FLOAT_EQ(between.size, exact.font->FontSize * 14.0f / 16.0f);
  const FontRef beyond = find_font(fonts, FontFamily::Proportional, 40.0f);
  EXPECT_EQ(beyond.font, find_font(fonts, FontFamily::Proportional, 32.0f).font);
  EXPECT_EQ(find_font(fonts, FontFamily::Monospace, 12.5f).font,
            find_font(fonts, FontFamily::Proportional, 12.5f).font);
  const FontRef icon = find_font(fonts, FontFamily::Icon, 13.5f);
  EXPECT_FLOAT_EQ(icon.size, 13.5f) << "the icon font's line is one em";
  EXPECT_EQ(icon.font->FindGlyphNoFallback('A'), nullptr) << "the icon family holds icons only";
  // An empty set gives a null font instead of failing, so a caller that may have no fonts must
  // check for it.
  EXPECT_EQ(find_font(FontSet{}, FontFamily::Icon, 12.0f).font, nullptr);
}

TEST(Fonts, ChineseAndLatinShareTheEmSize) {
  // An ideograph fills most of the em, so at one em size it stands taller than a capital.
  const FontRef body = find_font(test::shared_test_fonts(), FontFamily::Proportional, 12.5f);
  const ImFontGlyph* han = body.font->FindGlyphNoFallback(U'钢');
  const ImFontGlyph* cap = body.font->FindGlyphNoFallback(U'H');
  ASSERT_NE(han, nullptr);
  ASSERT_NE(cap, nullptr);
  const float han_height = han->Y1 - han->Y0;
  const float cap_height = cap->Y1 - cap->Y0;
  EXPECT_GT(han_height, cap_height * 1.1f);
  EXPECT_LT(han_height, 12.5f * kCjkScale * 1.05f) << "no taller than its em";
  // The tolerance of 0.6 leaves room for an advance rounded to a whole pixel, which moves it by at
  // most 0.5.
  EXPECT_NEAR(han->AdvanceX, 12.5f * kCjkScale, 0.6f) << "an ideograph advances one em";
}

}  // namespace
}  // namespace kv::ui
