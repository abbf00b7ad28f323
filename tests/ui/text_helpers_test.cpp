// Shortened file names, highlighted search matches and the section title style.
#include <gtest/gtest.h>

#include "support/ui/imgui_driver.h"
#include "ui/theme/theme_state.h"
#include "ui/widgets/text_helpers.h"

namespace kv::ui {
namespace {

constexpr const char* kEllipsis = "\u2026";

class TextHelpers : public ::testing::Test {
 protected:
  test::UiDriver ui;
  FontRef font = find_font(test::shared_test_fonts(), FontFamily::Proportional, 12.5f);
  float width(std::string_view s) const { return layout_text_no_wrap(s, font); }
};

TEST_F(TextHelpers, ElideKeepsExtensionAndSuffix) {
  struct Case {
    const char* name;
    const char* suffix;
    float max_width;  // < 0: the width of `fits_in`
    const char* fits_in;
    const char* expect_tail;  // what the result ends with
    const char* expect_head;  // what the shortened result starts with ("" = whole name)
  };
  const Case cases[] = {
      // Fits: unchanged.
      {"top_paste.gtp", "", -1, "top_paste.gtp", "top_paste.gtp", ""},
      // Too narrow: a prefix of the head, the ellipsis, the extension.
      {"top_paste.gtp", "", -1, "top_p.gtp", "\u2026.gtp", "top"},
      // A first-byte dot is no extension: the whole name is the head.
      {".gitignore_of_the_board", "", -1, ".gitig", "\u2026", ".gi"},
      // .extension is 10 bytes: no extension; .gerber (7) is kept.
      {"board.extension", "", -1, "board.ex", "\u2026", "bo"},
      {"layer_top_copper.gerber", "", -1, "layer.gerber", "\u2026.gerber", "la"},
      // A suffix follows the extension and is never shortened.
      {"top_paste_layer.gtp", " (参考)", -1, "top_p.gtp (参考)", "\u2026.gtp (参考)", "top"},
      {"top_paste_layer", " (参考)", -1, "top_p (参考)", "\u2026 (参考)", "top"},
  };
  for (const Case& c : cases) {
    const float max = c.max_width >= 0 ? c.max_width : width(c.fits_in) + 0.01f;
    const std::string out = elide_file_name(c.name, c.suffix, font, max);
    SCOPED_TRACE(std::string(c.name) + " in " + c.fits_in + " -> " + out);
    EXPECT_TRUE(out.ends_with(c.expect_tail));
    EXPECT_TRUE(out.starts_with(c.expect_head));
    EXPECT_LE(width(out), max);
    if (std::string(c.expect_head).empty()) {
      EXPECT_EQ(out, std::string(c.name) + c.suffix);
    } else {
      // The longest prefix that fits: one more character would not.
      const std::string head = out.substr(0, out.find(kEllipsis));
      const std::string name(c.name);
      const std::string longer = name.substr(0, head.size() + 1) + out.substr(head.size());
      EXPECT_GT(width(longer), max) << longer;
    }
  }
}

TEST_F(TextHelpers, ElideEdges) {
  // A width of 0 or below (or not a number) returns the full text.
  EXPECT_EQ(elide_file_name("a_long_name.gtp", "", font, 0.0f), "a_long_name.gtp");
  EXPECT_EQ(elide_file_name("a_long_name.gtp", "x", font, -5.0f), "a_long_name.gtpx");
  EXPECT_EQ(elide_file_name("a_long_name.gtp", "", font, std::nanf("")), "a_long_name.gtp");
  // An extension wider than the room: the ellipsis and the extension, even if too wide.
  EXPECT_EQ(elide_file_name("name.gbrjob", "", font, 5.0f), "\u2026.gbrjob");
  // Characters are never split.
  const std::string out = elide_file_name("钢网开孔层顶层.gtp", "", font, width("钢网.gtp") + 1);
  EXPECT_EQ(out, "钢\u2026.gtp");
}

TEST_F(TextHelpers, HighlightMatches) {
  const Color32 normal = rgb(200, 200, 200);
  struct Case {
    const char* text;
    const char* query;
    std::vector<std::pair<std::string, bool>> sections;  // text, highlighted
  };
  const Case cases[] = {
      {"R0402×4 pads", "0402X", {{"R", false}, {"0402×", true}, {"4 pads", false}}},
      {"BGA and bga", "bga", {{"BGA", true}, {" and ", false}, {"bga", true}}},
      {"aaa", "aa", {{"aa", true}, {"a", false}}},
      {"QFN 焊盘", " 焊盘\u3000", {{"QFN ", false}, {"焊盘", true}}},
      {"anything", "   ", {{"anything", false}}},
      {"no match", "zz", {{"no match", false}}},
      {"Éé", "é", {{"É", false}, {"é", true}}},  // no case folding beyond ASCII
  };
  for (const Case& c : cases) {
    const TextJob job = highlight_search_matches(c.text, c.query, font, normal, true);
    SCOPED_TRACE(std::string(c.text) + " / " + c.query);
    EXPECT_EQ(job.text, c.text);
    ASSERT_EQ(job.sections.size(), c.sections.size());
    for (std::size_t i = 0; i < c.sections.size(); ++i) {
      const TextSection& s = job.sections[i];
      EXPECT_EQ(job.text.substr(s.begin, s.end - s.begin), c.sections[i].first);
      if (c.sections[i].second) {
        EXPECT_EQ(s.color, rgb(0x14, 0x10, 0x06));
        EXPECT_EQ(s.background, rgb(0xFF, 0xC8, 0x3D));
      } else {
        EXPECT_EQ(s.color, normal);
        EXPECT_EQ(s.background, kTransparent);
      }
    }
  }
  const TextJob light = highlight_search_matches("BGA", "bga", font, normal, false);
  ASSERT_EQ(light.sections.size(), 1u);
  EXPECT_EQ(light.sections[0].color, rgb(0x1E, 0x16, 0x04));
  EXPECT_EQ(light.sections[0].background, rgb(0xFF, 0xDE, 0x69));
}

TEST_F(TextHelpers, SectionTitleStyle) {
  const RichText r = styled_label(dark_design_tokens(), "stencil 钢网 straße");
  EXPECT_EQ(r.text, "STENCIL 钢网 STRAßE");
  EXPECT_EQ(r.size, 12.0f);
  EXPECT_EQ(r.color, rgb(255, 255, 255));
  EXPECT_EQ(r.extra_letter_spacing, 0.6f);
  EXPECT_EQ(styled_label(light_design_tokens(), "x").color, rgb(0, 0, 0));
  EXPECT_EQ(unicode_upper("äöü ×"), "ÄÖÜ ×");
}

TEST_F(TextHelpers, CharacterLists) {
  const auto idx = collect_char_indices("a×钢\xFF");
  ASSERT_EQ(idx.size(), 4u);
  EXPECT_EQ(idx[0], (std::pair<std::size_t, char32_t>{0, U'a'}));
  EXPECT_EQ(idx[1], (std::pair<std::size_t, char32_t>{1, U'×'}));
  EXPECT_EQ(idx[2], (std::pair<std::size_t, char32_t>{3, U'钢'}));
  EXPECT_EQ(idx[3], (std::pair<std::size_t, char32_t>{6, U'\uFFFD'}));
  EXPECT_EQ(collect_folded_chars("AbZ×"), (std::vector<char32_t>{U'a', U'b', U'z', U'x'}));
}

TEST_F(TextHelpers, GalleyInkLiesInsideTheLineBox) {
  const Galley g = layout_text("Ag钢", font, rgb(255, 255, 255));
  EXPECT_FALSE(g.ink_empty);
  EXPECT_GT(g.size.x, 0.0f);
  EXPECT_GE(g.ink_min.x, -1.0f);
  EXPECT_LE(g.ink_max.x, g.size.x + 1.0f);
  EXPECT_LT(g.ink_min.y, g.ink_max.y);
  EXPECT_TRUE(layout_text("", font, {}).ink_empty);
  EXPECT_TRUE(layout_text("   ", font, {}).ink_empty);
  EXPECT_FLOAT_EQ(layout_text_no_wrap("abc", font),
                  font.font->CalcTextSizeA(font.size, FLT_MAX, 0, "abc").x);
  EXPECT_NEAR(g.size.y, 12.5f * 1.21f, 0.05f) << "one line of a 12.5-point em";
}

}  // namespace
}  // namespace kv::ui
