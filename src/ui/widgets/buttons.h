#pragma once
// The small controls every panel draws: icon-plus-label content, three square icon buttons
// and the glyph painter they share. Colours come from the tokens of the theme on screen at
// each call; glyphs are icon-role code points (icon_roles.h) given by the caller. Free
// functions for the GUI thread, drawn into the current ImGui window; each returns its
// response and leaves ImGui's last-item state on its rectangle.
#include <string>
#include <string_view>

#include <imgui.h>

#include "ui/theme/color.h"
#include "ui/widgets/response.h"

namespace kv::ui {

inline constexpr float kIconButtonSize = 22.0f;
inline constexpr float kToolbarButtonSize = 24.0f;
inline constexpr float kIconButtonGlyphSize = 13.5f;
inline constexpr float kToolbarGlyphSize = 14.5f;

// The content of a button or menu entry with an icon: the glyph, a space and the label, as
// one text for ImGui's own widgets (the proportional fonts carry the icons at every text
// size, so the glyph follows the widget's text style).
std::string icon_text(std::string_view glyph, std::string_view label);

// Paints a glyph of the Icon family at 13.5 pt so that the middle of its drawn bounds is the
// middle of the rectangle; an empty glyph paints nothing.
void paint_icon_glyph(ImDrawList* list, ImVec2 min, ImVec2 max, std::string_view glyph,
                      Color32 color);

// 22 x 22: selected = accent fill, white glyph; otherwise list-item fills on hover and press.
Response icon_button(bool selected, std::string_view glyph, std::string_view tooltip);
// 22 x 22: active = the accent at alpha 46 (72 hovered or pressed), glyph brightened by 48.
Response tinted_icon_button(bool active, Color32 accent, std::string_view glyph,
                            std::string_view tooltip);
// 24 x 24 tool-bar button; a disabled one only senses hovering (tooltip, never a click).
Response toolbar_icon_button(std::string_view glyph, bool enabled, std::string_view tooltip);

// Shows `text` as the tooltip of the last item while it is hovered (never as a format).
void hover_tooltip(std::string_view text);

}  // namespace kv::ui
