// The resolved tokens of both built-in themes, the colour notation of the theme texts and
// the texts that stop the program when a built-in theme is broken.
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "ui/theme/design_tokens.h"
#include "ui/theme/jsonc.h"
#include "ui/theme/theme_texts.h"

namespace kv::ui {
namespace {

using nlohmann::json;

// Takes 0xRRGGBB and returns an opaque colour. The shifts leave higher bits in place and the casts
// keep the low eight: 0x186ADD >> 8 is 0x186A, cut to 0x6A, so the result is (24, 106, 221, 255).
constexpr Color32 hex(std::uint32_t rgb24) {
  return {static_cast<std::uint8_t>(rgb24 >> 16), static_cast<std::uint8_t>(rgb24 >> 8),
          static_cast<std::uint8_t>(rgb24), 255};
}
// The bytes go in unchanged, so callers must pass channels already multiplied by alpha, the form
// the tokens are stored in. 0x186ADD at alpha 120 is written (11, 50, 104, 120), since 221 * 120 /
// 255 is 104.
constexpr Color32 rgba(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  return {r, g, b, a};
}

// Text for failure messages. std::to_string promotes the 8-bit channels to int, so they print as
// numbers; streaming them directly would print characters.
std::string show(Color32 c) {
  return "rgba(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) +
         ", " + std::to_string(c.a) + ")";
}

// One expected colour per theme, tied to its token through a pointer to member, so a single loop
// can read the same field from the dark and the light record.
struct ColorRow {
  const char* name;
  Color32 DesignTokens::*field;
  Color32 dark;
  Color32 light;
};

// The field name is used twice, as text and as a member pointer, so the name in a failure message
// cannot drift from the field compared, and a misspelt field does not compile.
#define ROW(f, d, l) \
  { #f, &DesignTokens::f, d, l }
// The loop checks just the tokens listed here, so a new colour token needs its own row.
// Translucent entries use rgba() with multiplied channels: card_selected_fill in the dark theme is
// 0x186ADD at alpha 20, where 106 * 20 / 255 gives 8 and 221 * 20 / 255 gives 17.
const ColorRow kColorRows[] = {
    ROW(top_bar_color, hex(0x0D0D0D), hex(0xFFFFFF)),
    ROW(bottom_bar_color, hex(0x0D0D0D), hex(0xFFFFFF)),
    ROW(panel_bg_color, hex(0x0D0D0D), hex(0xFFFFFF)),
    ROW(page_bg_color, hex(0x0D0D0D), hex(0xFAFAFA)),
    ROW(pane_bg_color, hex(0x121316), hex(0xF2F4F7)),
    ROW(section_header_color, hex(0x0D0D0D), hex(0xFFFFFF)),
    ROW(faint_bg_color, hex(0x171717), hex(0xEEEEED)),
    ROW(extreme_bg_color, hex(0x000000), hex(0xFFFFFF)),
    ROW(code_bg_color, hex(0x2C2B2B), hex(0xE0DFDF)),
    ROW(input_bg_color, hex(0x151619), hex(0xFFFFFF)),
    ROW(card_fill, hex(0x171717), hex(0xFAFBFC)),
    ROW(card_hover_fill, hex(0x212121), hex(0xF4F6FA)),
    ROW(card_selected_fill, rgba(2, 8, 17, 20), rgba(1, 4, 9, 10)),
    ROW(notification_panel_background_color, hex(0x171717), hex(0xFFFFFF)),
    ROW(popup_shadow_color, rgba(0, 0, 0, 128), rgba(0, 0, 0, 32)),
    ROW(modal_backdrop_color, rgba(0, 0, 0, 204), rgba(0, 0, 0, 100)),
    ROW(control_fill, hex(0x454545), hex(0xCFCFCF)),
    ROW(control_fill_hovered, hex(0x646363), hex(0x9F9F9F)),
    ROW(control_fill_pressed, hex(0x737070), hex(0x939090)),
    ROW(windows_close_button_hover_color, hex(0xC42B1C), hex(0xC42B1C)),
    ROW(text_default, hex(0xCCCCCC), hex(0x272626)),
    ROW(text_strong, hex(0xFFFFFF), hex(0x000000)),
    ROW(text_muted, hex(0x8C9099), hex(0x666D78)),
    ROW(text_readonly, hex(0x646363), hex(0x9F9F9F)),
    ROW(text_color_on_primary, hex(0xF0F2FF), hex(0xF0F2FF)),
    ROW(selection_bg_fill, hex(0x186ADD), hex(0x186ADD)),
    ROW(selection_stroke_color, hex(0xF0F2FF), hex(0xF0F2FF)),
    ROW(highlight_color, rgba(11, 50, 104, 120), hex(0xC2CCFF)),
    ROW(attention_dot_color, hex(0xADBBFF), hex(0x186ADD)),
    ROW(plot_grid_color, hex(0x212121), hex(0xE6E6E5)),
    ROW(error_fg_color, hex(0xAB0116), hex(0xAB0116)),
    ROW(warn_fg_color, hex(0xFF7A0C), hex(0xFF7A0C)),
    ROW(success_text_color, hex(0x00DA7E), hex(0x004021)),
    ROW(info_text_color, hex(0xADBBFF), hex(0x003084)),
    ROW(info_log_text_color, hex(0x00DA7E), hex(0x00894D)),
    ROW(debug_log_text_color, hex(0xADBBFF), hex(0x186ADD)),
    ROW(trace_log_text_color, hex(0xBFBFBF), hex(0x2C2B2B)),
    ROW(axis_color_x, hex(0xFF6981), hex(0xFF3865)),
    ROW(axis_color_y, hex(0x00B266), hex(0x009E5A)),
    ROW(axis_color_z, hex(0x7A95FF), hex(0x5A81FF)),
    ROW(list_item_hovered_bg, hex(0x272626), hex(0xE6E6E5)),
    ROW(list_item_active_bg, hex(0x171717), hex(0xF5F5F5)),
    ROW(list_item_default_text, hex(0xCCCCCC), hex(0x272626)),
    ROW(list_item_hovered_text, hex(0xFFFFFF), hex(0x000000)),
    ROW(list_item_active_text, hex(0xFFFFFF), hex(0x000000)),
    ROW(list_item_default_icon, hex(0x827F7F), hex(0x939090)),
    ROW(list_item_hovered_icon, hex(0xFFFFFF), hex(0x000000)),
    ROW(table_header_bg_fill, hex(0x171717), hex(0xE6E6E5)),
    ROW(table_interaction_row_selection_fill, rgba(19, 20, 25, 25), hex(0xEEEEED)),
};
#undef ROW

// Same idea as ColorRow for tokens that pair a width with a colour; the member pointer has a
// different type, so the two kinds cannot share a table.
struct StrokeRow {
  const char* name;
  Stroke DesignTokens::*field;
  Stroke dark;
  Stroke light;
};
// Several widths differ between the themes as well as the colours: card_stroke is 1 wide in dark
// and 0.5 in light.
const StrokeRow kStrokeRows[] = {
    {"card_stroke", &DesignTokens::card_stroke, {1, hex(0x272626)}, {0.5f, hex(0xD4D9E2)}},
    {"card_hover_stroke",
     &DesignTokens::card_hover_stroke,
     {1, hex(0x2C2B2B)},
     {0.5f, hex(0xB4BCCA)}},
    {"card_selected_stroke",
     &DesignTokens::card_selected_stroke,
     {1, rgba(14, 62, 130, 150)},
     {1, rgba(9, 42, 87, 100)}},
    {"divider_stroke", &DesignTokens::divider_stroke, {1, hex(0x353434)}, {0.5f, hex(0xBFBFBF)}},
    {"control_stroke", &DesignTokens::control_stroke, {1, hex(0x434242)}, {0.5f, hex(0xC8CED8)}},
    {"focus_outline_stroke",
     &DesignTokens::focus_outline_stroke,
     {1, hex(0x004BC2)},
     {1, hex(0x004BC2)}},
    {"focus_halo_stroke",
     &DesignTokens::focus_halo_stroke,
     {2, rgba(0, 18, 47, 75)},
     {2, rgba(0, 18, 47, 75)}},
};

// The checks are EXPECT, not ASSERT, so one wrong token does not hide the rest. The row name in
// the message is what identifies the token, because the failing expression reads the same for each
// row.
TEST(DesignTokens, EveryColourAndStrokeOfBothThemes) {
  const DesignTokens& dark = dark_design_tokens();
  const DesignTokens& light = light_design_tokens();
  for (const ColorRow& row : kColorRows) {
    EXPECT_EQ(dark.*row.field, row.dark) << row.name << " dark: " << show(dark.*row.field);
    EXPECT_EQ(light.*row.field, row.light) << row.name << " light: " << show(light.*row.field);
  }
  for (const StrokeRow& row : kStrokeRows) {
    // The parentheses are needed for the member access: the dot binds tighter than .*, so without
    // them .width would be looked up on the pointer row.field.
    EXPECT_EQ(dark.*row.field, row.dark)
        << row.name << " dark: " << (dark.*row.field).width << " " << show((dark.*row.field).color);
    EXPECT_EQ(light.*row.field, row.light) << row.name << " light: " << (light.*row.field).width
                                           << " " << show((light.*row.field).color);
  }
}

TEST(DesignTokens, StyleBlocksNumbersAndFlags) {
  const DesignTokens& d = dark_design_tokens();
  const DesignTokens& l = light_design_tokens();
  const Color32 blue = hex(0x186ADD);
  // In the four alert blocks the first colour is the second one at reduced alpha, 50 in dark and
  // 25 in light. These expectations go through apply_alpha; the literal bytes for alpha arithmetic
  // stand in the ColourValues test.
  EXPECT_EQ(d.alert_success,
            (AlertStyle{apply_alpha(hex(0x00894D), 50), hex(0x00894D), hex(0xCAFFDC)}));
  EXPECT_EQ(l.alert_success,
            (AlertStyle{apply_alpha(hex(0x00894D), 25), hex(0x00894D), hex(0x001306)}));
  EXPECT_EQ(d.alert_info, (AlertStyle{apply_alpha(blue, 50), blue, hex(0xF0F2FF)}));
  EXPECT_EQ(l.alert_info, (AlertStyle{apply_alpha(blue, 25), blue, hex(0x000C30)}));
  EXPECT_EQ(d.alert_warning,
            (AlertStyle{apply_alpha(hex(0xDF7700), 50), hex(0xDF7700), hex(0xFFD28A)}));
  EXPECT_EQ(l.alert_warning,
            (AlertStyle{apply_alpha(hex(0xDF7700), 25), hex(0xDF7700), hex(0x542D00)}));
  EXPECT_EQ(d.alert_error,
            (AlertStyle{apply_alpha(hex(0xEC004F), 50), hex(0xEC004F), hex(0xFFEFF0)}));
  EXPECT_EQ(l.alert_error,
            (AlertStyle{apply_alpha(hex(0xEC004F), 25), hex(0xEC004F), hex(0x290007)}));

  // Builds an expectation from four colours and a default Stroke. Comparing whole ButtonStyle
  // values therefore also checks that these built-in blocks carry no stroke of their own; giving
  // one a stroke in the theme text would fail here.
  const auto button = [](Color32 f, Color32 h, Color32 p, Color32 t) {
    return ButtonStyle{f, h, p, t, Stroke{}};
  };
  EXPECT_EQ(d.button_primary, button(hex(0xE0DFDF), hex(0xE6E6E5), hex(0xEEEEED), hex(0x272626)));
  EXPECT_EQ(l.button_primary, button(hex(0x272626), hex(0x171717), hex(0x0D0D0D), hex(0xFFFFFF)));
  EXPECT_EQ(d.button_secondary, button(hex(0x2C2B2B), hex(0x212121), hex(0x0D0D0D), hex(0xCCCCCC)));
  EXPECT_EQ(l.button_secondary, button(hex(0xE0DFDF), hex(0xBFBFBF), hex(0xADADAD), hex(0x272626)));
  EXPECT_EQ(d.button_ghost, button(kTransparent, hex(0x272626), hex(0x454545), hex(0xCCCCCC)));
  EXPECT_EQ(l.button_ghost, button(kTransparent, hex(0xE6E6E5), hex(0xE0DFDF), hex(0x272626)));
  // The outlined and ghost styles are equal in both built-in themes. What happens when the
  // outlined block is absent is tested in OptionalTokensAndDefaults.
  EXPECT_EQ(d.button_outlined, d.button_ghost);
  EXPECT_EQ(l.button_outlined, l.button_ghost);
  EXPECT_EQ(d.button_blue, button(blue, hex(0x4676FF), hex(0x5A81FF), hex(0xFFFFFF)));
  EXPECT_EQ(l.button_blue, button(blue, hex(0x0053D4), hex(0x0044B2), hex(0xFFFFFF)));
  EXPECT_EQ(d.button_opened, button(apply_alpha(blue, 100), apply_alpha(blue, 150),
                                    apply_alpha(blue, 200), hex(0xE6E6E5)));
  EXPECT_EQ(l.button_opened, button(apply_alpha(blue, 40), apply_alpha(blue, 70),
                                    apply_alpha(blue, 100), hex(0x272626)));
  EXPECT_EQ(d.tab, (TabStyle{hex(0x9F9F9F), hex(0xBFBFBF), hex(0xE0DFDF)}));
  EXPECT_EQ(l.tab, (TabStyle{hex(0x646363), hex(0x2C2B2B), hex(0x212121)}));

  // Opacity is the one number here that differs by theme, so it is checked outside the loop. The
  // dark value is a rounded decimal, which the float comparison tolerates within a few units in
  // the last place.
  EXPECT_FLOAT_EQ(d.disabled_opacity, 0.4166667f);
  EXPECT_FLOAT_EQ(l.disabled_opacity, 0.5f);
  // These numbers are shared by both themes. If one theme is to get its own value, that line has
  // to move out of the loop.
  for (const DesignTokens* t : {&d, &l}) {
    EXPECT_FLOAT_EQ(t->slow_animation_duration_sec, 0.2f);
    EXPECT_FLOAT_EQ(t->body_font_size, 12.5f);
    EXPECT_FLOAT_EQ(t->small_font_size, 12.0f);
    EXPECT_FLOAT_EQ(t->heading1_font_size, 32.0f);
    EXPECT_FLOAT_EQ(t->heading2_font_size, 22.0f);
    EXPECT_FLOAT_EQ(t->heading3_font_size, 16.0f);
    EXPECT_FLOAT_EQ(t->heading4_font_size, 13.0f);
    EXPECT_FLOAT_EQ(t->eyebrow_font_size, 12.0f);
    EXPECT_FLOAT_EQ(t->eyebrow_font_weight, 475.0f);
  }
  EXPECT_FALSE(d.is_light);
  EXPECT_TRUE(l.is_light);
}

// Colour values against a small palette.
struct ColorCase {
  const char* value;  // JSON text of the colour value
  Color32 expected;
};

TEST(DesignTokens, ColourValues) {
  // Keys join hue and step with a dot, and a reference must name such a key exactly inside braces.
  const PaletteMap palette{{"Gray.100", hex(0x0D0D0D)}, {"Blue.500", hex(0x186ADD)}};
  // A string that cannot be resolved gives kFallbackColor instead of an error: an unknown key, a
  // missing closing brace, a lone brace, a colour word, an empty string, five digits or a non-hex
  // digit. Alpha is forgiving too: 300 and "half" both leave the colour opaque, and 77.9 is cut to
  // 77. Short notation doubles its digits, so #f008 reads as FF000088; 0x88 is 136 and red becomes
  // 255 * 136 / 255 = 136.
  const ColorCase cases[] = {
      {R"({"color": "{Gray.100}"})", hex(0x0D0D0D)},
      {R"({"color": "{Gray.101}"})", kFallbackColor},
      {R"({"color": "{Gray.100"})", kFallbackColor},
      {R"({"color": "{"})", kFallbackColor},
      {R"({"color": "red"})", kFallbackColor},
      {R"({"color": ""})", kFallbackColor},
      {R"({"color": "{Blue.500}", "alpha": 120})", rgba(11, 50, 104, 120)},
      {R"({"color": "{Blue.500}", "alpha": 0})", kTransparent},
      {R"({"color": "{Blue.500}", "alpha": 300})", hex(0x186ADD)},
      {R"({"color": "{Blue.500}", "alpha": 77.9})", apply_alpha(hex(0x186ADD), 77)},
      {R"({"color": "{Blue.500}", "alpha": "half"})", hex(0x186ADD)},
      {R"({"color": "#FFFFFF0A"})", rgba(10, 10, 10, 10)},
      {R"({"color": "#000000CC"})", rgba(0, 0, 0, 204)},
      {R"({"color": "#F00"})", hex(0xFF0000)},
      {R"({"color": "#f008"})", rgba(136, 0, 0, 136)},
      {R"({"color": "#12345"})", kFallbackColor},
      {R"({"color": "#12345G"})", kFallbackColor},
  };
  for (const ColorCase& c : cases) {
    // The message parses the value again, which costs nothing on success because the streamed part
    // is evaluated on failure alone.
    EXPECT_EQ(parse_color_value(palette, json::parse(c.value)), c.expected)
        << c.value << " gave " << show(parse_color_value(palette, json::parse(c.value)));
  }
  // An empty palette resolves no reference.
  EXPECT_EQ(parse_color_value({}, json::parse(R"({"color": "{Gray.100}"})")), kFallbackColor);
  // Without a width the stroke is 1 wide; the next check shows a given width replacing that
  // default.
  EXPECT_EQ(parse_stroke_value(palette, json::parse(R"({"color": "#F00"})")),
            (Stroke{1.0f, hex(0xFF0000)}));
  EXPECT_EQ(parse_stroke_value(palette, json::parse(R"({"color": "#F00", "width": 2})")),
            (Stroke{2.0f, hex(0xFF0000)}));
}

// The built-in dark text with one change, built into a record.
std::string edited_dark(const std::function<void(json&)>& edit) {
  // The dereference relies on the built-in text parsing. Comments and trailing commas are gone
  // after this step, so the edited text is plain JSON. In an edit, operator[] on a missing key
  // inserts a null instead of failing, so a misspelt key changes nothing that the test meant to
  // change.
  json root = *parse_jsonc(dark_theme_text());
  edit(root);
  return root.dump();
}

TEST(DesignTokens, OptionalTokensAndDefaults) {
  const DesignTokens no_halo = build_design_tokens(
      false, edited_dark([](json& r) { r["Alias"].erase("focus_halo_stroke"); }));
  // The default is 0x186ADD at alpha 75: 24, 106 and 221 times 75 / 255 round to 7, 31 and 65. It
  // differs from the built-in halo (0, 18, 47, 75), which proves the value did not come from the
  // text.
  EXPECT_EQ(no_halo.focus_halo_stroke, (Stroke{2.0f, rgba(7, 31, 65, 75)}));

  // Erasing the outlined block alone would prove little, as it equals the ghost block anyway.
  // Changing the ghost text colour as well shows that the fallback copies the ghost style as built
  // from this very text.
  const DesignTokens no_outlined = build_design_tokens(false, edited_dark([](json& r) {
                                                         r.erase("button_outlined");
                                                         r["button_ghost"]["text"]["color"] =
                                                             "#123456";
                                                       }));
  EXPECT_EQ(no_outlined.button_outlined, no_outlined.button_ghost);
  EXPECT_EQ(no_outlined.button_outlined.text, hex(0x123456));

  // Two ways to lack a number: the key is gone, or it holds a string. Neither stops the build,
  // unlike a missing colour. The opacity default 0.45 differs from both built-in values.
  const DesignTokens no_numbers = build_design_tokens(false, edited_dark([](json& r) {
                                                        r.erase("disabled_opacity");
                                                        r["slow_animation_duration_sec"] = "slow";
                                                      }));
  EXPECT_FLOAT_EQ(no_numbers.disabled_opacity, 0.45f);
  EXPECT_FLOAT_EQ(no_numbers.slow_animation_duration_sec, 0.2f);

  // A block with a stroke carries it; the light record ignores the text's card colours.
  const DesignTokens stroked =
      build_design_tokens(false, edited_dark([](json& r) {
                            // A braced list of pairs that start with a string becomes a JSON
                            // object here, not an array of arrays.
                            r["button_blue"]["stroke"] = {{"color", "#FFFFFF"}, {"width", 1.5}};
                          }));
  EXPECT_EQ(stroked.button_blue.stroke, (Stroke{1.5f, hex(0xFFFFFF)}));
  // Gray.1000 is white in the built-in palette, yet the light record's card_fill is 0xFAFBFC, so
  // that value cannot be the one written in the text.
  EXPECT_EQ((*parse_jsonc(light_theme_text()))["Alias"]["card_fill"]["color"], "{Gray.1000}");
}

// One edit that breaks the dark text, with the complete message expected from the ThemeError it
// causes.
struct FatalCase {
  const char* what;
  std::function<void(json&)> edit;
  const char* message;
};

TEST(DesignTokens, BrokenTextsStopWithTheirMessage) {
  // Some messages depend on the order of lookups: with the whole Alias section gone the error
  // names card_fill, the first alias asked for, so reordering the reads changes this expectation.
  // A value that is not a map counts as one without keys, which is why a tab of 3 reports tab.text
  // while an absent tab reports just tab.
  const FatalCase cases[] = {
      {"no tab", [](json& r) { r.erase("tab"); }, "Missing tab"},
      {"tab not a map", [](json& r) { r["tab"] = 3; }, "Missing tab.text"},
      {"tab without text_selected", [](json& r) { r["tab"].erase("text_selected"); },
       "Missing tab.text_selected"},
      {"alias missing", [](json& r) { r["Alias"].erase("card_fill"); }, "Missing Alias.card_fill"},
      {"no Alias section", [](json& r) { r.erase("Alias"); }, "Missing Alias.card_fill"},
      {"block missing", [](json& r) { r.erase("button_ghost"); }, "Missing button_ghost"},
      {"alert block missing", [](json& r) { r.erase("alert_warning"); }, "Missing alert_warning"},
      {"block key missing", [](json& r) { r["button_blue"].erase("fill_pressed"); },
       "Missing button_blue.fill_pressed"},
      {"colour not a map", [](json& r) { r["Alias"]["text_strong"] = "#FFFFFF"; },
       "Expected color string"},
      {"colour without color", [](json& r) { r["Alias"]["text_strong"] = json::object(); },
       "Expected color string"},
      {"color not a string", [](json& r) { r["Alias"]["text_strong"]["color"] = 7; },
       "Expected color string"},
  };
  for (const FatalCase& c : cases) {
    try {
      build_design_tokens(false, edited_dark(c.edit));
      // Reached only when nothing was thrown. An exception of another type is not caught below and
      // would end the test before the remaining cases run.
      ADD_FAILURE() << c.what << ": no stop";
    } catch (const ThemeError& e) {
      // Wrapping what() in a string makes this a comparison of contents, not of pointers.
      EXPECT_EQ(std::string(e.what()), c.message) << c.what;
    }
  }
  // The light record never reads the light text's card colours: removing them is fine there.
  json light = *parse_jsonc(light_theme_text());
  light["Alias"].erase("card_fill");
  // The same removal in the dark text stops with "Missing Alias.card_fill".
  EXPECT_EQ(build_design_tokens(true, light.dump()).card_fill, hex(0xFAFBFC));

  // Each round breaks one text and keeps the other valid, so the message must name the right one.
  // The strings are spelled out as std::string because the list needs tuples of a single type.
  for (const auto& [palette, theme, start] :
       {std::tuple{std::string("{ nope"), std::string(dark_theme_text()),
                   std::string("Failed to parse the palette text: ")},
        std::tuple{std::string(palette_text()), std::string("{ \"tab\": "),
                   std::string("Failed to parse the dark theme text: ")}}) {
    try {
      build_design_tokens(false, theme, palette);
      ADD_FAILURE() << start;
    } catch (const ThemeError& e) {
      // rfind with position 0 can match at the very start alone, so a result of 0 means the
      // message begins with the expected prefix.
      EXPECT_EQ(std::string(e.what()).rfind(start, 0), 0u) << e.what();
      // Checking for extra length avoids pinning the wording of the JSON parser.
      EXPECT_GT(std::string(e.what()).size(), start.size()) << "the parser's error follows";
    }
  }
}

TEST(DesignTokens, PaletteSkipsBadEntries) {
  // Just one entry is usable. The others have a five-digit colour, no value, a numeric value, or
  // text where a map belongs, and Odd is a hue that is not a map. The trailing commas are why this
  // goes through parse_jsonc.
  const json palette = *parse_jsonc(R"({
    "Global": { "Color": {
      "Gray": { "100": { "value": "#0D0D0D", "type": "color" },
                "110": { "value": "#12345", "type": "color" },
                "120": { "type": "color" },
                "130": { "value": 5 },
                "140": "flat" },
      "Odd": 3,
    } } })");
  const PaletteMap map = build_palette_map(palette);
  // Bad entries are left out rather than stored as the fallback colour, so a reference to one
  // resolves like an unknown name.
  ASSERT_EQ(map.size(), 1u);
  EXPECT_EQ(map.at("Gray.100"), hex(0x0D0D0D));
  // A Color section of the wrong type, or no Global section at all, gives an empty map and no
  // exception.
  EXPECT_TRUE(build_palette_map(json::parse(R"({"Global": {"Color": 1}})")).empty());
  EXPECT_TRUE(build_palette_map(json::parse("{}")).empty());
  // The built-in palette: every hue but OpaqueGray from black to white.
  const PaletteMap builtin = build_palette_map(*parse_jsonc(palette_text()));
  // The lookups use at(), which throws on a missing key, so a hue without its end steps fails the
  // test too.
  for (const char* hue : {"Gray", "Green", "Red", "Blue", "Purple"}) {
    EXPECT_EQ(builtin.at(std::string(hue) + ".0"), hex(0x000000)) << hue;
    EXPECT_EQ(builtin.at(std::string(hue) + ".1000"), hex(0xFFFFFF)) << hue;
  }
  EXPECT_EQ(builtin.at("OpaqueGray.Default"), *parse_hex_color("#7c7c7c20"));
  // The total is 27 + 164 + 1 = 192. Since unusable entries are skipped silently, this count is
  // what reveals a mistyped one in the built-in palette; adding or removing a colour means
  // updating it.
  EXPECT_EQ(builtin.size(), 27u + 4u * 41u + 1u);
}

TEST(Jsonc, CommentsAndTrailingCommas) {
  // The strings hold comment marks, braces and commas that must survive, so stripping has to know
  // when it is inside a string. The escaped quote in "e" tests that: taken as the end of the
  // string, it would expose the comma before the bracket and that comma would be lost. In "b" a
  // comment stands between the trailing comma and the bracket and must be looked past.
  const auto parsed = parse_jsonc(R"(// head
  {
    "a": "x // not a comment, /* nor this */", /* block
    comment */ "b": [1, 2, /* c */ ],
    "c": { "d": "},", },   // trailing comma before }
    "e": "quote \" and , ]",
  })");
  // ASSERT, because the lines below dereference the result.
  ASSERT_TRUE(parsed.has_value()) << parsed.error();
  EXPECT_EQ((*parsed)["a"], "x // not a comment, /* nor this */");
  EXPECT_EQ((*parsed)["b"], json::array({1, 2}));
  EXPECT_EQ((*parsed)["c"]["d"], "},");
  EXPECT_EQ((*parsed)["e"], "quote \" and , ]");
  // Leniency covers comments and trailing commas, not structure: a missing closing brace is still
  // an error.
  EXPECT_FALSE(parse_jsonc("{ \"a\": 1 ").has_value());
  // Dropping the last comma leaves [1,], which strict JSON rejects.
  EXPECT_FALSE(parse_jsonc("[1,,]").has_value()) << "only one trailing comma is dropped";
  // A block comment that is not closed gives an error result, not an exception.
  EXPECT_FALSE(parse_jsonc("{ /* unterminated").has_value());
}

}  // namespace
}  // namespace kv::ui
