#pragma once
// The canvas's context menu on the App: what the menu is handed when it opens (the selection
// of the acting side, its size group, the single raw object's D code, whether the board has
// drill holes) and what the frame does with the one choice it hands back, after the menu was
// drawn. Choices act on the selection of the acting side through the App's edit operations,
// so each is one undo step followed by a recompute.
#include "app/context_menus.h"

namespace kv {

struct App;
struct FrameHooks;

// The menu's input from the App at the moment it opens.
CanvasMenuInput canvas_menu_input(const App& app);

// Carries out a choice, testing its fields in the canvas's order. Confirm, duplicate and
// delete go through the hooks; the opening edits through `apply_edit_to_selection` (no
// toast); "在此处新增开孔…" opens the add-aperture dialog at `context_menu_pos`.
// "定位居中" locates a single opening, or centres the view on the middle of several.
// `extract_gerber` (making pads of raw objects) belongs to the canvas tools: nothing happens
// here.
void run_canvas_menu_choice(App& app, const CanvasMenuChoice& choice, const FrameHooks& hooks);

}  // namespace kv
