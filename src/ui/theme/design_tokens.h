#pragma once
// The design tokens: every colour, stroke and number the user interface takes from the theme,
// resolved once per theme from the built-in palette and theme texts and never changed after.
// Panels read the record of the theme on screen through `design_tokens()` (theme_state.h).
//
// A theme text that does not parse or lacks a token is a programming error: building the
// record throws `ThemeError` with the message, and the once-initialisers let it end the
// program.
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "ui/theme/color.h"

namespace kv::ui {

struct AlertStyle {
  Color32 fill;
  Color32 icon;
  Color32 text;
  friend bool operator==(const AlertStyle&, const AlertStyle&) = default;
};

struct ButtonStyle {
  Color32 fill;
  Color32 fill_hovered;
  Color32 fill_pressed;
  Color32 text;
  Stroke stroke;  // none unless the block has one
  friend bool operator==(const ButtonStyle&, const ButtonStyle&) = default;
};

struct TabStyle {
  Color32 text;
  Color32 text_hovered;
  Color32 text_selected;
  friend bool operator==(const TabStyle&, const TabStyle&) = default;
};

struct DesignTokens {
  float body_font_size = 12.5f;
  float small_font_size = 12.0f;
  float heading1_font_size = 32.0f;
  float heading2_font_size = 22.0f;
  float heading3_font_size = 16.0f;
  float heading4_font_size = 13.0f;
  float eyebrow_font_size = 12.0f;
  float eyebrow_font_weight = 475.0f;

  Color32 top_bar_color;
  Color32 bottom_bar_color;
  Color32 panel_bg_color;
  Color32 page_bg_color;
  Color32 pane_bg_color;
  Color32 section_header_color;
  Color32 faint_bg_color;
  Color32 extreme_bg_color;
  Color32 code_bg_color;
  Color32 input_bg_color;
  Color32 card_fill;
  Color32 card_hover_fill;
  Stroke card_stroke;
  Stroke card_hover_stroke;
  Color32 card_selected_fill;
  Stroke card_selected_stroke;
  Color32 notification_panel_background_color;
  Color32 popup_shadow_color;
  Color32 modal_backdrop_color;
  Stroke divider_stroke;
  Stroke control_stroke;
  Color32 control_fill;
  Color32 control_fill_hovered;
  Color32 control_fill_pressed;
  Color32 windows_close_button_hover_color;
  Stroke focus_outline_stroke;
  Stroke focus_halo_stroke;
  Color32 text_default;
  Color32 text_strong;
  Color32 text_muted;
  Color32 text_readonly;
  Color32 text_color_on_primary;
  Color32 selection_bg_fill;
  Color32 selection_stroke_color;
  Color32 highlight_color;
  Color32 attention_dot_color;
  Color32 plot_grid_color;
  Color32 error_fg_color;
  Color32 warn_fg_color;
  Color32 success_text_color;
  Color32 info_text_color;
  Color32 info_log_text_color;
  Color32 debug_log_text_color;
  Color32 trace_log_text_color;
  Color32 axis_color_x;
  Color32 axis_color_y;
  Color32 axis_color_z;

  AlertStyle alert_success;
  AlertStyle alert_info;
  AlertStyle alert_warning;
  AlertStyle alert_error;
  ButtonStyle button_primary;
  ButtonStyle button_secondary;
  ButtonStyle button_ghost;
  ButtonStyle button_outlined;
  ButtonStyle button_blue;
  ButtonStyle button_opened;
  TabStyle tab;

  Color32 list_item_hovered_bg;
  Color32 list_item_active_bg;
  Color32 list_item_default_text;
  Color32 list_item_hovered_text;
  Color32 list_item_active_text;
  Color32 list_item_default_icon;
  Color32 list_item_hovered_icon;
  Color32 table_header_bg_fill;
  Color32 table_interaction_row_selection_fill;

  float disabled_opacity = 0.45f;
  float slow_animation_duration_sec = 0.2f;
  bool is_light = false;
};

// A built-in theme text or palette that cannot be used; the message says what is missing.
struct ThemeError : std::logic_error {
  using std::logic_error::logic_error;
};

using PaletteMap = std::unordered_map<std::string, Color32>;

// The colour given for a reference or form that cannot be resolved: a translucent green.
constexpr Color32 kFallbackColor{0, 200, 0, 128};

// Builds one record from the palette text and a theme text (both JSONC). Throws ThemeError.
DesignTokens build_design_tokens(bool is_light, std::string_view theme_text,
                                 std::string_view palette_text);
// The same from the built-in texts.
DesignTokens build_design_tokens(bool is_light, std::string_view theme_text);

// The two process-wide records of the built-in texts, each built on first use.
const DesignTokens& dark_design_tokens() noexcept;
const DesignTokens& light_design_tokens() noexcept;

// The pieces the build is made of, for the tests.
// The palette's `Global.Color` as "Hue.shade" -> colour; bad entries are skipped.
PaletteMap build_palette_map(const nlohmann::json& palette_root);
// The entry under `key` when `value` is an object, else null.
const nlohmann::json* theme_value_at(const nlohmann::json& value, std::string_view key);
// Walks a dotted path from `root`; null when a segment is missing or a step is not an object.
const nlohmann::json* theme_value_at_path(const nlohmann::json& root, std::string_view path);
Color32 parse_color_value(const PaletteMap& palette, const nlohmann::json& value);
Stroke parse_stroke_value(const PaletteMap& palette, const nlohmann::json& value);
Color32 token_color(const nlohmann::json& root, const PaletteMap& palette, std::string_view name);
Stroke token_stroke(const nlohmann::json& root, const PaletteMap& palette, std::string_view name);
AlertStyle read_alert_style(const nlohmann::json& root, const PaletteMap& palette,
                            std::string_view block);
ButtonStyle read_button_style(const nlohmann::json& root, const PaletteMap& palette,
                              std::string_view block);

}  // namespace kv::ui
