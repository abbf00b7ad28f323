#pragma once
// The chrome's floating elements, in the places the frame gives them (ui/frame/app_update.h):
// the overlays over the central area (loading card, file-drop overlay, background-jobs pill),
// the unsaved-changes prompt after the in-app windows, and the toasts last, above every
// window and the prompt. GUI thread only; they read the App and answer through the hooks.
#include "app/app.h"
#include "app/frame_hooks.h"
#include "app/frame_input.h"
#include "app/window_runner.h"

namespace kv::ui {

// After the central panes: the loading card, the file-drop overlay and the jobs pill.
void draw_chrome_overlays(App& app, const FrameInput& input);

// After the in-app windows: the unsaved-changes prompt while a command is parked.
void draw_chrome_prompt(App& app, bool escape_pressed, const FrameHooks& hooks,
                        WindowRunner* runner);

// Last in the frame: the toasts.
void draw_chrome_toasts(App& app);

}  // namespace kv::ui
