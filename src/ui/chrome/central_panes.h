#pragma once
// The central area: one or two pane cards (the 2-D canvas, the 3-D depth view, or both side
// by side), or, while no board is loaded, one pane with the start page. Every pane is a card
// with a 30-point title strip (icon, title, the view's tool bar at its right end) above its
// body. The layout is plain functions of the rectangles; drawing runs on the GUI thread and
// only the start page's button raises a request (the folder dialog, run after the pane).
#include <optional>
#include <vector>

#include <imgui.h>

#include "app/app.h"
#include "app/frame_hooks.h"
#include "app/window_runner.h"
#include "ui/frame/plain_panes.h"

namespace kv::ui {

enum class PaneKind { View2d, View3d, StartPage };

struct PaneBox {
  PaneKind kind = PaneKind::StartPage;
  ImVec2 min;
  ImVec2 max;
};

// The panes over the available rectangle: the start page without a board, whatever the view
// mode; else the 2-D pane (mode 0), the 3-D pane (1), or both split 6 points apart (2).
std::vector<PaneBox> central_pane_layout(bool board_loaded, std::uint8_t view_mode, ImVec2 min,
                                         ImVec2 max);

// A pane's body below its strip and line, from top + 31; none when the pane is 4 points wide
// or less, or the body 4 points high or less.
std::optional<PaneBox> pane_body(const PaneBox& pane);

// The start page's card: 380 x 184 centred on the body's centre rounded to whole points.
PaneBox start_card_rect(ImVec2 body_min, ImVec2 body_max);

// Draws one pane card with its body; true when the start page's button was clicked.
bool pane_card(App& app, const FrameHooks& hooks, WindowRunner* runner, const PaneBox& pane);

// The start page's card content; true when its button was clicked.
bool start_page(const App& app, ImVec2 body_min, ImVec2 body_max);

// The central area in the span the side panels leave.
void central_panes(App& app, CentralSpan span, const FrameHooks& hooks, WindowRunner* runner);

}  // namespace kv::ui
