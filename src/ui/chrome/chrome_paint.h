#pragma once
// Small painting helpers of the chrome: text and icon glyphs at a size and family, measured
// with the baked fonts, and a vertical separator. GUI thread only; nothing is drawn without
// fonts (a null font measures as zero).
#include <string_view>

#include <imgui.h>

#include "ui/theme/color.h"
#include "ui/theme/fonts.h"

namespace kv::ui {

ImVec2 chrome_text_size(FontFamily family, float size, std::string_view text);
// Draws `text` with its line box's top-left corner at `pos`.
void chrome_text(ImDrawList* list, FontFamily family, float size, ImVec2 pos, Color32 color,
                 std::string_view text);
// Draws `text` centred on `centre` (by its line box).
void chrome_text_centred(ImDrawList* list, FontFamily family, float size, ImVec2 centre,
                         Color32 color, std::string_view text);
// A 1-point vertical line across the middle 16 points of a row centred on `centre_y`.
void chrome_separator(ImDrawList* list, float x, float centre_y);

}  // namespace kv::ui

namespace kv::ui {

// A soft drop shadow under a rounded rectangle: layers growing by `blur` in all, offset by
// `offset`, whose alphas add up to the colour's (ImGui 1.86 draws no blurred shapes).
void chrome_shadow(ImDrawList* list, ImVec2 min, ImVec2 max, float rounding, ImVec2 offset,
                   float blur, Color32 colour);

}  // namespace kv::ui
