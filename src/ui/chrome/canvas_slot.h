#pragma once
// Where the central panes hand their bodies and title-strip tool bars to the views: the 2-D
// canvas and the 3-D depth view each draw into the body rectangle they are given, and their
// view tool bars into the right end of the pane's title strip (drawn right to left, ending at
// `strip_max.x`); `runner` (may be null) gets the canvas's cursor. Until the canvas is built, the
// bodies show the canvas's clear colour and the 2-D body the status line at its foot. GUI thread
// only.
#include <imgui.h>

#include "app/app.h"
#include "app/frame_hooks.h"
#include "app/window_runner.h"

namespace kv::ui {

void canvas_2d_body(App& app, const FrameHooks& hooks, WindowRunner* runner, ImVec2 min,
                    ImVec2 max);
void canvas_3d_body(App& app, const FrameHooks& hooks, WindowRunner* runner, ImVec2 min,
                    ImVec2 max);
void view_bar_2d(App& app, ImVec2 strip_min, ImVec2 strip_max);
void view_bar_3d(App& app, ImVec2 strip_min, ImVec2 strip_max);

}  // namespace kv::ui
