#pragma once
// The GUI style of one theme: the text styles and the spacing and colour settings the
// program puts over ImGui's own dark or light style, derived from that theme's tokens. The
// record keeps every value of the program's table (also those ImGui has no setting for, which
// the shared widgets read from here) and the ImGui style made from it.
#include <cstdint>
#include <optional>
#include <string_view>

#include <imgui.h>

#include "ui/theme/color.h"
#include "ui/theme/design_tokens.h"
#include "ui/theme/fonts.h"

namespace kv::ui {

enum class TextStyle : std::uint8_t {
  Body,
  Small,
  Button,
  Heading,
  Monospace,
  Heading1,  // named "Heading 1"
  Heading2,  // named "Heading 2"
  Heading4,  // named "Heading 4"
  Eyebrow,   // named "Eyebrow"
};
inline constexpr int kTextStyleCount = 9;

// The named text styles by their names ("Heading 1", "Heading 2", "Heading 4", "Eyebrow").
std::optional<TextStyle> named_text_style(std::string_view name);

struct TextStyleFont {
  FontFamily family = FontFamily::Proportional;
  float size = 12.5f;
};

struct Shadow {
  ImVec2 offset;
  float blur = 0.0f;
  float spread = 0.0f;
  Color32 color;
};

// The look of widgets in one interaction state.
struct WidgetVisuals {
  Color32 bg_fill;
  Color32 weak_bg_fill;
  Stroke bg_stroke;
  Color32 fg_color;
  float corner_radius = 4.0f;
  float expansion = 0.0f;
};

struct GuiStyle {
  TextStyleFont text_styles[kTextStyleCount];

  // Spacing.
  ImVec2 item_spacing{8.0f, 6.0f};
  ImVec2 button_padding{10.0f, 2.5f};
  float interact_min_height = 24.0f;
  float menu_margin = 8.0f;
  float indent = 14.0f;
  float combo_width = 16.0f;
  float tooltip_width = 520.0f;
  float menu_spacing = 1.0f;
  float scroll_bar_width = 6.0f;
  float scroll_bar_outer_margin = 5.0f;
  bool selectable_labels = false;

  // Visuals.
  bool dark_mode = true;
  bool hand_cursor_on_interactive = true;
  bool button_frame = true;
  bool indent_has_left_vline = false;
  Color32 window_fill;
  Color32 panel_fill;
  Stroke window_stroke;
  float window_corner_radius = 8.0f;
  float menu_corner_radius = 6.0f;
  Shadow window_shadow;
  Shadow popup_shadow;
  Color32 text_edit_bg;
  float disabled_alpha = 0.45f;
  Color32 selection_bg_fill;
  Stroke selection_stroke;
  Color32 hyperlink_color;
  Color32 faint_bg_color;
  Color32 extreme_bg_color;
  Color32 warn_fg_color;
  Color32 error_fg_color;
  float text_cursor_width = 1.5f;
  Color32 text_cursor_color;
  WidgetVisuals noninteractive;
  WidgetVisuals inactive;
  WidgetVisuals hovered;
  WidgetVisuals active;
  WidgetVisuals open;

  // ImGui's animation time (seconds): section openness and the pop-in.
  float animation_time = 1.0f / 12.0f;

  // The ImGui style made of the above (on ImGui's default style of the theme).
  ImGuiStyle imgui;
};

GuiStyle build_gui_style(const DesignTokens& tokens);

}  // namespace kv::ui
