/*
 * Lays out, paints and operates the stack of toast cards. For each toast the frame measures a row
 * of glyph, text, optional badge and close mark, opens a card sized to that row, registers the
 * click areas, paints, and hands the resulting hover and click to step_toast. After the loop
 * finish_toast_frame gets the stack with the ids of the hovered toasts, and its answer decides
 * whether a repaint is requested. Measuring and painting share one layout record and the same
 * fonts, so a change to one has to be matched in the other.
 */
#include "ui/chrome/toasts_view.h"

#include <fmt/format.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

#include "app/app.h"
#include "app/ui_services.h"
#include "ui/chrome/card_area.h"
#include "ui/theme/pop_in.h"
#include "ui/theme/theme_state.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/text_helpers.h"
#include "ui/widgets/widget_frame.h"

namespace kv::ui {

namespace {

constexpr float kItemGap = 8.0f;
constexpr float kGlyphSize = 14.5f;
constexpr float kTextSize = 12.0f;
constexpr float kBadgeSize = 10.5f;
constexpr float kCloseSize = 11.0f;
const ImVec2 kBadgeMargin{5.0f, 1.0f};

CardStyle toast_card(const DesignTokens& t) {
  return panel_card(t, 8.0f, {12.0f, 9.0f}, {0.0f, 6.0f}, 20.0f);
}

// FLT_MAX lifts the width limit, and the default wrap of -1 turns wrapping off, so the result is
// the size of the unwrapped text.
ImVec2 text_size(const FontRef& f, const char* text, float wrap = -1.0f) {
  return f.font->CalcTextSizeA(f.size, FLT_MAX, wrap, text);
}

// The laid-out row of one toast, relative to the content's top-left corner.
struct ToastLayout {
  ImVec2 content;  // size
  // Left edges of the parts. badge_x and the badge size stay 0 when there is no badge; an empty
  // badge_text is the mark of that case.
  float glyph_x = 0.0f, text_x = 0.0f, badge_x = 0.0f, close_x = 0.0f;
  float wrap = 0.0f;
  ImVec2 glyph, text, badge, close;
  std::string badge_text;
};

// The fixed parts are measured first and the text gets what is left of the maximum width. With a
// glyph 14 wide and a close mark 11 wide, fixed is 14 + 8 + 8 + 11 = 41 and the text wraps at 379;
// a badge 24 wide takes 32 more and leaves 347.
ToastLayout layout_toast(const Toast& toast, const FontRef& glyph_font, const FontRef& text_font,
                         const FontRef& badge_font, const FontRef& close_font) {
  ToastLayout l;
  l.glyph = text_size(glyph_font, toast_glyph(toast.kind));
  l.close = text_size(close_font, "\uE4F6");
  float fixed = l.glyph.x + kItemGap + kItemGap + l.close.x;
  if (toast.repeat_count >= 2) {
    l.badge_text = fmt::format("×{}", toast.repeat_count);
    const ImVec2 b = text_size(badge_font, l.badge_text.c_str());
    l.badge = {b.x + 2.0f * kBadgeMargin.x, b.y + 2.0f * kBadgeMargin.y};
    fixed += l.badge.x + kItemGap;
  }
  // The floor of 40 keeps the wrap width positive: ImGui treats zero or less as no wrapping at
  // all.
  l.wrap = std::max(kToastMaxContentWidth - fixed, 40.0f);
  l.text = text_size(text_font, toast.text.c_str(), l.wrap);
  l.glyph_x = 0.0f;
  l.text_x = l.glyph.x + kItemGap;
  // Advances by the measured text width, not the wrap width, so a short text gives a narrow card.
  float x = l.text_x + l.text.x + kItemGap;
  if (!l.badge_text.empty()) {
    l.badge_x = x;
    x += l.badge.x + kItemGap;
  }
  l.close_x = x;
  const float h = std::max({l.glyph.y, l.text.y, l.badge.y, l.close.y});
  l.content = {x + l.close.x, h};
  return l;
}

}  // namespace

Color32 toast_accent(const DesignTokens& t, ToastKind kind) {
  switch (kind) {
    case ToastKind::Success:
      return t.success_text_color;
    case ToastKind::Warning:
      return t.warn_fg_color;
    case ToastKind::Error:
      return t.error_fg_color;
    // Info leaves the switch for the final return, so a value outside the enumerators gets the
    // info look too.
    case ToastKind::Info:
      break;
  }
  return t.info_text_color;
}

const char* toast_glyph(ToastKind kind) {
  switch (kind) {
    case ToastKind::Success:
      return "\uE184";
    case ToastKind::Warning:
      return "\uE4E0";
    case ToastKind::Error:
      return "\uE4F8";
    case ToastKind::Info:
      break;
  }
  return "\uE2CE";
}

ToastFrame show_toasts(ToastStack& stack, double now, UiServices& services) {
  ToastFrame frame;
  if (stack.toasts.empty()) return frame;
  ImGuiContext* ctx = ImGui::GetCurrentContext();
  const DesignTokens& t = design_tokens();
  const CardStyle style = toast_card(t);
  const FontRef glyph_font = ui_font(FontFamily::Icon, kGlyphSize);
  const FontRef text_font = ui_font(FontFamily::Proportional, kTextSize);
  const FontRef badge_font = ui_font(FontFamily::Monospace, kBadgeSize);
  const FontRef close_font = ui_font(FontFamily::Icon, kCloseSize);
  const float centre_x = ImGui::GetIO().DisplaySize.x * 0.5f;
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  float y = kToastTop;
  for (Toast& toast : stack.toasts) {
    // Stamped once, on the first frame that draws the toast, from ImGui's clock for the pop-in.
    // `now` is a separate reading, used only for step_toast.
    if (!toast.shown_at) toast.shown_at = ctx->Time;
    const float f = pop_in_factor(ctx, *toast.shown_at);
    const ToastLayout l = layout_toast(toast, glyph_font, text_font, badge_font, close_font);
    const ImVec2 size{l.content.x + 2.0f * style.margin.x, l.content.y + 2.0f * style.margin.y};
    // The id in the name ties a toast to its own ImGui window, also when older toasts above it go
    // away.
    const std::string name = fmt::format("##kv_toast_{}", toast.id);
    begin_card(name.c_str(), {centre_x, y}, {0.5f, 0.0f}, style, true, &size);
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    keep_on_top(w->ID);
    const ImVec2 min = w->Pos;
    const ImVec2 max{min.x + size.x, min.y + size.y};
    const ImVec2 c{min.x + style.margin.x, min.y + style.margin.y};
    ImDrawList* list = ImGui::GetWindowDrawList();

    // The body's click first, so that the close button drawn over it takes the pointer.
    const Response body =
        interact_rect(min, max, Sense::Click, ImGui::GetID("kv_toast_body"), false);
    ImGui::SetItemAllowOverlap();
    if (body.hovered) hover_tooltip(kToastTooltip);
    const ImVec2 close_min{c.x + l.close_x, c.y + std::round((text_font.size - l.close.y) * 0.5f)};
    const Response close =
        interact_rect(close_min, {close_min.x + l.close.x, close_min.y + l.close.y}, Sense::Click,
                      ImGui::GetID("kv_toast_close"));
    hover_tooltip("关闭");

    const Color32 accent = toast_accent(t, toast.kind);
    // Glyph, badge and close button sit on the middle of the text's first line.
    const float line = text_font.size;
    // Offset that centres a part of height h on the first line. With a 12-point line, a 14.5-high
    // glyph gives round(-1.25) = -1, so it starts one point above the text.
    const auto mid = [&](float h) { return c.y + std::round((line - h) * 0.5f); };
    list->AddText(glyph_font.font, glyph_font.size, {c.x + l.glyph_x, mid(l.glyph.y)},
                  to_imgui(accent), toast_glyph(toast.kind));
    // The wrap width has to be the one used for measuring, or the lines would break differently
    // from the height the card was given.
    list->AddText(text_font.font, text_font.size, {c.x + l.text_x, c.y}, to_imgui(t.text_strong),
                  toast.text.c_str(), nullptr, l.wrap);
    if (!l.badge_text.empty()) {
      const ImVec2 b0{c.x + l.badge_x, mid(l.badge.y)};
      list->AddRectFilled(b0, {b0.x + l.badge.x, b0.y + l.badge.y}, to_imgui(t.faint_bg_color),
                          4.0f);
      list->AddText(badge_font.font, badge_font.size,
                    {b0.x + kBadgeMargin.x, b0.y + kBadgeMargin.y}, to_imgui(t.text_muted),
                    l.badge_text.c_str());
    }
    list->AddText(close_font.font, close_font.size, close_min,
                  to_imgui(close.hovered ? t.text_strong : t.text_muted), "\uE4F6");
    // Draw-list calls do not count as content, so a dummy item claims the row's size for the card.
    ImGui::SetCursorScreenPos(c);
    ImGui::Dummy(l.content);
    const ImRect rect = end_card(style);
    // Scales the finished vertices about the top centre. Click areas and the reported rect keep
    // their full size during the pop-in.
    if (f < 1.0f) scale_draw_list(w->DrawList, {(min.x + max.x) * 0.5f, min.y}, f);

    // Tests the raw pointer position, so a toast counts as hovered even when ImGui gives the hover
    // to neither of its items.
    const bool inside = mouse.x >= min.x && mouse.x < max.x && mouse.y >= min.y && mouse.y < max.y;
    const bool hovered = body.hovered || close.hovered || inside;
    const ToastClick click = close.clicked  ? ToastClick::Dismiss
                             : body.clicked ? ToastClick::Copy
                                            : ToastClick::None;
    if (step_toast(toast, now, hovered, click)) services.set_clipboard(toast.text);
    if (hovered) frame.hovered.push_back(toast.id);
    frame.rects.push_back(rect);
    y += rect.GetHeight() + kToastGap;
  }
  // It is handed the stack itself, so it has to wait until the loop over the toasts is done.
  frame.repaint_after = finish_toast_frame(stack, frame.hovered);
  if (frame.repaint_after) {
    // Rounded up, so that the repaint is not asked for just before the expiry: 1500.2 ms becomes
    // 1501.
    services.request_repaint(std::chrono::ceil<std::chrono::milliseconds>(*frame.repaint_after));
  }
  return frame;
}

ToastFrame show_app_toasts(App& app) { return show_toasts(app.toasts, app_now(app), app_ui(app)); }

}  // namespace kv::ui
