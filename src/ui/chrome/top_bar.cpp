/*
 * Builds the strip at the top of the main window anew in each frame. draw_top_bar opens an
 * undecorated ImGui window and lays a drag area across it; then the left group moves an x cursor
 * rightwards and the right group a `right` cursor leftwards, with helpers that take the cursor by
 * reference and leave it ready for the next control. Clicks act at once on App fields, hooks or
 * the runner, and the boxes of the controls are collected for the caller. Only after both groups
 * have claimed the pointer does the bar decide whether to move or maximise the window.
 */
#include "ui/chrome/top_bar.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "ui/chrome/chrome_paint.h"
#include "ui/chrome/chrome_text.h"
#include "ui/chrome/file_menu.h"
#include "ui/chrome/ui_prefs_write.h"
#include "ui/frame/frame_layout.h"
#include "ui/theme/theme_state.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/widget_frame.h"

namespace kv::ui {

namespace {

constexpr float kLeftGap = 6.0f;
constexpr float kRightGap = 3.0f;
constexpr float kSeparatorWidth = 1.0f;
// The line the controls are centred on, 18 for the 36-point bar.
constexpr float kMiddle = kTopBarHeight * 0.5f;

// NoMove, because a drag here is meant for the program's window and not for this ImGui window;
// NoBringToFrontOnFocus, so that a click on the bar does not raise it over other ImGui windows.
constexpr ImGuiWindowFlags kBarFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                       ImGuiWindowFlags_NoBringToFrontOnFocus |
                                       ImGuiWindowFlags_NoSavedSettings |
                                       ImGuiWindowFlags_NoScrollWithMouse;

ScreenBox box(const Response& r) { return {r.min, r.max}; }

// A fully transparent colour draws nothing; view_mode_button relies on this for its idle state.
void fill(ImDrawList* list, const Response& r, Color32 c, float rounding) {
  if (c.a == 0) return;
  list->AddRectFilled(r.min, r.max, to_imgui(c), rounding);
}

// The product icon and name; a click toggles the File menu below it.
void brand_button(App& app, const FrameHooks& hooks, WindowRunner& runner, float& x,
                  TopBarRects& rects) {
  const DesignTokens& t = design_tokens();
  const ImVec2 name = chrome_text_size(FontFamily::Proportional, 13.5f, kProductName);
  const ImVec2 min{x, kMiddle - 12.0f};
  // The 32 points are 26 in front of the name, where the icon sits, and 6 behind it: a name 50
  // wide gives a button 82 wide.
  const ImVec2 max{x + name.x + 32.0f, kMiddle + 12.0f};
  const Response r = interact_rect(min, max, Sense::Click, ImGui::GetID("kv_app_brand"), false);
  ImGuiStorage* memory = ImGui::GetStateStorage();
  const ImGuiID was_open_key = ImGui::GetID("kv_app_brand_menu_was_open");
  // The state the last frame stored, read before this frame's BeginPopup. It also keeps the
  // highlight on while the menu is down.
  const bool was_open = memory->GetBool(was_open_key);
  ImDrawList* list = ImGui::GetWindowDrawList();
  if (r.hovered || was_open) {
    fill(list, r, r.pressed ? t.button_ghost.fill_pressed : t.button_ghost.fill_hovered, 4.0f);
  }
  // A texture of 0 means no icon. The name keeps its place at 26 points either way, so the layout
  // does not shift.
  if (app.icon_texture != 0) {
    const float top = std::round(kMiddle - 7.5f);
    list->AddImage(reinterpret_cast<ImTextureID>(app.icon_texture), {min.x + 6.0f, top},
                   {min.x + 21.0f, top + 15.0f});
  }
  chrome_text(list, FontFamily::Proportional, 13.5f, {min.x + 26.0f, kMiddle - name.y * 0.5f},
              t.text_strong, kProductName);
  // A press outside the open menu has closed it already: the click that follows must not
  // open it again.
  if (r.clicked && !was_open) ImGui::OpenPopup(kBrandMenuId);
  // Both settings are for the popup below. BeginPopup uses them up even when it returns false, so
  // they do not leak into the next window.
  ImGui::SetNextWindowPos({min.x, max.y + 4.0f});
  ImGui::SetNextWindowSizeConstraints({220.0f, 0.0f}, {FLT_MAX, FLT_MAX});
  bool open = false;
  if (ImGui::BeginPopup(kBrandMenuId)) {
    open = true;
    file_menu(app, hooks, runner, &rects.menu_entries);
    ImGui::EndPopup();
  }
  // Written on every frame, open or not, since the next frame reads it as was_open.
  memory->SetBool(was_open_key, open);
  rects.brand = box(r);
  x = max.x + kLeftGap;
}

void separator_left(float& x) {
  chrome_separator(ImGui::GetWindowDrawList(), x, kMiddle);
  x += kSeparatorWidth + kLeftGap;
}

// Mirror of separator_left. The width comes off first because the line is drawn from its left
// edge: from right = 100 it draws at 99 and leaves 96.
void separator_right(float& right) {
  right -= kSeparatorWidth;
  chrome_separator(ImGui::GetWindowDrawList(), right, kMiddle);
  right -= kRightGap;
}

Response toolbar_button_at(ImVec2 pos, std::string_view glyph, bool enabled,
                           std::string_view tooltip) {
  ImGui::SetCursorScreenPos(pos);
  return toolbar_icon_button(glyph, enabled, tooltip);
}

void top_bar_main_group(App& app, const FrameHooks& hooks, WindowRunner& runner,
                        TopBarRects& rects) {
  const DesignTokens& t = design_tokens();
  float x = kTopBarLeftMargin;
  brand_button(app, hooks, runner, x, rects);
  separator_left(x);

  struct Mode {
    const char* icon;
    const char* label;
  };
  // The index is the value stored in app.view_mode, so the order is part of the meaning: 0 is 2D,
  // 1 is 3D, 2 is the split.
  constexpr Mode kModes[] = {
      {"\uE464", "2D 视图"}, {"\uE1DA", "3D 纵深"}, {"\uE546", "2D/3D 分屏"}};
  for (std::uint8_t mode = 0; mode < 3; ++mode) {
    // Centres the segment and snaps it to a whole point: a frame height of 21 gives round(18 -
    // 10.5) = 8.
    const float h = ImGui::GetFrameHeight();
    const Response r = view_mode_button({x, std::round(kMiddle - h * 0.5f)}, app.view_mode == mode,
                                        kModes[mode].icon, kModes[mode].label);
    // The segment is already painted by now, so its selected look appears in the next frame.
    if (r.clicked) app.view_mode = mode;
    rects.view_modes[mode] = box(r);
    x = r.max.x + kLeftGap;
  }
  separator_left(x);

  // For the 24-point buttons this is 18 - 12 = 6.
  const float button_top = kMiddle - kToolbarButtonSize * 0.5f;
  const Response undo =
      toolbar_button_at({x, button_top}, "\uE08A", !app.undo_stack.empty(), "撤销 (Ctrl+Z)");
  // The hook may be unset, in which case the click does nothing.
  if (undo.clicked && hooks.undo) hooks.undo(app);
  rects.undo = box(undo);
  x = undo.max.x + kLeftGap;
  // The redo stack is read after the undo hook has run, so whatever the hook did to it shows in
  // this same frame.
  const Response redo =
      toolbar_button_at({x, button_top}, "\uE08C", !app.redo_stack.empty(), "重做 (Ctrl+Y)");
  if (redo.clicked && hooks.redo) hooks.redo(app);
  rects.redo = box(redo);
  x = redo.max.x + kLeftGap;

  if (app.show_fps) {
    separator_left(x);
    const std::string label = fps_label(app.frame_time_ms);
    const ImVec2 size = chrome_text_size(FontFamily::Proportional, 10.5f, label);
    const ImVec2 min{x, kMiddle - size.y * 0.5f};
    const Response r = interact_rect(min, {min.x + size.x, min.y + size.y}, Sense::Hover,
                                     ImGui::GetID("kv_fps"), false);
    chrome_text(ImGui::GetWindowDrawList(), FontFamily::Proportional, 10.5f, min, t.text_muted,
                label);
    if (r.hovered) {
      // Passed through "%s" so that a percent sign in the text is not read as a format.
      ImGui::SetTooltip("%s", fps_tooltip(app.gpu_info, app.cpu_time_ms, app.ui_time_ms,
                                          app.frame_time_ms, app.viewport_time_ms)
                                  .c_str());
    }
    rects.fps = box(r);
  }
}

// Close, maximise / restore and minimise, right to left from `right`.
void window_buttons(WindowRunner& runner, bool maximised, float& right, TopBarRects& rects) {
  const DesignTokens& t = design_tokens();
  ImDrawList* list = ImGui::GetWindowDrawList();
  struct Button {
    const char* id;
    const char* glyph;
    float glyph_size;
  };
  // Listed from the right edge inwards. The index also picks the hover colour, the command and the
  // rect below, so a new order here needs the same change there.
  const Button buttons[] = {{"kv_window_close", "\uE4F6", 13.0f},
                            {"kv_window_maximise", maximised ? "\uE1CE" : "\uE45E", 12.5f},
                            {"kv_window_minimise", "\uE32A", 12.5f}};
  for (int i = 0; i < 3; ++i) {
    // Spans the full height of the bar, so the buttons reach the window's top edge. On a display
    // 1280 wide close takes 1242 to 1280, maximise 1204 to 1242 and minimise 1166 to 1204, which
    // leaves `right` at 1166.
    const ImVec2 min{right - kWindowButtonWidth, 0.0f};
    const ImVec2 max{right, kTopBarHeight};
    const Response r = interact_rect(min, max, Sense::Click, ImGui::GetID(buttons[i].id), false);
    const bool close = i == 0;
    if (r.hovered) {
      list->AddRectFilled(
          min, max,
          to_imgui(close ? t.windows_close_button_hover_color : t.button_ghost.fill_hovered));
    }
    const Color32 glyph = r.hovered ? (close ? rgb(255, 255, 255) : t.text_strong) : t.text_default;
    chrome_text_centred(list, FontFamily::Icon, buttons[i].glyph_size,
                        {(min.x + max.x) * 0.5f, kMiddle}, glyph, buttons[i].glyph);
    if (r.clicked) {
      if (i == 0) runner.close();
      if (i == 1) runner.maximise(!maximised);
      if (i == 2) runner.minimise();
    }
    (i == 0 ? rects.close : i == 1 ? rects.maximise : rects.minimise) = box(r);
    right = min.x;
  }
}

void top_bar_right_group(App& app, WindowRunner& runner, bool maximised, TopBarRects& rects) {
  const DesignTokens& t = design_tokens();
  float right = ImGui::GetIO().DisplaySize.x;
  // Without its own frame the bar draws no window buttons, and their rects stay empty. At 1280
  // wide the frameless case goes from 1166 to a separator at 1162 and leaves 1159; the other
  // simply starts 9 points in, at 1271.
  if (app.frameless) {
    window_buttons(runner, maximised, right, rects);
    right -= kRightGap;
    separator_right(right);
  } else {
    right -= 6.0f + kRightGap;
  }
  const float button_top = kMiddle - kToolbarButtonSize * 0.5f;
  // Moves the cursor first and returns the new left edge, so it has to be called exactly once per
  // button: from 1271 it gives 1247.
  auto next = [&right] {
    right -= kToolbarButtonSize;
    return right;
  };

  const Response help =
      toolbar_button_at({next(), button_top}, "\uE3E8", true, "使用帮助与功能指南 (F1)");
  if (help.clicked) app.help_open = !app.help_open;
  rects.help = box(help);
  right -= kRightGap;

  // Read once, so that the glyph, the tooltip and the effect of the click agree within the frame.
  const bool light = shown_theme() == Theme::Light;
  const Response theme = toolbar_button_at({next(), button_top}, light ? "\uE330" : "\uE472", true,
                                           theme_toggle_tooltip(light));
  // An explicit preference, never the system-following one.
  if (theme.clicked) set_theme_preference(light ? ThemePreference::Dark : ThemePreference::Light);
  rects.theme = box(theme);
  right -= kRightGap;
  separator_right(right);

  const Response right_toggle = panel_toggle_button({next(), button_top}, PaneSide::Right,
                                                    app.show_right_panel, "切换右侧属性检查器");
  if (right_toggle.clicked) {
    // The flag has to change before the save, which takes the value to write from the App.
    app.show_right_panel = !app.show_right_panel;
    save_changed_ui_pref(app, UiPref::ShowRight);
  }
  rects.right_toggle = box(right_toggle);
  right -= kRightGap;
  const Response left_toggle = panel_toggle_button({next(), button_top}, PaneSide::Left,
                                                   app.show_left_panel, "切换左侧图层大纲");
  if (left_toggle.clicked) {
    app.show_left_panel = !app.show_left_panel;
    save_changed_ui_pref(app, UiPref::ShowLeft);
  }
  rects.left_toggle = box(left_toggle);
  right -= kRightGap;
  separator_right(right);

  // With no board the document and star rects stay empty.
  if (!app.board) return;
  const Board& board = *app.board;
  const std::string label = document_label(document_name(app.project_path, board.source_path),
                                           board.top_pads.size(), board.bottom_pads.size());
  const double load_ms = std::chrono::duration<double, std::milli>(board.load_time).count();
  const std::string tooltip = document_tooltip(board.source_path, load_ms, app.dirty);
  const ImVec2 size = chrome_text_size(FontFamily::Proportional, 12.0f, label);
  // Right-aligned: the left edge follows from the measured width, so a longer label grows towards
  // the middle of the bar.
  const ImVec2 min{right - size.x, std::round(kMiddle - size.y * 0.5f)};
  const Response doc = interact_rect(min, {right, min.y + size.y}, Sense::Hover,
                                     ImGui::GetID("kv_document_label"), false);
  ImDrawList* list = ImGui::GetWindowDrawList();
  chrome_text(list, FontFamily::Proportional, 12.0f, min, t.text_muted, label);
  if (doc.hovered) ImGui::SetTooltip("%s", tooltip.c_str());
  rects.document = box(doc);
  right = min.x - kRightGap;
  if (!app.dirty) return;
  // An 8-point box left of the label and as tall as it: with `right` at 900 it spans 892 to 900
  // and the star is centred on 896. It shares the label's tooltip.
  const ImVec2 star_min{right - 8.0f, min.y};
  const Response star = interact_rect(star_min, {right, min.y + size.y}, Sense::Hover,
                                      ImGui::GetID("kv_document_star"), false);
  chrome_text_centred(list, FontFamily::Proportional, 13.0f,
                      {star_min.x + 4.0f, (star.min.y + star.max.y) * 0.5f}, t.warn_fg_color, "*");
  if (star.hovered) ImGui::SetTooltip("%s", tooltip.c_str());
  rects.star = box(star);
}

}  // namespace

float view_mode_button_width(float icon_width, float label_width) {
  // 18 is the 9-point padding on both sides and 5 the gap between icon and label. An icon 12.4
  // wide with a label 40 wide gives ceil(75.4) = 76; one 8 wide counts as 11 and gives 74.
  return std::ceil(std::max(icon_width, 11.0f) + 18.0f + 5.0f + label_width);
}

Response view_mode_button(ImVec2 pos, bool selected, std::string_view icon,
                          std::string_view label) {
  const DesignTokens& t = design_tokens();
  const Color32 colour = selected ? t.selection_stroke_color : t.text_default;
  const ImVec2 icon_size = chrome_text_size(FontFamily::Icon, 12.0f, icon);
  const ImVec2 label_size = chrome_text_size(FontFamily::Proportional, 12.0f, label);
  // The same minimum as in view_mode_button_width; if the two differed, the label would no longer
  // sit evenly in the button.
  const float icon_box = std::max(icon_size.x, 11.0f);
  const float width = view_mode_button_width(icon_size.x, label_size.x);
  const ImVec2 max{pos.x + width, pos.y + ImGui::GetFrameHeight()};
  // The label is part of the id, so segments need different labels to stay separate widgets.
  const Response r = interact_rect(pos, max, Sense::Click, widget_id("kv_view_mode", label), true);
  // Pressed wins over hovered and hovered over selected; the selected segment takes its own
  // colours in all three cases.
  Color32 bg = kTransparent;
  if (r.pressed) {
    bg = selected ? t.button_blue.fill_pressed : t.list_item_active_bg;
  } else if (r.hovered) {
    bg = selected ? t.button_blue.fill_hovered : t.list_item_hovered_bg;
  } else if (selected) {
    bg = t.selection_bg_fill;
  }
  ImDrawList* list = ImGui::GetWindowDrawList();
  fill(list, r, bg, 4.0f);
  const float cy = (pos.y + max.y) * 0.5f;
  chrome_text_centred(list, FontFamily::Icon, 12.0f, {pos.x + 9.0f + icon_box * 0.5f, cy}, colour,
                      icon);
  chrome_text(list, FontFamily::Proportional, 12.0f,
              {pos.x + 9.0f + icon_box + 5.0f, cy - label_size.y * 0.5f}, colour, label);
  return r;
}

Color32 panel_toggle_symbol_colour(bool hovered, bool active) {
  const DesignTokens& t = design_tokens();
  if (hovered || active) return t.text_strong;
  return fade(t.text_default, 0.82f);
}

Color32 panel_toggle_faint_colour(Color32 symbol) { return fade(symbol, 0.32f); }

Response panel_toggle_button(ImVec2 pos, PaneSide side, bool active, std::string_view tooltip) {
  const DesignTokens& t = design_tokens();
  const ImVec2 max{pos.x + kToolbarButtonSize, pos.y + kToolbarButtonSize};
  // The side goes into the id, which keeps the two toggles apart.
  const Response r =
      interact_rect(pos, max, Sense::Click,
                    widget_id("kv_pane_toggle", side == PaneSide::Left ? "left" : "right"), false);
  ImDrawList* list = ImGui::GetWindowDrawList();
  if (r.pressed) {
    fill(list, r, t.button_ghost.fill_pressed, 4.0f);
  } else if (r.hovered) {
    fill(list, r, t.button_ghost.fill_hovered, 4.0f);
  }
  const Color32 symbol = panel_toggle_symbol_colour(r.hovered, active);
  const Color32 faint = panel_toggle_faint_colour(symbol);
  // The centre is rounded so that the symbol's edges keep fixed fractions. At pos (100, 6) it is
  // (112, 18), the outline runs from 105 to 119 and from 12.5 to 23.5, and the left pane's divider
  // lies at 109.5.
  const float cx = std::round((pos.x + max.x) * 0.5f);
  const float cy = std::round((pos.y + max.y) * 0.5f);
  const float left = cx - 7.0f, right = cx + 7.0f, top = cy - 5.5f, bottom = cy + 5.5f;
  if (side == PaneSide::Left) {
    // The faint fill between outline and divider appears only while the pane is shown.
    if (active) {
      list->AddRectFilled({left + 0.5f, top + 0.5f}, {left + 4.5f, bottom - 0.5f}, to_imgui(faint),
                          2.0f, ImDrawFlags_RoundCornersLeft);
    }
    list->AddLine({left + 4.5f, top + 0.5f}, {left + 4.5f, bottom - 0.5f}, to_imgui(symbol), 1.1f);
  } else {
    if (active) {
      list->AddRectFilled({right - 4.5f, top + 0.5f}, {right - 0.5f, bottom - 0.5f},
                          to_imgui(faint), 2.0f, ImDrawFlags_RoundCornersRight);
    }
    list->AddLine({right - 4.5f, top + 0.5f}, {right - 4.5f, bottom - 0.5f}, to_imgui(symbol),
                  1.1f);
  }
  // The outline comes last so that it covers the edge of the fill and the ends of the divider.
  list->AddRect({left, top}, {right, bottom}, to_imgui(symbol), 2.0f, 0, 1.15f);
  if (r.hovered) hover_tooltip(tooltip);
  return r;
}

ImGuiID draw_top_bar(App& app, const FrameHooks& hooks, WindowRunner& runner, bool maximised,
                     bool resize_pressed, TopBarRects* rects_out) {
  const DesignTokens& t = design_tokens();
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  ImGui::SetNextWindowPos({0.0f, 0.0f});
  ImGui::SetNextWindowSize({display.x, kTopBarHeight});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0.0f, 0.0f});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, to_imgui(t.top_bar_color));
  ImGui::Begin("kv_top_bar", nullptr, kBarFlags);
  // Begin has already taken the colour and the three variables. Popping them here keeps the zero
  // padding and the bar's colour out of the menu and tooltips opened inside.
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(3);

  // The drag area first: every later control takes the pointer over it.
  ImGui::SetCursorScreenPos({0.0f, 0.0f});
  ImGui::InvisibleButton("kv_top_bar_drag", {display.x, kTopBarHeight});
  ImGui::SetItemAllowOverlap();
  // Id and active state belong to the last submitted item, so they are read before any control
  // replaces it.
  const ImGuiID drag_id = ImGui::GetItemID();
  const bool drag_active = ImGui::IsItemActive();

  TopBarRects rects;
  top_bar_main_group(app, hooks, runner, rects);
  top_bar_right_group(app, runner, maximised, rects);
  ImGui::GetWindowDrawList()->AddLine(
      {0.0f, kTopBarHeight - 0.5f}, {display.x, kTopBarHeight - 0.5f},
      to_imgui(t.divider_stroke.color), std::max(t.divider_stroke.width, 1.0f));

  // Only the empty stretches move and maximise: a hovered control holds the hover id.
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  // The window test also rules out a popup lying over the bar.
  const bool empty_hovered = g.HoveredId == drag_id && g.HoveredWindow == ImGui::GetCurrentWindow();
  if (app.frameless) {
    // The flag means that this press is already spent. While the drag area is held, the first
    // movement past ImGui's drag threshold sets it and calls begin_move once; a press that resizes
    // sets it at once, so the dragging branch stays shut until release. Letting go clears it for
    // the next press.
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID moving_key = ImGui::GetID("kv_top_bar_moving");
    if (!drag_active) {
      storage->SetBool(moving_key, false);
    } else if (resize_pressed) {
      storage->SetBool(moving_key, true);  // this press resizes: it does not also move
    } else if (!storage->GetBool(moving_key) && ImGui::IsMouseDragging(0)) {
      storage->SetBool(moving_key, true);
      runner.begin_move();
    }
    if (empty_hovered && ImGui::IsMouseDoubleClicked(0)) runner.maximise(!maximised);
  }
  ImGui::End();
  if (rects_out != nullptr) *rects_out = rects;
  return drag_id;
}

}  // namespace kv::ui
