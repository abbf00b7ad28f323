#pragma once
// The main window's panels as plain ImGui windows, standing in until the window chrome,
// outliner, inspector and canvas are built: the top bar with its drag area and window
// buttons, the two side panels with their widths, the central area with its pane titles over
// the canvas's clear colour, the status line, and the unsaved-changes prompt as an ImGui
// modal. GUI thread only.
#include <imgui.h>

#include <string>
#include <vector>

#include "app/app.h"
#include "app/frame_hooks.h"
#include "app/window_runner.h"

namespace kv::ui {

inline constexpr const char* kWindowTitle = "Orvanta — 柯岚钢网智能开孔系统";

// The top bar across the window. Its whole rectangle drags the window (a double click
// maximises or restores it) except where a button lies; a press that started a resize in a
// corner or edge zone does not also move the window. Returns the drag area's id.
ImGuiID top_bar(App& app, WindowRunner& runner, bool maximised, bool resize_pressed);

// The central area's horizontal span after the side panels that are shown.
struct CentralSpan {
  float x0 = 0.0f;
  float x1 = 0.0f;
};
CentralSpan side_panels(App& app);

// The right stand-in's lines: layers, pads and openings per side, the board's size, and the
// loader's note on where the pads came from.
std::vector<std::string> board_summary_lines(const App& app);

// The central area: the start page's pane before a board is loaded (its button runs the
// folder dialog at once), else the panes of the view mode (2-D, 3-D, or both split), the
// status line at its foot.
void central_area(App& app, CentralSpan span, const FrameHooks& hooks, WindowRunner* runner);

// The status line at the foot of the 2-D pane: the background job running, then the status.
void canvas_status_line(const App& app, ImVec2 min, ImVec2 max);

// The canvas's clear colour in the theme on screen.
ImU32 canvas_clear_colour();

// The prompt while a command is parked: Escape drops the command; a button answers through
// the hooks.
void unsaved_prompt(App& app, bool escape_pressed, const FrameHooks& hooks, WindowRunner* runner);

}  // namespace kv::ui
