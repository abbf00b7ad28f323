/*
 * Lays out and draws the area between the side panels. central_panes opens one borderless window
 * over the span, asks central_pane_layout for the panes and hands each to pane_card, which paints
 * the card and its title strip and lets the matching view or the start page fill the body. A click
 * on the start page's button travels back as a bool through pane_card, and central_panes turns it
 * into a file command after its window has ended. The layout functions use no ImGui state, so they
 * can be called outside a frame.
 */
#include "ui/chrome/central_panes.h"

#include <algorithm>
#include <cmath>

#include "app/file_commands.h"
#include "ui/chrome/canvas_slot.h"
#include "ui/chrome/chrome_paint.h"
#include "ui/frame/frame_layout.h"
#include "ui/theme/theme_state.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/text_helpers.h"
#include "ui/widgets/widget_frame.h"

namespace kv::ui {

namespace {

constexpr float kCardHalfWidth = 190.0f;
constexpr float kCardHalfHeight = 92.0f;
constexpr float kCardMarginX = 28.0f;
constexpr float kCardMarginY = 22.0f;

// Without NoBringToFrontOnFocus a click in the central area would raise this window over the
// floating ones.
constexpr ImGuiWindowFlags kCentralFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                           ImGuiWindowFlags_NoBringToFrontOnFocus |
                                           ImGuiWindowFlags_NoSavedSettings |
                                           ImGuiWindowFlags_NoScrollWithMouse;

// Snaps a coordinate to the nearest 1/32 point: 10.02 becomes 321 / 32 = 10.03125. A value already
// on the grid stays as it is, so rounding twice does no harm.
float round_32nd(float v) { return std::round(v * 32.0f) / 32.0f; }

struct PaneLook {
  const char* icon;
  const char* title;
};

PaneLook pane_look(PaneKind kind) {
  switch (kind) {
    case PaneKind::View2d:
      return {"\uE464", "2D 视图"};
    case PaneKind::View3d:
      return {"\uE1DA", "3D 纵深"};
    case PaneKind::StartPage:
      break;
  }
  // The start page's pane takes this look.
  return {"\uE464", "2D 视口"};
}

}  // namespace

// The missing board is tested first and so overrides the mode. A mode other than 1 or 2 falls back
// to the 2-D pane. Only the split result is rounded here; pane_card rounds what it is given in any
// case.
std::vector<PaneBox> central_pane_layout(bool board_loaded, std::uint8_t view_mode, ImVec2 min,
                                         ImVec2 max) {
  if (!board_loaded) return {{PaneKind::StartPage, min, max}};
  if (view_mode == 1) return {{PaneKind::View3d, min, max}};
  if (view_mode != 2) return {{PaneKind::View2d, min, max}};
  const SplitPanes split = split_panes(min.x, max.x);
  const float top = round_32nd(min.y);
  const float bottom = round_32nd(max.y);
  return {{PaneKind::View2d, {split.left.min, top}, {split.left.max, bottom}},
          {PaneKind::View3d, {split.right.min, top}, {split.right.max, bottom}}};
}

// For a pane from y = 0 to 35 the body would start at 31 and be 4 points high, so there is none;
// at 35.5 there is one. The test on the top edge already includes the strip and its line.
std::optional<PaneBox> pane_body(const PaneBox& pane) {
  const float top = pane.min.y + kPaneTitleHeight + 1.0f;
  if (pane.max.x - pane.min.x <= 4.0f || pane.max.y - top <= 4.0f) return std::nullopt;
  return PaneBox{pane.kind, {pane.min.x, top}, pane.max};
}

// Rounding the centre and not the corners keeps the size exact: a body from x = 41 to 960 has its
// middle at 500.5, rounded to 501, and the card runs from 311 to 691.
PaneBox start_card_rect(ImVec2 body_min, ImVec2 body_max) {
  const float cx = std::round((body_min.x + body_max.x) * 0.5f);
  const float cy = std::round((body_min.y + body_max.y) * 0.5f);
  return {PaneKind::StartPage,
          {cx - kCardHalfWidth, cy - kCardHalfHeight},
          {cx + kCardHalfWidth, cy + kCardHalfHeight}};
}

// Paints straight into the current window's draw list, with y as a running cursor from the top
// margin down through icon, invitation, formats, button and error message. Each text is measured
// first so that it can be centred on cx. The button is the one interactive part, and the app is
// only read.
bool start_page(const App& app, ImVec2 body_min, ImVec2 body_max) {
  const DesignTokens& t = design_tokens();
  const PaneBox card = start_card_rect(body_min, body_max);
  ImDrawList* list = ImGui::GetWindowDrawList();
  chrome_shadow(list, card.min, card.max, 10.0f, {0.0f, 8.0f}, 24.0f, t.popup_shadow_color);
  list->AddRectFilled(card.min, card.max, to_imgui(t.notification_panel_background_color), 10.0f);
  list->AddRect(card.min, card.max, to_imgui(t.control_stroke.color), 10.0f, 0,
                std::max(t.control_stroke.width, 1.0f));

  const float cx = (card.min.x + card.max.x) * 0.5f;
  const float inner_width = card.max.x - card.min.x - 2.0f * kCardMarginX;
  float y = card.min.y + kCardMarginY;
  if (app.icon_texture != 0) {
    list->AddImage(reinterpret_cast<ImTextureID>(app.icon_texture), {cx - 17.0f, y},
                   {cx + 17.0f, y + 34.0f});
  }
  // The icon's 34 points are kept free without a texture too, so the texts below stay in place.
  y += 34.0f + 10.0f;
  constexpr const char* kInvite = "拖入 Gerber 文件夹，或点击下方打开";
  constexpr const char* kFormats = "支持 RS-274X / X2 · Excellon 钻孔 · ZIP · .ovproj 工程";
  const ImVec2 invite = chrome_text_size(FontFamily::Proportional, 14.0f, kInvite);
  chrome_text(list, FontFamily::Proportional, 14.0f, {cx - invite.x * 0.5f, y}, t.text_strong,
              kInvite);
  y += invite.y + 4.0f;
  const ImVec2 formats = chrome_text_size(FontFamily::Proportional, 12.0f, kFormats);
  chrome_text(list, FontFamily::Proportional, 12.0f, {cx - formats.x * 0.5f, y}, t.text_muted,
              kFormats);
  y += formats.y + 14.0f;

  const std::string label = icon_text("\uE256", "打开 Gerber 文件夹 (Ctrl+O)");
  const ImVec2 label_size = chrome_text_size(FontFamily::Proportional, 12.0f, label);
  const ImVec2 button_min{std::round(cx - label_size.x * 0.5f - 12.0f), y};
  const ImVec2 button_max{std::round(cx + label_size.x * 0.5f + 12.0f), y + 26.0f};
  const Response button = interact_rect(button_min, button_max, Sense::Click,
                                        ImGui::GetID("kv_start_open_folder"), true);
  // Pressed is tested before hovered because the two can hold at the same time.
  const Color32 fill = button.pressed   ? t.button_blue.fill_pressed
                       : button.hovered ? t.button_blue.fill_hovered
                                        : t.button_blue.fill;
  list->AddRectFilled(button_min, button_max, to_imgui(fill), 4.0f);
  chrome_text(list, FontFamily::Proportional, 12.0f,
              {cx - label_size.x * 0.5f, (button_min.y + button_max.y - label_size.y) * 0.5f},
              t.button_blue.text, label);
  y = button_max.y;

  if (app.load_message) {
    y += 8.0f;
    const FontRef font = ui_font(FontFamily::Proportional, 12.0f);
    if (font.font != nullptr) {
      const char* text = app.load_message->c_str();
      const char* end = text + app.load_message->size();
      // Measured with the same wrap width as it is drawn with, 380 - 2 * 28 = 324 points, so that
      // a long message breaks into lines inside the margins and a short one is centred by its real
      // width.
      const ImVec2 size = font.font->CalcTextSizeA(font.size, FLT_MAX, inner_width, text, end);
      list->AddText(font.font, font.size, {cx - std::min(size.x, inner_width) * 0.5f, y},
                    to_imgui(t.error_fg_color), text, end, inner_width);
    }
  }
  return button.clicked;
}

// Works from the background up: card, title strip, divider, icon and title, tool bar, body. The
// tool bar is drawn even when the pane is too small for a body. Only the start page can make the
// result true; the two canvases report nothing here.
bool pane_card(App& app, const FrameHooks& hooks, WindowRunner* runner, const PaneBox& pane) {
  const DesignTokens& t = design_tokens();
  ImDrawList* list = ImGui::GetWindowDrawList();
  const ImVec2 min{round_32nd(pane.min.x), round_32nd(pane.min.y)};
  const ImVec2 max{round_32nd(pane.max.x), round_32nd(pane.max.y)};
  list->AddRectFilled(min, max, to_imgui(t.pane_bg_color), 6.0f);
  const ImVec2 strip_max{max.x, min.y + kPaneTitleHeight};
  list->AddRectFilled(min, strip_max, to_imgui(t.panel_bg_color), 6.0f,
                      ImDrawFlags_RoundCornersTop);
  const float line = std::max(t.divider_stroke.width, 1.0f);
  list->AddLine({min.x, strip_max.y + 0.5f}, {max.x, strip_max.y + 0.5f},
                to_imgui(t.divider_stroke.color), line);

  const PaneLook look = pane_look(pane.kind);
  const float cy = min.y + kPaneTitleHeight * 0.5f;
  const ImVec2 icon = chrome_text_size(FontFamily::Icon, 12.5f, look.icon);
  chrome_text_centred(list, FontFamily::Icon, 12.5f, {min.x + 10.0f + icon.x * 0.5f, cy},
                      t.text_muted, look.icon);
  const ImVec2 title = chrome_text_size(FontFamily::Proportional, 12.0f, look.title);
  chrome_text(list, FontFamily::Proportional, 12.0f,
              {min.x + 10.0f + icon.x + 6.0f, cy - title.y * 0.5f}, t.text_strong, look.title);
  // The bar may use what the title leaves: it starts 6 points after the text and ends 10 points
  // before the pane's right edge.
  const ImVec2 bar_min{min.x + 10.0f + icon.x + 6.0f + title.x + 6.0f, min.y};
  const ImVec2 bar_max{max.x - 10.0f, strip_max.y};
  if (pane.kind == PaneKind::View2d) view_bar_2d(app, bar_min, bar_max);
  if (pane.kind == PaneKind::View3d) view_bar_3d(app, bar_min, bar_max);

  bool clicked = false;
  if (const auto body = pane_body({pane.kind, min, max})) {
    switch (pane.kind) {
      case PaneKind::View2d:
        canvas_2d_body(app, hooks, runner, body->min, body->max);
        break;
      case PaneKind::View3d:
        canvas_3d_body(app, hooks, runner, body->min, body->max);
        break;
      case PaneKind::StartPage:
        clicked = start_page(app, body->min, body->max);
        break;
    }
  }
  // The outline comes last, so that a body filling its rectangle to the edge cannot cover it.
  list->AddRect(min, max, to_imgui(t.divider_stroke.color), 6.0f, 0, line);
  return clicked;
}

void central_panes(App& app, CentralSpan span, const FrameHooks& hooks, WindowRunner* runner) {
  const DesignTokens& t = design_tokens();
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  ImGui::SetNextWindowPos({span.x0, kTopBarHeight});
  // ImGui takes a size of 0 as a request to fit the content, so a collapsed span is held at 1
  // point.
  ImGui::SetNextWindowSize(
      {std::max(span.x1 - span.x0, 1.0f), std::max(display.y - kTopBarHeight, 1.0f)});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {kCentralMargin, kCentralMargin});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, to_imgui(t.top_bar_color));
  ImGui::Begin("kv_central", nullptr, kCentralFlags);
  // Begin has read the colour and the three style values, so they are undone before the views
  // draw.
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(3);
  const ImVec2 min{span.x0 + kCentralMargin, kTopBarHeight + kCentralMargin};
  const ImVec2 max{span.x1 - kCentralMargin, display.y - kCentralMargin};
  bool open_folder = false;
  for (const PaneBox& pane : central_pane_layout(app.board != nullptr, app.view_mode, min, max)) {
    // pane_card stands on the left of the || so that it runs for each pane, even after an earlier
    // one has reported a click.
    open_folder = pane_card(app, hooks, runner, pane) || open_folder;
  }
  ImGui::End();
  // Nothing is loaded, so nothing can be lost: the dialog runs at once.
  if (open_folder && hooks.run_file_command) {
    hooks.run_file_command(app, FileCommand{FileCommandKind::OpenFolderDialog, {}}, runner);
  }
}

}  // namespace kv::ui
