/*
 * Turns the design tokens into the program's style, then translates that style into ImGui's own
 * structure. Text styles, surfaces and widget states are filled in first, because the translation
 * reads them back from the same object. A few colours skip the style and go from the tokens
 * straight to ImGui. The finished style is returned by value and carries the ImGui part with it;
 * nothing here touches the current ImGui context.
 */
#include "ui/theme/gui_style.h"

#include <algorithm>

#include "ui/theme/embedded_assets.h"

namespace kv::ui {
namespace {

// Reads s as well as writing it, so the text styles, strokes and widget states must be set before
// the call.
void apply_to_imgui(GuiStyle& s, const DesignTokens& t) {
  ImGuiStyle& im = s.imgui;
  // Starts from ImGui's defaults, so fields not assigned below have known values.
  im = ImGuiStyle();
  // The stock palette of the matching brightness fills the colour slots that are not overridden
  // further down.
  if (s.dark_mode) {
    ImGui::StyleColorsDark(&im);
  } else {
    ImGui::StyleColorsLight(&im);
  }
  im.ItemSpacing = s.item_spacing;
  // ImGui has no minimum widget height: the frame padding makes a frame of body text exactly
  // the minimum height (the line of body text is its em times Inter's line height per em).
  const float body_line = s.text_styles[static_cast<int>(TextStyle::Body)].size *
                          line_height_per_em(embedded_inter_font(), 0);
  // Half of the missing height goes above the text and half below. With a minimum of 28 and a body
  // line of 15 that is 6.5, unless the button padding is larger; then the frame grows past the
  // minimum.
  im.FramePadding = {s.button_padding.x,
                     std::max(s.button_padding.y, (s.interact_min_height - body_line) * 0.5f)};
  im.WindowPadding = {s.menu_margin, s.menu_margin};
  im.IndentSpacing = s.indent;
  im.ScrollbarSize = s.scroll_bar_width;
  im.WindowRounding = s.window_corner_radius;
  im.ChildRounding = 0.0f;
  im.PopupRounding = s.menu_corner_radius;
  // Frames, grabs and tabs share the resting widget's radius, since ImGui has no radius per widget
  // state.
  im.FrameRounding = s.inactive.corner_radius;
  im.GrabRounding = s.inactive.corner_radius;
  im.TabRounding = s.inactive.corner_radius;
  im.WindowBorderSize = s.window_stroke.width;
  im.PopupBorderSize = s.window_stroke.width;
  im.ChildBorderSize = s.window_stroke.width;
  // Frames (buttons, fields) carry the inactive widget stroke. ImGui has one border colour
  // for frames and windows: the control stroke's (the window stroke's width stays).
  im.FrameBorderSize = s.inactive.bg_stroke.width;
  im.DisabledAlpha = s.disabled_alpha;

  ImVec4* c = im.Colors;
  c[ImGuiCol_Text] = to_imgui_vec4(s.noninteractive.fg_color);
  c[ImGuiCol_TextDisabled] = to_imgui_vec4(t.text_muted);
  c[ImGuiCol_WindowBg] = to_imgui_vec4(s.window_fill);
  // Child windows paint no background, so the fill of the window around them shows through.
  c[ImGuiCol_ChildBg] = to_imgui_vec4(kTransparent);
  c[ImGuiCol_PopupBg] = to_imgui_vec4(s.window_fill);
  c[ImGuiCol_MenuBarBg] = to_imgui_vec4(s.panel_fill);
  c[ImGuiCol_TitleBg] = to_imgui_vec4(s.panel_fill);
  c[ImGuiCol_TitleBgActive] = to_imgui_vec4(s.panel_fill);
  c[ImGuiCol_TitleBgCollapsed] = to_imgui_vec4(s.panel_fill);
  c[ImGuiCol_Border] = to_imgui_vec4(s.inactive.bg_stroke.color);
  c[ImGuiCol_BorderShadow] = to_imgui_vec4(kTransparent);
  // A resting field has the text-edit background, but when hovered or pressed it uses the same
  // fills as a button.
  c[ImGuiCol_FrameBg] = to_imgui_vec4(s.text_edit_bg);
  c[ImGuiCol_FrameBgHovered] = to_imgui_vec4(s.hovered.bg_fill);
  c[ImGuiCol_FrameBgActive] = to_imgui_vec4(s.active.bg_fill);
  c[ImGuiCol_Button] = to_imgui_vec4(s.inactive.bg_fill);
  c[ImGuiCol_ButtonHovered] = to_imgui_vec4(s.hovered.bg_fill);
  c[ImGuiCol_ButtonActive] = to_imgui_vec4(s.active.bg_fill);
  // Header colours a selected row at rest, so it takes the active fill. Hovering switches to the
  // hovered fill, and pressing returns to the active one.
  c[ImGuiCol_Header] = to_imgui_vec4(s.active.bg_fill);
  c[ImGuiCol_HeaderHovered] = to_imgui_vec4(s.hovered.bg_fill);
  c[ImGuiCol_HeaderActive] = to_imgui_vec4(s.active.bg_fill);
  c[ImGuiCol_CheckMark] = to_imgui_vec4(s.selection_bg_fill);
  c[ImGuiCol_SliderGrab] = to_imgui_vec4(s.selection_bg_fill);
  // The grab has the selection colour at rest and borrows the blue button's pressed fill while it
  // is dragged.
  c[ImGuiCol_SliderGrabActive] = to_imgui_vec4(t.button_blue.fill_pressed);
  c[ImGuiCol_Separator] = to_imgui_vec4(t.divider_stroke.color);
  c[ImGuiCol_SeparatorHovered] = to_imgui_vec4(s.hovered.bg_stroke.color);
  c[ImGuiCol_SeparatorActive] = to_imgui_vec4(s.selection_bg_fill);
  c[ImGuiCol_ScrollbarBg] = to_imgui_vec4(kTransparent);
  c[ImGuiCol_ScrollbarGrab] = to_imgui_vec4(t.control_fill);
  c[ImGuiCol_ScrollbarGrabHovered] = to_imgui_vec4(t.control_fill_hovered);
  c[ImGuiCol_ScrollbarGrabActive] = to_imgui_vec4(t.control_fill_pressed);
  c[ImGuiCol_ResizeGrip] = to_imgui_vec4(kTransparent);
  c[ImGuiCol_Tab] = to_imgui_vec4(s.inactive.bg_fill);
  c[ImGuiCol_TabHovered] = to_imgui_vec4(s.hovered.bg_fill);
  c[ImGuiCol_TabActive] = to_imgui_vec4(s.active.bg_fill);
  c[ImGuiCol_TableHeaderBg] = to_imgui_vec4(t.table_header_bg_fill);
  c[ImGuiCol_TableBorderStrong] = to_imgui_vec4(t.divider_stroke.color);
  c[ImGuiCol_TableBorderLight] = to_imgui_vec4(t.divider_stroke.color);
  c[ImGuiCol_TextSelectedBg] = to_imgui_vec4(s.selection_bg_fill);
  c[ImGuiCol_DragDropTarget] = to_imgui_vec4(s.selection_bg_fill);
  c[ImGuiCol_NavHighlight] = to_imgui_vec4(t.focus_outline_stroke.color);
  c[ImGuiCol_ModalWindowDimBg] = to_imgui_vec4(t.modal_backdrop_color);
}

}  // namespace

// The match is exact and case-sensitive. Any other name, including plain "Heading", returns
// nullopt and is left to the caller.
std::optional<TextStyle> named_text_style(std::string_view name) {
  if (name == "Heading 1") return TextStyle::Heading1;
  if (name == "Heading 2") return TextStyle::Heading2;
  if (name == "Heading 4") return TextStyle::Heading4;
  if (name == "Eyebrow") return TextStyle::Eyebrow;
  return std::nullopt;
}

GuiStyle build_gui_style(const DesignTokens& t) {
  GuiStyle s;
  // Stores by the enum's numeric value, so each TextStyle must be a valid index into text_styles.
  // A style without a call below keeps its default.
  const auto set = [&s](TextStyle style, FontFamily family, float size) {
    s.text_styles[static_cast<int>(style)] = {family, size};
  };
  set(TextStyle::Body, FontFamily::Proportional, t.body_font_size);
  set(TextStyle::Small, FontFamily::Proportional, t.small_font_size);
  set(TextStyle::Button, FontFamily::Proportional, t.body_font_size);
  set(TextStyle::Heading, FontFamily::Proportional, t.heading3_font_size);
  set(TextStyle::Monospace, FontFamily::Monospace, t.body_font_size);
  set(TextStyle::Heading1, FontFamily::Proportional, t.heading1_font_size);
  set(TextStyle::Heading2, FontFamily::Proportional, t.heading2_font_size);
  set(TextStyle::Heading4, FontFamily::Proportional, t.heading4_font_size);
  set(TextStyle::Eyebrow, FontFamily::Proportional, t.eyebrow_font_size);

  s.dark_mode = !t.is_light;
  s.window_fill = t.panel_bg_color;
  s.panel_fill = t.panel_bg_color;
  s.window_stroke = t.divider_stroke;
  s.window_shadow = {{0.0f, 12.0f}, 36.0f, 0.0f, t.popup_shadow_color};
  // A copy, so it must follow the assignment above; changing one shadow later does not change the
  // other.
  s.popup_shadow = s.window_shadow;
  s.text_edit_bg = t.input_bg_color;
  s.disabled_alpha = t.disabled_opacity;
  s.selection_bg_fill = t.selection_bg_fill;
  s.selection_stroke = {1.0f, t.selection_stroke_color};
  s.hyperlink_color = t.info_text_color;
  s.faint_bg_color = t.faint_bg_color;
  s.extreme_bg_color = t.extreme_bg_color;
  s.warn_fg_color = t.warn_fg_color;
  s.error_fg_color = t.error_fg_color;
  // The light theme's text cursor takes the selection fill, the dark theme's the informational
  // text colour.
  s.text_cursor_color = t.is_light ? t.selection_bg_fill : t.info_text_color;

  s.noninteractive.bg_fill = s.noninteractive.weak_bg_fill = t.panel_bg_color;
  s.noninteractive.bg_stroke = t.divider_stroke;
  s.noninteractive.fg_color = t.text_default;

  // The three fills step away from the theme's background: light goes darker from F3 through E8 to
  // DC, dark goes lighter from 21 through 2C to 36.
  const Color32 inactive = t.is_light ? rgb(0xF3, 0xF3, 0xF5) : rgb(0x21, 0x21, 0x21);
  const Color32 hovered = t.is_light ? rgb(0xE8, 0xE8, 0xEC) : rgb(0x2C, 0x2B, 0x2B);
  const Color32 active = t.is_light ? rgb(0xDC, 0xDC, 0xE2) : rgb(0x36, 0x35, 0x35);
  const Stroke live_stroke{1.0f, t.is_light ? rgb(0xB8, 0xB8, 0xC0) : rgb(0x55, 0x55, 0x55)};
  s.inactive.bg_fill = s.inactive.weak_bg_fill = inactive;
  s.inactive.bg_stroke = t.control_stroke;
  s.inactive.fg_color = t.text_default;
  // An open widget looks like a hovered one; only the pressed state has a fill of its own.
  for (WidgetVisuals* v : {&s.hovered, &s.open}) {
    v->bg_fill = v->weak_bg_fill = hovered;
  }
  s.active.bg_fill = s.active.weak_bg_fill = active;
  // All three live states share one stroke and the strong text colour. Zero expansion keeps a
  // widget the same size when its state changes.
  for (WidgetVisuals* v : {&s.hovered, &s.active, &s.open}) {
    v->bg_stroke = live_stroke;
    v->fg_color = t.text_strong;
    v->expansion = 0.0f;
  }
  // Comes last because it derives the ImGui values from the fields set above; later changes to
  // those fields would not reach s.imgui.
  apply_to_imgui(s, t);
  return s;
}

}  // namespace kv::ui
