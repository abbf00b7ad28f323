/*
 * Builds a DesignTokens record from two JSONC texts: the palette becomes a map of named colours,
 * then each token read from the theme is looked up by name and resolved against that map.
 * Structure is strict and colour text is lenient: a missing required token or a `color` that is
 * not a string throws ThemeError, while a reference or hex text that cannot be resolved gives
 * `kFallbackColor`. The first failure ends the build, so one message is reported at a time. The
 * finished built-in records live in function-local statics, and later calls return the same
 * objects.
 */
#include "ui/theme/design_tokens.h"

#include <fmt/format.h>
#include <algorithm>

#include "ui/theme/jsonc.h"
#include "ui/theme/theme_texts.h"

namespace kv::ui {
namespace {

using nlohmann::json;

[[noreturn]] void fail(const std::string& message) { throw ThemeError(message); }

// The result points into `block`, so it lives only as long as the parsed document. `block_name`
// serves the error message alone.
const json& required(const json& block, std::string_view block_name, std::string_view key) {
  const json* v = theme_value_at(block, key);
  if (v == nullptr) fail(fmt::format("Missing {}.{}", block_name, key));
  return *v;
}

const json& required_block(const json& root, std::string_view name) {
  const json* v = theme_value_at_path(root, name);
  if (v == nullptr) fail(fmt::format("Missing {}", name));
  return *v;
}

// Unlike colours, a number that is absent or of another type falls back silently.
float root_number(const json& root, std::string_view key, float fallback) {
  const json* v = theme_value_at(root, key);
  if (v == nullptr || !v->is_number()) return fallback;
  return v->get<float>();
}

// Drops the first and last character, so "{Blue.500}" looks up "Blue.500"; the caller has already
// seen the opening brace. Testing the size first keeps `size() - 2` from wrapping on a single
// character.
Color32 palette_reference(const PaletteMap& palette, std::string_view s) {
  if (s.size() <= 1 || s.back() != '}' || palette.empty()) return kFallbackColor;
  const auto it = palette.find(std::string(s.substr(1, s.size() - 2)));
  return it == palette.end() ? kFallbackColor : it->second;
}

}  // namespace

const json* theme_value_at(const json& value, std::string_view key) {
  // A value that is not an object is treated like a missing key, so lookups can be chained without
  // type tests between them.
  if (!value.is_object()) return nullptr;
  const auto it = value.find(key);
  return it == value.end() ? nullptr : &*it;
}

const json* theme_value_at_path(const json& root, std::string_view path) {
  const json* at = &root;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = path.find('.', start);
    const std::string_view segment =
        path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // "Global.Color" takes two steps: "Global" in the root, then "Color" in what that returned.
    // Each dot starts a new step, so a key that itself contains a dot cannot be reached, and an
    // empty path looks up an empty key instead of returning the root.
    at = theme_value_at(*at, segment);
    if (at == nullptr || dot == std::string_view::npos) return at;
    start = dot + 1;
  }
}

PaletteMap build_palette_map(const json& palette_root) {
  PaletteMap map;
  const json* colors = theme_value_at_path(palette_root, "Global.Color");
  // Without the colour table the map is empty rather than an error, and every palette reference
  // then resolves to the fallback colour.
  if (colors == nullptr || !colors->is_object()) return map;
  for (const auto& [hue, shades] : colors->items()) {
    if (!shades.is_object()) continue;
    for (const auto& [shade, body] : shades.items()) {
      const json* value = theme_value_at(body, "value");
      if (value == nullptr || !value->is_string()) continue;
      const std::optional<Color32> c = parse_hex_color(value->get_ref<const std::string&>());
      if (!c) continue;
      // The key joins both levels, which is the spelling that theme references use between their
      // braces. The stored colour is already premultiplied by the hex parser.
      map.emplace(fmt::format("{}.{}", hue, shade), *c);
    }
  }
  return map;
}

// Resolves the `color` text first and applies the optional `alpha` second. A value that is not an
// object has no `color` entry and therefore throws.
Color32 parse_color_value(const PaletteMap& palette, const json& value) {
  const json* color = theme_value_at(value, "color");
  if (color == nullptr || !color->is_string()) fail("Expected color string");
  const std::string& s = color->get_ref<const std::string&>();
  // Text that starts with neither a brace nor a hash, such as a colour name, keeps this fallback.
  Color32 c = kFallbackColor;
  if (s.empty()) {
    c = kFallbackColor;
  } else if (s.front() == '{') {
    c = palette_reference(palette, s);
  } else if (s.front() == '#') {
    c = parse_hex_color(s).value_or(kFallbackColor);
  }
  const json* alpha = theme_value_at(value, "alpha");
  if (alpha != nullptr && alpha->is_number()) {
    // `alpha` is on a 0 to 255 scale, not a fraction: the cast truncates, so 0.5 becomes 0 and
    // makes the colour transparent. It multiplies the alpha the colour already has: "#00000080"
    // with `alpha` 128 ends at (128 * 128 + 127) / 255 = 64. The fallback colour is scaled in the
    // same way.
    const float a = std::clamp(alpha->get<float>(), 0.0f, 255.0f);
    c = apply_alpha(c, static_cast<std::uint8_t>(a));
  }
  return c;
}

Stroke parse_stroke_value(const PaletteMap& palette, const json& value) {
  Stroke s;
  s.color = parse_color_value(palette, value);
  const json* width = theme_value_at(value, "width");
  // A stroke without a numeric width is one point wide, not absent.
  s.width = (width != nullptr && width->is_number()) ? width->get<float>() : 1.0f;
  return s;
}

Color32 token_color(const json& root, const PaletteMap& palette, std::string_view name) {
  // The name becomes part of the dotted path, so a name with a dot reaches into a nested block
  // under "Alias".
  const json* v = theme_value_at_path(root, fmt::format("Alias.{}", name));
  if (v == nullptr) fail(fmt::format("Missing Alias.{}", name));
  return parse_color_value(palette, *v);
}

Stroke token_stroke(const json& root, const PaletteMap& palette, std::string_view name) {
  const json* v = theme_value_at_path(root, fmt::format("Alias.{}", name));
  if (v == nullptr) fail(fmt::format("Missing Alias.{}", name));
  return parse_stroke_value(palette, *v);
}

// The block is looked up from the root, not under "Alias", and all three parts are required.
AlertStyle read_alert_style(const json& root, const PaletteMap& palette, std::string_view block) {
  const json& b = required_block(root, block);
  AlertStyle s;
  s.fill = parse_color_value(palette, required(b, block, "fill"));
  s.icon = parse_color_value(palette, required(b, block, "icon"));
  s.text = parse_color_value(palette, required(b, block, "text"));
  return s;
}

ButtonStyle read_button_style(const json& root, const PaletteMap& palette, std::string_view block) {
  const json& b = required_block(root, block);
  ButtonStyle s;
  s.fill = parse_color_value(palette, required(b, block, "fill"));
  s.fill_hovered = parse_color_value(palette, required(b, block, "fill_hovered"));
  s.fill_pressed = parse_color_value(palette, required(b, block, "fill_pressed"));
  s.text = parse_color_value(palette, required(b, block, "text"));
  // Only absence is accepted here. Without the entry the stroke keeps width 0 and a transparent
  // colour; an entry that is present but has no `color` string still throws.
  if (const json* stroke = theme_value_at(b, "stroke")) {
    s.stroke = parse_stroke_value(palette, *stroke);
  }
  return s;
}

DesignTokens build_design_tokens(bool is_light, std::string_view theme_text,
                                 std::string_view palette_text) {
  auto palette_root = parse_jsonc(palette_text);
  if (!palette_root)
    fail(fmt::format("Failed to parse the palette text: {}", palette_root.error()));
  // The map has to exist before any token is read, since the two lambdas below pass it to every
  // lookup. It holds copies of the colours, not pointers into the palette document.
  const PaletteMap palette = build_palette_map(*palette_root);

  auto parsed = parse_jsonc(theme_text);
  if (!parsed) {
    fail(fmt::format("Failed to parse the {} theme text: {}", is_light ? "light" : "dark",
                     parsed.error()));
  }
  const json& root = *parsed;
  const auto color = [&](std::string_view name) { return token_color(root, palette, name); };
  const auto stroke = [&](std::string_view name) { return token_stroke(root, palette, name); };

  DesignTokens t;
  // The tab block sits at the root, so it is fetched directly instead of through the "Alias"
  // lambdas.
  const json* tab = theme_value_at(root, "tab");
  if (tab == nullptr) fail("Missing tab");
  t.tab.text = parse_color_value(palette, required(*tab, "tab", "text"));
  t.tab.text_hovered = parse_color_value(palette, required(*tab, "tab", "text_hovered"));
  t.tab.text_selected = parse_color_value(palette, required(*tab, "tab", "text_selected"));

  t.disabled_opacity = root_number(root, "disabled_opacity", 0.45f);
  t.slow_animation_duration_sec = root_number(root, "slow_animation_duration_sec", 0.2f);

  // These values are set in code, so entries of the same names in the light text are not read and
  // may be absent. The dark branch fixes only the pane background, muted text and input
  // background; its card and control strokes and card fills must be in the text.
  if (is_light) {
    t.pane_bg_color = rgb(0xF2, 0xF4, 0xF7);
    t.card_fill = rgb(0xFA, 0xFB, 0xFC);
    t.card_hover_fill = rgb(0xF4, 0xF6, 0xFA);
    t.card_stroke = {0.5f, rgb(0xD4, 0xD9, 0xE2)};
    t.card_hover_stroke = {0.5f, rgb(0xB4, 0xBC, 0xCA)};
    t.control_stroke = {0.5f, rgb(0xC8, 0xCE, 0xD8)};
    t.text_muted = rgb(0x66, 0x6D, 0x78);
    t.input_bg_color = rgb(0xFF, 0xFF, 0xFF);
  } else {
    t.pane_bg_color = rgb(0x12, 0x13, 0x16);
    t.text_muted = rgb(0x8C, 0x90, 0x99);
    t.input_bg_color = rgb(0x15, 0x16, 0x19);
    t.card_fill = color("card_fill");
    t.card_stroke = stroke("card_stroke");
    t.card_hover_fill = color("card_hover_fill");
    t.card_hover_stroke = stroke("card_hover_stroke");
    t.control_stroke = stroke("control_stroke");
  }

  t.top_bar_color = color("top_bar_color");
  t.bottom_bar_color = color("bottom_bar_color");
  t.panel_bg_color = color("panel_bg_color");
  t.page_bg_color = color("page_bg_color");
  t.section_header_color = color("section_header_color");
  t.faint_bg_color = color("faint_bg_color");
  t.extreme_bg_color = color("extreme_bg_color");
  t.code_bg_color = color("code_bg_color");
  t.card_selected_fill = color("card_selected_fill");
  t.card_selected_stroke = stroke("card_selected_stroke");
  t.notification_panel_background_color = color("notification_panel_background_color");
  t.popup_shadow_color = color("popup_shadow_color");
  t.modal_backdrop_color = color("modal_backdrop_color");
  t.divider_stroke = stroke("divider_stroke");
  t.control_fill = color("control_fill");
  t.control_fill_hovered = color("control_fill_hovered");
  t.control_fill_pressed = color("control_fill_pressed");
  t.windows_close_button_hover_color = color("windows_close_button_hover_color");
  t.focus_outline_stroke = stroke("focus_outline_stroke");
  t.text_default = color("text_default");
  t.text_strong = color("text_strong");
  t.text_readonly = color("text_readonly");
  t.text_color_on_primary = color("text_color_on_primary");
  t.selection_bg_fill = color("selection_bg_fill");
  t.selection_stroke_color = color("selection_stroke_color");
  // An optional token: the default derives from `selection_bg_fill`, so that field has to be
  // assigned before this point. Alpha 75 scales all four bytes, taking an opaque fill's alpha from
  // 255 to 75. An entry that is present but malformed throws instead of using the default.
  if (theme_value_at_path(root, "Alias.focus_halo_stroke") != nullptr) {
    t.focus_halo_stroke = stroke("focus_halo_stroke");
  } else {
    t.focus_halo_stroke = {2.0f, apply_alpha(t.selection_bg_fill, 75)};
  }
  t.highlight_color = color("highlight_color");
  t.attention_dot_color = color("attention_dot_color");
  t.plot_grid_color = color("plot_grid_color");
  t.error_fg_color = color("error_fg_color");
  t.warn_fg_color = color("warn_fg_color");
  t.success_text_color = color("success_text_color");
  t.info_text_color = color("info_text_color");
  t.info_log_text_color = color("info_log_text_color");
  t.debug_log_text_color = color("debug_log_text_color");
  t.trace_log_text_color = color("trace_log_text_color");
  t.axis_color_x = color("axis_color_x");
  t.axis_color_y = color("axis_color_y");
  t.axis_color_z = color("axis_color_z");

  t.alert_success = read_alert_style(root, palette, "alert_success");
  t.alert_info = read_alert_style(root, palette, "alert_info");
  t.alert_warning = read_alert_style(root, palette, "alert_warning");
  t.alert_error = read_alert_style(root, palette, "alert_error");
  t.button_primary = read_button_style(root, palette, "button_primary");
  t.button_secondary = read_button_style(root, palette, "button_secondary");
  t.button_ghost = read_button_style(root, palette, "button_ghost");
  // A theme without an outlined block borrows the ghost style, stroke included. The ghost block is
  // required in any case, so this choice adds no new way to fail.
  t.button_outlined = read_button_style(
      root, palette, theme_value_at(root, "button_outlined") ? "button_outlined" : "button_ghost");
  t.button_blue = read_button_style(root, palette, "button_blue");
  t.button_opened = read_button_style(root, palette, "button_opened");

  t.list_item_hovered_bg = color("list_item_hovered_bg");
  t.list_item_active_bg = color("list_item_active_bg");
  t.list_item_default_text = color("list_item_default_text");
  t.list_item_hovered_text = color("list_item_hovered_text");
  t.list_item_active_text = color("list_item_active_text");
  t.list_item_default_icon = color("list_item_default_icon");
  t.list_item_hovered_icon = color("list_item_hovered_icon");
  t.table_header_bg_fill = color("table_header_bg_fill");
  t.table_interaction_row_selection_fill = color("table_interaction_row_selection_fill");

  // The typography sizes are fixed by the program (the defaults of the record).
  t.is_light = is_light;
  return t;
}

DesignTokens build_design_tokens(bool is_light, std::string_view theme_text) {
  // `palette_text` is the function here; in the overload above, the parameter of that name hides
  // it.
  return build_design_tokens(is_light, theme_text, palette_text());
}

// noexcept: a built-in text that cannot be used ends the program with its message.
const DesignTokens& dark_design_tokens() noexcept {
  // The language runs this initialiser once, even when several threads make the first call
  // together. The reference stays valid until static objects are destroyed at exit, so callers
  // should not use it from later destructors.
  static const DesignTokens tokens = build_design_tokens(false, dark_theme_text());
  return tokens;
}

const DesignTokens& light_design_tokens() noexcept {
  // Independent of the dark record: the light text is parsed only when this function is first
  // called, so a mistake in it shows up then and not at the first use of the dark tokens.
  static const DesignTokens tokens = build_design_tokens(true, light_theme_text());
  return tokens;
}

}  // namespace kv::ui
