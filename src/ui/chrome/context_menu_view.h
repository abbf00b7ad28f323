#pragma once
// The context menus on screen: a menu body (app/context_menus.h) drawn as menu entries with
// their glyphs, muted headers and separators inside the ImGui popup its owner opened, at
// least the body's width wide. A click on an entry applies its action and closes the menu,
// so one opening yields at most one request. The canvas menu is hosted here too: the canvas
// opens it on a secondary click and attaches it every frame while a board is loaded; its
// choice is carried out right after it was drawn. GUI thread only.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/context_menus.h"

namespace kv {
struct App;
struct FrameHooks;
}  // namespace kv

namespace kv::ui {

inline constexpr const char* kCanvasMenuId = "kv_canvas_menu";

// Draws the rows into the current popup; the action of the entry clicked, if any.
std::optional<std::uint8_t> draw_menu_body(const MenuBody& body);

// Where the last body drawn put its entries (label and screen rectangle), for tests and
// guided tours that point at an entry.
struct MenuEntryPlace {
  std::string label;
  ImRect rect;
};
const std::vector<MenuEntryPlace>& last_menu_entry_places();

// The four bodies, each drawn into the popup its owner opened.
void canvas_menu(const CanvasMenuInput& input, CanvasMenuChoice& choice);
void layer_row_menu(const LayerRowMenuInput& input, OutlinerRequests& requests);
void aperture_row_menu(const ApertureRowMenuInput& input, OutlinerRequests& requests,
                       bool& wireframe, std::optional<std::uint64_t>& scene_fingerprint);
void dfm_row_menu(const DfmIssue& issue, bool bottom, const std::vector<DfmIssue>& findings,
                  DfmRowMenuOutput& out);

// The canvas's secondary click that reached the selection step: the menu opens at the
// pointer with the App's selection as its input.
void open_canvas_menu(App& app);
// Every frame while a board is loaded: the open menu is drawn and its choice carried out.
// Returns the choice (empty when nothing was chosen).
CanvasMenuChoice canvas_context_menu(App& app, const FrameHooks& hooks);

}  // namespace kv::ui
