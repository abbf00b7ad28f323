/*
 * Draws the square icon buttons, their glyphs and their tooltips. Each button first reserves its
 * rectangle with allocate_widget, which reports hover and press, then picks colours from the shown
 * theme's tokens and paints the fill before the glyph so that the glyph lies on top. The tooltip
 * comes last and asks ImGui about the last item, so no other item may be submitted between the
 * two. Glyph and tooltip text are also the inputs of the widget id.
 */
#include "ui/widgets/buttons.h"

#include <imgui_internal.h>

#include "ui/theme/fonts.h"
#include "ui/theme/theme_state.h"
#include "ui/widgets/text_helpers.h"
#include "ui/widgets/widget_frame.h"

namespace kv::ui {
namespace {

constexpr Color32 kWhite = rgb(255, 255, 255);

void fill_rect(ImDrawList* list, const Response& r, Color32 fill) {
  // A transparent fill would show nothing, so no geometry is added for it.
  if (fill == kTransparent) return;
  list->AddRectFilled(r.min, r.max, to_imgui(fill), 4.0f);
}

struct Look {
  Color32 fill;
  Color32 glyph;
};

// The list-item look of an unselected or inactive square button.
Look plain_look(const DesignTokens& t, const Response& r) {
  // Press is tested before hover: a button held down while the pointer has moved off keeps the
  // active fill, but its glyph goes back to the muted colour.
  if (r.pressed) return {t.list_item_active_bg, r.hovered ? t.text_strong : t.text_muted};
  if (r.hovered) return {t.list_item_hovered_bg, t.text_strong};
  return {kTransparent, t.text_muted};
}

}  // namespace

std::string icon_text(std::string_view glyph, std::string_view label) {
  std::string out(glyph);
  out += ' ';
  out += label;
  return out;
}

void paint_icon_glyph(ImDrawList* list, ImVec2 min, ImVec2 max, std::string_view glyph,
                      Color32 color) {
  if (glyph.empty()) return;
  const Galley g = layout_text(glyph, ui_font(FontFamily::Icon, kIconButtonGlyphSize), color);
  // A glyph without ink, such as a space, has no drawn bounds to centre.
  if (g.ink_empty) return;
  const ImVec2 centre((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f);
  const ImVec2 ink_centre((g.ink_min.x + g.ink_max.x) * 0.5f, (g.ink_min.y + g.ink_max.y) * 0.5f);
  // Shifts the text origin so that the two centres meet. In a 22 x 22 square at the origin, ink
  // from (1, 3) to (11, 13) has its centre at (6, 8), so the text starts at (5, 3).
  paint_galley(list, ImVec2(centre.x - ink_centre.x, centre.y - ink_centre.y), g);
}

void hover_tooltip(std::string_view text) {
  if (text.empty() || !ImGui::IsItemHovered()) return;
  ImGui::BeginTooltip();
  ImGui::PushTextWrapPos(gui_style().tooltip_width);
  // The end pointer is passed because a string_view need not end in a zero.
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopTextWrapPos();
  ImGui::EndTooltip();
}

Response icon_button(bool selected, std::string_view glyph, std::string_view tooltip) {
  const DesignTokens& t = design_tokens();
  const Response r =
      allocate_widget({kIconButtonSize, kIconButtonSize}, Sense::Click, widget_id(glyph, tooltip));
  // Only the painting is skipped for a button out of view; the response is still returned to the
  // caller.
  if (r.visible) {
    Look look = plain_look(t, r);
    // Selection replaces both colours of the plain look, and a press again wins over hovering.
    if (selected) {
      look.glyph = kWhite;
      look.fill = r.pressed   ? t.button_blue.fill_pressed
                  : r.hovered ? t.button_blue.fill_hovered
                              : t.selection_bg_fill;
    }
    ImDrawList* list = ImGui::GetWindowDrawList();
    fill_rect(list, r, look.fill);
    paint_icon_glyph(list, r.min, r.max, glyph, look.glyph);
  }
  hover_tooltip(tooltip);
  return r;
}

Response tinted_icon_button(bool active, Color32 accent, std::string_view glyph,
                            std::string_view tooltip) {
  const DesignTokens& t = design_tokens();
  const Response r =
      allocate_widget({kIconButtonSize, kIconButtonSize}, Sense::Click, widget_id(glyph, tooltip));
  if (r.visible) {
    Look look = plain_look(t, r);
    if (active) {
      // Alpha 46 of 255 is about 18 % and 72 about 28 %, so the background shows through the
      // accent.
      look.fill = with_alpha(accent, (r.hovered || r.pressed) ? 72 : 46);
      look.glyph = brighten48(accent);
    }
    ImDrawList* list = ImGui::GetWindowDrawList();
    if (active) {
      list->AddRectFilled(r.min, r.max, to_imgui(look.fill), 4.0f);
    } else {
      fill_rect(list, r, look.fill);
    }
    paint_icon_glyph(list, r.min, r.max, glyph, look.glyph);
  }
  hover_tooltip(tooltip);
  return r;
}

Response toolbar_icon_button(std::string_view glyph, bool enabled, std::string_view tooltip) {
  const DesignTokens& t = design_tokens();
  const Response r =
      allocate_widget({kToolbarButtonSize, kToolbarButtonSize},
                      enabled ? Sense::Click : Sense::Hover, widget_id(glyph, tooltip));
  ImDrawList* list = ImGui::GetWindowDrawList();
  // Starts with the disabled look, which the enabled branch replaces. A disabled button gets no
  // fill, even under the pointer.
  Color32 glyph_color = fade(t.text_muted, 0.45f);
  if (enabled) {
    const Color32 fill = r.pressed   ? t.button_ghost.fill_pressed
                         : r.hovered ? t.button_ghost.fill_hovered
                                     : kTransparent;
    fill_rect(list, r, fill);
    glyph_color = r.hovered ? t.text_strong : t.text_default;
  }
  const FontRef font = ui_font(FontFamily::Icon, kToolbarGlyphSize);
  if (font.font != nullptr && !glyph.empty()) {
    // Anchored by the middle of the line box, 1 point below the middle of the button.
    const ImVec2 size = font.font->CalcTextSizeA(font.size, FLT_MAX, 0.0f, glyph.data(),
                                                 glyph.data() + glyph.size());
    // Uses the measured text box, not the ink as paint_icon_glyph does, so the empty space around
    // a glyph counts. In a button at the origin the anchor is (12, 13), and a box of 14 x 16
    // starts at (5, 5).
    const ImVec2 centre((r.min.x + r.max.x) * 0.5f, (r.min.y + r.max.y) * 0.5f + 1.0f);
    list->AddText(font.font, font.size, ImVec2(centre.x - size.x * 0.5f, centre.y - size.y * 0.5f),
                  to_imgui(glyph_color), glyph.data(), glyph.data() + glyph.size());
  }
  hover_tooltip(tooltip);
  return r;
}

}  // namespace kv::ui
