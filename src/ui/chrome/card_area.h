#pragma once
// The floating cards of the window chrome (toasts, the loading card, the jobs pill, the
// file-drop card): an undecorated ImGui window sized to its content, placed by an anchor
// point and pivot, with a rounded frame, a stroke and a soft drop shadow painted under the
// content once the content's extent is known. Also the shadow painter and the uniform scale
// of a window's drawing (pop-in). Points; colours premultiplied. GUI thread only.
#include <imgui.h>
#include <imgui_internal.h>

#include "ui/theme/color.h"
#include "ui/theme/design_tokens.h"

namespace kv::ui {

struct CardStyle {
  Color32 fill;
  Stroke stroke;
  float radius = 8.0f;
  ImVec2 margin{12.0f, 9.0f};  // inner margin: left = right, top = bottom
  ImVec2 shadow_offset{0.0f, 6.0f};
  float shadow_blur = 20.0f;
  Color32 shadow;
};

// A card in the theme's notification-panel fill with the control stroke and the popup
// shadow; the shape and the shadow's offset and blur are each card's own.
inline CardStyle panel_card(const DesignTokens& t, float radius, ImVec2 margin,
                            ImVec2 shadow_offset, float shadow_blur) {
  return CardStyle{t.notification_panel_background_color,
                   t.control_stroke,
                   radius,
                   margin,
                   shadow_offset,
                   shadow_blur,
                   t.popup_shadow_color};
}

// A soft shadow of a rounded rectangle, offset and blurred by `blur` points (stacked
// translucent rings whose alphas sum to the shadow colour's).
void paint_shadow(ImDrawList* list, ImVec2 min, ImVec2 max, float radius, ImVec2 offset, float blur,
                  Color32 colour);
// Fill, stroke and shadow of a card rectangle.
void paint_card_frame(ImDrawList* list, ImVec2 min, ImVec2 max, const CardStyle& style);

// Opens the card's window `name` with its `pivot` at `anchor` (for example the top centre of
// the window: anchor (width / 2, y), pivot (0.5, 0)). Items inside have no spacing. `interactive`
// false lets every pointer event through. Always pair with end_card. With `size` the window has
// that size; without, it takes the size of its content.
void begin_card(const char* name, ImVec2 anchor, ImVec2 pivot, const CardStyle& style,
                bool interactive, const ImVec2* size = nullptr);
// Paints the frame under what was drawn, ends the window and returns the card's rectangle.
ImRect end_card(const CardStyle& style);

// Moves a window above every other window at the end of this frame (the toasts lie above
// the in-app windows and the prompt whatever order the frame drew them in).
void keep_on_top(ImGuiID window_id);

}  // namespace kv::ui
