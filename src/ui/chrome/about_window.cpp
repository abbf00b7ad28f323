/*
 * Draws the about window as a full-screen ImGui layer and reports what the user asked for.
 * about_window only returns requests; show_about_window is the per-frame entry, which passes the
 * drawing to host_about as a callback and gives it the answer. Placement, the drag bar and the
 * reset on closing share one stored offset, found under kAboutDragId. The layout runs downwards
 * through y, except for the buttons, which hang from the bottom edge.
 */
#include "ui/chrome/about_window.h"

#include <algorithm>
#include <cmath>

#include "app/dialog_hosting.h"
#include "ui/chrome/chrome_paint.h"
#include "ui/chrome/chrome_text.h"
#include "ui/chrome/top_bar.h"
#include "ui/theme/theme_state.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/text_helpers.h"
#include "ui/widgets/widget_frame.h"
#include "ui/widgets/window_frame.h"

namespace kv::ui {

namespace {

constexpr float kMarginX = 20.0f;
constexpr float kMarginTop = 16.0f;

// Measures the text first, so the clickable area fits it exactly. The widget id is fixed, so a
// second link in the same window would clash with it. The caller acts on the returned click.
bool link_label(ImDrawList* list, ImVec2 pos, std::string_view text, std::string_view tooltip) {
  const ImVec2 size = chrome_text_size(FontFamily::Proportional, 11.5f, text);
  const Response r = interact_rect(pos, {pos.x + size.x, pos.y + size.y}, Sense::Click,
                                   ImGui::GetID("kv_about_site"), true);
  const Color32 blue = rgb(0x3B, 0x82, 0xF6);
  chrome_text(list, FontFamily::Proportional, 11.5f, pos, blue, text);
  if (r.hovered) {
    list->AddLine({pos.x, pos.y + size.y - 1.0f}, {pos.x + size.x, pos.y + size.y - 1.0f},
                  to_imgui(blue), 1.0f);
    hover_tooltip(tooltip);
  }
  return r.clicked;
}

}  // namespace

// Built on first use and kept until the program ends, so views into its strings stay valid.
const AboutSettings& about_settings() {
  static const AboutSettings settings;
  return settings;
}

float about_window_width(float screen_width) {
  // A 400-point screen gives 352 and a 1920-point one 430. At 300 the lower limit wins, and the
  // window is wider than the screen.
  return std::clamp(screen_width - 48.0f, 320.0f, 430.0f);
}

AboutRequests about_window(App& app, ImVec2 screen_min, ImVec2 screen_max, Color32 backdrop) {
  const DesignTokens& t = design_tokens();
  AboutRequests out;
  ImGuiContext* ctx = ImGui::GetCurrentContext();
  const ImGuiID drag_id = window_frame_id(kAboutDragId);
  ImGui::SetNextWindowPos(screen_min);
  ImGui::SetNextWindowSize({screen_max.x - screen_min.x, screen_max.y - screen_min.y});
  // Requested each time the window is drawn, to keep the layer in front of the other windows.
  ImGui::SetNextWindowFocus();
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0.0f, 0.0f});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::Begin("kv_about_layer", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoScrollWithMouse);
  // Begin has already taken the two values, so they are popped before anything else is drawn.
  ImGui::PopStyleVar(2);
  ImDrawList* list = ImGui::GetWindowDrawList();

  // The backdrop senses clicks; the window's controls drawn after it take the pointer first.
  list->AddRectFilled(screen_min, screen_max, to_imgui(backdrop));
  ImGui::SetCursorScreenPos(screen_min);
  const bool backdrop_clicked = ImGui::InvisibleButton(
      "kv_about_backdrop", {screen_max.x - screen_min.x, screen_max.y - screen_min.y});
  // Without this the backdrop, submitted first and covering the screen, would keep the pointer
  // from the controls on top of it.
  ImGui::SetItemAllowOverlap();

  const float width = about_window_width(screen_max.x - screen_min.x);
  const WindowPlacement place =
      fixed_window_rect(ctx, drag_id, screen_min, screen_max, width, kAboutHeight);
  // The corner is rounded and the far corner derived from it, so edges start on whole points and
  // the size stays exact.
  const ImVec2 wmin{std::round(place.min.x), std::round(place.min.y)};
  const ImVec2 wmax{wmin.x + width, wmin.y + kAboutHeight};
  if (backdrop_clicked) {
    // The button reports on release, so the press position is tested. A press on an empty part of
    // the window also reaches the backdrop and must not close it, even if released outside.
    const ImVec2 p = ImGui::GetIO().MouseClickedPos[0];
    const bool inside = p.x >= wmin.x && p.x < wmax.x && p.y >= wmin.y && p.y < wmax.y;
    if (!inside) out.close = true;
  }
  chrome_shadow(list, wmin, wmax, 10.0f, {0.0f, 12.0f}, 32.0f, t.popup_shadow_color);
  list->AddRectFilled(wmin, wmax, to_imgui(t.notification_panel_background_color), 10.0f);
  list->AddRect(wmin, wmax, to_imgui(t.control_stroke.color), 10.0f, 0,
                std::max(t.control_stroke.width, 1.0f));

  const float left = wmin.x + kMarginX;
  const float right = wmax.x - kMarginX;
  float y = wmin.y + kMarginTop;

  // The top 26 points drag the window.
  ImGui::SetCursorScreenPos({left, y});
  // The bar is given the full window width, so the clip keeps it between the margins. The close
  // button overlaps this strip and is submitted after it.
  ImGui::PushClipRect({left, y}, {right, y + 26.0f}, true);
  window_drag_bar(drag_id, 26.0f, screen_min, screen_max, width, kAboutHeight);
  ImGui::PopClipRect();

  // Title row, 24 high.
  const float row_mid = y + 12.0f;
  chrome_text_centred(list, FontFamily::Icon, 16.0f, {left + 8.0f, row_mid + 1.5f},
                      t.info_text_color, "\uE2CE");
  const ImVec2 title = chrome_text_size(FontFamily::Proportional, 14.0f, "关于");
  chrome_text(list, FontFamily::Proportional, 14.0f, {left + 22.0f, row_mid - title.y * 0.5f},
              t.text_strong, "关于");
  const Response close = interact_rect({right - 24.0f, y}, {right, y + 24.0f}, Sense::Click,
                                       ImGui::GetID("kv_about_close"), true);
  if (close.pressed) {
    list->AddRectFilled(close.min, close.max, to_imgui(t.list_item_active_bg), 4.0f);
  } else if (close.hovered) {
    list->AddRectFilled(close.min, close.max, to_imgui(t.list_item_hovered_bg), 4.0f);
  }
  chrome_text_centred(list, FontFamily::Icon, 14.0f, {right - 12.0f, row_mid},
                      close.hovered ? t.text_strong : t.text_muted, "\uE4F6");
  if (close.hovered) hover_tooltip("关闭 (Esc)");
  if (close.clicked) out.close = true;
  y += 24.0f + 12.0f;

  // Header: the icon and a column of name, version, site and legal line.
  if (app.icon_texture != 0) {
    list->AddImage(reinterpret_cast<ImTextureID>(app.icon_texture), {left, y},
                   {left + 60.0f, y + 60.0f});
  }
  const AboutSettings& settings = about_settings();
  const float column = left + 60.0f + 14.0f;
  float cy = y;
  const ImVec2 name = chrome_text_size(FontFamily::Proportional, 20.0f, kProductName);
  chrome_text(list, FontFamily::Proportional, 20.0f, {column, cy}, t.text_strong, kProductName);
  cy += name.y + 3.0f;
  const std::string version = about_version_line(kProgramVersion);
  const ImVec2 vsize = chrome_text_size(FontFamily::Proportional, 11.5f, version);
  chrome_text(list, FontFamily::Proportional, 11.5f, {column, cy}, t.text_muted, version);
  cy += vsize.y + 3.0f;
  const ImVec2 site_label = chrome_text_size(FontFamily::Proportional, 11.5f, "官方网站：");
  chrome_text(list, FontFamily::Proportional, 11.5f, {column, cy}, t.text_muted, "官方网站：");
  if (link_label(list, {column + site_label.x + 4.0f, cy}, settings.site_host, settings.site_url)) {
    app_ui(app).open_url(settings.site_url);
  }
  cy += site_label.y + 3.0f;
  chrome_text(list, FontFamily::Proportional, 11.0f, {column, cy}, t.text_muted,
              settings.legal_line);
  // No gap is added after the last line, so cy is the true bottom of the column when compared with
  // the icon's.
  cy += chrome_text_size(FontFamily::Proportional, 11.0f, settings.legal_line).y;
  // The row is as tall as the icon or the column, whichever is taller.
  y = std::max(y + 60.0f, cy) + 12.0f;
  list->AddLine({left, y + 0.5f}, {right, y + 0.5f}, to_imgui(t.divider_stroke.color), 1.0f);
  y += 1.0f + 8.0f;

  // The feature lines.
  const std::string features = about_feature_text();
  const FontRef font = ui_font(FontFamily::Proportional, 11.5f);
  // The feature text is skipped if no font is available. AddText breaks at newlines by itself, so
  // one call can draw several lines.
  if (font.font != nullptr) {
    list->AddText(font.font, font.size, {left, y}, to_imgui(t.text_default), features.c_str(),
                  features.c_str() + features.size());
  }

  // Buttons at the foot, right to left.
  const float button_top = wmax.y - 16.0f - 26.0f;
  const ImVec2 ok_min{right - 72.0f, button_top};
  const Response ok = interact_rect(ok_min, {right, button_top + 26.0f}, Sense::Click,
                                    ImGui::GetID("kv_about_ok"), true);
  list->AddRectFilled(ok.min, ok.max, to_imgui(t.button_blue.fill), 5.0f);
  chrome_text_centred(list, FontFamily::Proportional, 12.5f,
                      {(ok.min.x + ok.max.x) * 0.5f, (ok.min.y + ok.max.y) * 0.5f},
                      rgb(255, 255, 255), "确定");
  if (ok.clicked) out.close = true;
  // With the right margin at 400, OK spans 328 to 400 and help 220 to 320, leaving a gap of 8.
  const ImVec2 help_min{ok_min.x - 8.0f - 100.0f, button_top};
  const Response help = interact_rect(help_min, {ok_min.x - 8.0f, button_top + 26.0f}, Sense::Click,
                                      ImGui::GetID("kv_about_help"), true);
  // Pressed is tested before hovered because both can hold at once.
  const Color32 help_fill = help.pressed   ? t.button_secondary.fill_pressed
                            : help.hovered ? t.button_secondary.fill_hovered
                                           : t.button_secondary.fill;
  list->AddRectFilled(help.min, help.max, to_imgui(help_fill), 5.0f);
  if (t.button_secondary.stroke.width > 0.0f) {
    list->AddRect(help.min, help.max, to_imgui(t.button_secondary.stroke.color), 5.0f, 0,
                  t.button_secondary.stroke.width);
  }
  chrome_text_centred(list, FontFamily::Proportional, 12.5f,
                      {(help.min.x + help.max.x) * 0.5f, (help.min.y + help.max.y) * 0.5f},
                      t.button_secondary.text, icon_text("\uE8F2", "使用帮助"));
  if (help.clicked) {
    // Both requests are raised, so help takes the place of this window.
    out.help = true;
    out.close = true;
  }
  ImGui::End();
  return out;
}

void show_about_window(App& app, bool escape_pressed) {
  ImGuiContext* ctx = ImGui::GetCurrentContext();
  if (!app.about_open) {
    // Runs on every closed frame, so no way of closing has to reset the offset itself.
    forget_modal_drag_offset(ctx, window_frame_id(kAboutDragId));
    return;
  }
  const bool dark = shown_theme() == Theme::Dark;
  // Without a configured dim colour the backdrop is black at alpha 145 of 255.
  const Rgba8 dim = modal_dim_colour(InAppWindow::About, dark).value_or(Rgba8{0, 0, 0, 145});
  host_about(app, escape_pressed, [&] {
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const AboutRequests r =
        about_window(app, {0.0f, 0.0f}, display, Color32{dim[0], dim[1], dim[2], dim[3]});
    // The fields are filled by position: close first, then help.
    return AboutAnswer{r.close, r.help};
  });
}

}  // namespace kv::ui
