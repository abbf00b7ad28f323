/*
 * Measures and draws text through the theme's fonts, and paints separators and layered shadows
 * into a caller's draw list. Measuring and drawing look the font up by the same family and size,
 * which is what makes centring exact.
 */
#include "ui/chrome/chrome_paint.h"

#include <cfloat>

#include "ui/theme/theme_state.h"
#include "ui/widgets/text_helpers.h"

namespace kv::ui {

ImVec2 chrome_text_size(FontFamily family, float size, std::string_view text) {
  const FontRef font = ui_font(family, size);
  // Empty text still has the font's line height, so rows laid out with it keep their height;
  // without a font both sides are zero.
  if (font.font == nullptr || text.empty()) return {0.0f, font.font != nullptr ? font.size : 0.0f};
  return font.font->CalcTextSizeA(font.size, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
}

void chrome_text(ImDrawList* list, FontFamily family, float size, ImVec2 pos, Color32 color,
                 std::string_view text) {
  const FontRef font = ui_font(family, size);
  if (font.font == nullptr || text.empty()) return;
  list->AddText(font.font, font.size, pos, to_imgui(color), text.data(), text.data() + text.size());
}

// A 40 x 12 text centred on (100, 15) starts at (80, 9).
void chrome_text_centred(ImDrawList* list, FontFamily family, float size, ImVec2 centre,
                         Color32 color, std::string_view text) {
  const ImVec2 s = chrome_text_size(family, size, text);
  chrome_text(list, family, size, {centre.x - s.x * 0.5f, centre.y - s.y * 0.5f}, color, text);
}

void chrome_separator(ImDrawList* list, float x, float centre_y) {
  const DesignTokens& t = design_tokens();
  list->AddLine({x + 0.5f, centre_y - 8.0f}, {x + 0.5f, centre_y + 8.0f},
                to_imgui(t.divider_stroke.color), 1.0f);
}

}  // namespace kv::ui

namespace kv::ui {

// Stacks eight equally faint rectangles, the largest first. With a blur of 24 and a rounding of 10
// they grow from 12 points down to 1.5, the outermost with corners of 22, so the shade deepens
// towards the rectangle.
void chrome_shadow(ImDrawList* list, ImVec2 min, ImVec2 max, float rounding, ImVec2 offset,
                   float blur, Color32 colour) {
  constexpr int kLayers = 8;
  const Color32 layer = fade(colour, 1.0f / kLayers);
  for (int i = kLayers; i >= 1; --i) {
    const float grow = blur * 0.5f * static_cast<float>(i) / kLayers;
    list->AddRectFilled({min.x + offset.x - grow, min.y + offset.y - grow},
                        {max.x + offset.x + grow, max.y + offset.y + grow}, to_imgui(layer),
                        rounding + grow);
  }
}

}  // namespace kv::ui
