/*
 * Draws menus from row descriptions and applies the chosen action. Each menu function builds a
 * body from its input, passes it to draw_menu_body and hands a returned action to the matching
 * apply function. The canvas menu is also a popup: open_canvas_menu stores its input in the App,
 * and canvas_context_menu draws from that copy in the following frames.
 */
#include "ui/chrome/context_menu_view.h"

#include <imgui.h>
#include <imgui_internal.h>

#include "app/app.h"
#include "app/canvas_menu.h"
#include "app/frame_hooks.h"
#include "ui/theme/theme_state.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/text_helpers.h"

namespace kv::ui {

namespace {

// Hashed without the current window's id stack, so that opening and drawing from different windows
// reach the same popup.
ImGuiID canvas_menu_id() { return ImHashStr(kCanvasMenuId); }

// Shared by all menus and refilled by each draw_menu_body call, so it describes just the menu
// drawn last.
std::vector<MenuEntryPlace>& entry_places() {
  static std::vector<MenuEntryPlace> places;
  return places;
}

}  // namespace

const std::vector<MenuEntryPlace>& last_menu_entry_places() { return entry_places(); }

// Returns an action only in the frame in which its entry is clicked; otherwise the result is
// empty.
std::optional<std::uint8_t> draw_menu_body(const MenuBody& body) {
  const DesignTokens& t = design_tokens();
  std::vector<MenuEntryPlace>& places = entry_places();
  places.clear();
  std::optional<std::uint8_t> chosen;
  ImGui::Dummy({body.min_width, 0.0f});
  int index = 0;
  for (const MenuRow& row : body.rows) {
    // The row index keeps entries with equal labels apart for ImGui.
    ImGui::PushID(index++);
    switch (row.kind) {
      case MenuRowKind::Header: {
        const FontRef f = ui_font(FontFamily::Proportional, 12.0f);
        ImGui::PushFont(f.font);
        ImGui::PushStyleColor(ImGuiCol_Text, to_imgui(t.text_muted));
        ImGui::TextUnformatted(row.label.c_str());
        ImGui::PopStyleColor();
        ImGui::PopFont();
        break;
      }
      case MenuRowKind::Separator:
        ImGui::Separator();
        break;
      case MenuRowKind::Entry: {
        // The filled icon style is not part of our icon font: both states use its glyph.
        const std::string text = row.glyph.empty() ? row.label : icon_text(row.glyph, row.label);
        if (ImGui::MenuItem(text.c_str())) chosen = row.action;
        // The rectangle is that of the last item, so it must be read before anything else is
        // submitted.
        places.push_back({row.label, ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax())});
        if (!row.tooltip.empty()) hover_tooltip(row.tooltip);
        break;
      }
    }
    ImGui::PopID();
  }
  return chosen;
}

void canvas_menu(const CanvasMenuInput& input, CanvasMenuChoice& choice) {
  if (auto a = draw_menu_body(canvas_menu_body(input))) apply_canvas_menu_action(*a, input, choice);
}

void layer_row_menu(const LayerRowMenuInput& input, OutlinerRequests& requests) {
  if (auto a = draw_menu_body(layer_row_menu_body(input))) {
    apply_layer_row_action(*a, input, requests);
  }
}

// The body is built from the current wireframe value before the action receives it by reference.
void aperture_row_menu(const ApertureRowMenuInput& input, OutlinerRequests& requests,
                       bool& wireframe, std::optional<std::uint64_t>& scene_fingerprint) {
  if (auto a = draw_menu_body(aperture_row_menu_body(input, wireframe))) {
    apply_aperture_row_action(*a, input, requests, wireframe, scene_fingerprint);
  }
}

void dfm_row_menu(const DfmIssue& issue, bool bottom, const std::vector<DfmIssue>& findings,
                  DfmRowMenuOutput& out) {
  if (auto a = draw_menu_body(dfm_row_menu_body(issue))) {
    apply_dfm_row_action(*a, issue, bottom, findings, out);
  }
}

void open_canvas_menu(App& app) {
  // Taken once at opening, so the rows and the action keep referring to the same input while the
  // menu stays open.
  app.canvas_menu_input = canvas_menu_input(app);
  ImGui::OpenPopupEx(canvas_menu_id(), ImGuiPopupFlags_None);
}

CanvasMenuChoice canvas_context_menu(App& app, const FrameHooks& hooks) {
  CanvasMenuChoice choice;
  if (!app.board) return choice;
  if (!ImGui::BeginPopupEx(canvas_menu_id(), ImGuiWindowFlags_AlwaysAutoResize |
                                                 ImGuiWindowFlags_NoTitleBar |
                                                 ImGuiWindowFlags_NoSavedSettings)) {
    // EndPopup may only follow a BeginPopupEx that returned true.
    return choice;
  }
  canvas_menu(app.canvas_menu_input, choice);
  ImGui::EndPopup();
  // Runs after the popup is closed off, so the action's own ImGui calls do not land inside it; it
  // is called with an untouched choice too.
  run_canvas_menu_choice(app, choice, hooks);
  return choice;
}

}  // namespace kv::ui
