#pragma once
// The top bar: the 36-point strip across the main window. Left, from the left edge: the
// brand button (icon and product name; its drop-down is the File menu), the view-mode switch
// (2-D, 3-D, split), undo and redo, and the frame-rate read-out while it is switched on.
// Right, from the right edge: the window buttons (while the window draws its own frame),
// help, the theme toggle, the two side-pane toggles and the document label with the board's
// pad counts. The bar's empty stretches move the window and a double click on them maximises
// or restores it; every control lies above that drag area and takes the pointer first.
//
// GUI thread only. It keeps no state of its own between frames except the drop-down's open
// state in ImGui's memory; it writes App flags, calls undo and redo through the hooks, sends
// window commands to the runner and writes the UI preferences when a pane toggle changes.
#include <optional>
#include <string_view>

#include <imgui.h>

#include "app/app.h"
#include "app/frame_hooks.h"
#include "app/window_runner.h"
#include "ui/chrome/file_menu.h"
#include "ui/theme/color.h"
#include "ui/widgets/response.h"

namespace kv::ui {

inline constexpr const char* kProductName = "Orvanta";
inline constexpr const char* kBrandMenuId = "kv_app_brand_menu";
inline constexpr float kWindowButtonWidth = 38.0f;

struct ScreenBox {
  ImVec2 min;
  ImVec2 max;
};

// Where the bar placed its controls in this frame (screen points), for tests and for the
// pieces that anchor to them.
struct TopBarRects {
  ScreenBox brand;
  ScreenBox view_modes[3];
  ScreenBox undo;
  ScreenBox redo;
  std::optional<ScreenBox> fps;
  std::optional<ScreenBox> close;  // the window buttons, while the window draws its frame
  std::optional<ScreenBox> maximise;
  std::optional<ScreenBox> minimise;
  ScreenBox help;
  ScreenBox theme;
  ScreenBox right_toggle;
  ScreenBox left_toggle;
  std::optional<ScreenBox> document;  // while a board is loaded
  std::optional<ScreenBox> star;      // while it has unsaved changes
  MenuEntryBoxes menu_entries;        // of the open File menu and its submenu
};

// The whole bar: returns the drag area's id (a press it takes is not a widget's). A press
// that began a resize in a corner does not also move the window.
ImGuiID draw_top_bar(App& app, const FrameHooks& hooks, WindowRunner& runner, bool maximised,
                     bool resize_pressed, TopBarRects* rects = nullptr);

// One segment of the view-mode switch: its width is ceil(max(icon, 11) + 18 + 5 + label).
float view_mode_button_width(float icon_width, float label_width);
Response view_mode_button(ImVec2 pos, bool selected, std::string_view icon, std::string_view label);

enum class PaneSide { Left, Right };
// The 24 x 24 toggle with its drawn window-and-pane symbol.
Response panel_toggle_button(ImVec2 pos, PaneSide side, bool active, std::string_view tooltip);

// The symbol's colours: `text_strong` while hovered or active, else `text_default` scaled by
// 0.82; the pane's faint fill is the symbol colour scaled by 0.32 (premultiplied, rounded).
Color32 panel_toggle_symbol_colour(bool hovered, bool active);
Color32 panel_toggle_faint_colour(Color32 symbol);

}  // namespace kv::ui
