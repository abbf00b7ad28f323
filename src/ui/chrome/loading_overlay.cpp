/*
 * Draws the loading card and the background-jobs pill, both as cards opened with begin_card, kept
 * on top and closed with end_card, whose rectangle is returned. Text and spinner are painted
 * straight into the draw list, which does not move ImGui's layout, so Dummy items of the same size
 * reserve their space.
 */
#include "ui/chrome/loading_overlay.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "ui/chrome/card_area.h"
#include "ui/theme/theme_state.h"
#include "ui/widgets/text_helpers.h"

namespace kv::ui {

namespace {

constexpr float kPi = 3.14159265f;

// Draws at the cursor, then advances the layout by the measured size so the surrounding group
// grows with the text.
void label(const char* text, float size, Color32 colour) {
  const FontRef f = ui_font(FontFamily::Proportional, size);
  const ImVec2 s = f.font->CalcTextSizeA(f.size, FLT_MAX, -1.0f, text);
  const ImVec2 p = ImGui::GetCursorScreenPos();
  ImGui::GetWindowDrawList()->AddText(f.font, f.size, p, to_imgui(colour), text);
  ImGui::Dummy(s);
}

}  // namespace

void paint_spinner(ImDrawList* list, ImVec2 min, float size, Color32 colour, double time) {
  // The inset keeps the stroke inside the square: at size 22 the radius is 9.5 and the stroke
  // about 2.4, reaching 10.7 of the available 11.
  const float r = size * 0.5f - 1.5f;
  const ImVec2 c{min.x + size * 0.5f, min.y + size * 0.5f};
  // Reduced to a fraction of a second before the cast, so a long running time costs no float
  // precision. Time 7.25 starts the arc at a quarter turn.
  const float start = static_cast<float>(std::fmod(time, 1.0)) * 2.0f * kPi;
  list->PathArcTo(c, r, start, start + 1.5f * kPi, 24);
  list->PathStroke(to_imgui(colour), 0, std::max(size / 9.0f, 1.5f));
  request_repaint();
}

ImRect loading_overlay_window(const DesignTokens& t, const LoadingOverlayContent& content) {
  const CardStyle style = panel_card(t, 8.0f, {20.0f, 14.0f}, {0.0f, 8.0f}, 24.0f);
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  begin_card(kLoadingOverlayId, {display.x * 0.5f, display.y * 0.5f}, {0.5f, 0.5f}, style, true);
  keep_on_top(ImGui::GetCurrentWindow()->ID);
  const ImVec2 top = ImGui::GetCursorScreenPos();
  // Reserves the minimum width without height; the cursor then returns so the content starts at
  // the same spot.
  ImGui::Dummy({kLoadingCardMinWidth, 0.0f});
  ImGui::SetCursorScreenPos(top);
  constexpr float kSpinner = 22.0f;
  paint_spinner(ImGui::GetWindowDrawList(), top, kSpinner, t.info_text_color, ImGui::GetTime());
  ImGui::Dummy({kSpinner, kSpinner});
  ImGui::SameLine(0.0f, 10.0f);
  ImGui::BeginGroup();
  label(content.title.c_str(), 13.0f, t.text_strong);
  ImGui::Dummy({0.0f, 2.0f});
  label(content.detail.c_str(), 12.0f, t.text_muted);
  ImGui::EndGroup();
  if (content.bar) {
    ImGui::Dummy({0.0f, 8.0f});
    const ImVec2 p = ImGui::GetCursorScreenPos();
    // CursorMaxPos marks the furthest extent of the content so far, so a text row 420 wide gets a
    // bar of 420, and a short one still gets 360.
    const float w =
        std::max(ImGui::GetCurrentWindow()->DC.CursorMaxPos.x - p.x, kLoadingCardMinWidth);
    const float v = std::clamp(content.fraction, 0.0f, 1.0f);
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddRectFilled(p, {p.x + w, p.y + 4.0f}, to_imgui(t.faint_bg_color), 2.0f);
    // Nothing is filled at zero; a fraction of 0.25 on a 360 bar fills 90.
    if (v > 0.0f)
      list->AddRectFilled(p, {p.x + w * v, p.y + 4.0f}, to_imgui(t.info_text_color), 2.0f);
    ImGui::Dummy({w, 4.0f});
  }
  return end_card(style);
}

std::string jobs_pill_label(const std::vector<std::string>& entries) {
  std::string s = "后台处理中：";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) s += " · ";
    s += entries[i];
  }
  return s;
}

ImRect jobs_overlay_window(const DesignTokens& t, const std::vector<std::string>& entries) {
  // Returns before begin_card, so no card is left open.
  if (entries.empty()) return {};
  const CardStyle style = panel_card(t, 14.0f, {14.0f, 6.0f}, {0.0f, 4.0f}, 14.0f);
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  begin_card("kv_background_jobs_pill", {display.x * 0.5f, kJobsPillTop}, {0.5f, 0.0f}, style,
             false);
  keep_on_top(ImGui::GetCurrentWindow()->ID);
  const std::string text = jobs_pill_label(entries);
  const FontRef f = ui_font(FontFamily::Proportional, 12.0f);
  const ImVec2 ts = f.font->CalcTextSizeA(f.size, FLT_MAX, -1.0f, text.c_str());
  const ImVec2 p = ImGui::GetCursorScreenPos();
  constexpr float kSpinner = 13.0f;
  // The taller of the two sets the row height and the other is centred in it: beside text 15 high,
  // the spinner sits 1 point lower.
  const float h = std::max(kSpinner, ts.y);
  ImDrawList* list = ImGui::GetWindowDrawList();
  paint_spinner(list, {p.x, p.y + (h - kSpinner) * 0.5f}, kSpinner, t.info_text_color,
                ImGui::GetTime());
  list->AddText(f.font, f.size, {p.x + kSpinner + 4.0f, p.y + (h - ts.y) * 0.5f},
                to_imgui(t.text_strong), text.c_str());
  ImGui::Dummy({kSpinner + 4.0f + ts.x, h});
  return end_card(style);
}

}  // namespace kv::ui
