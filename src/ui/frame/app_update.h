#pragma once
// The main window's frame: `app_update` runs once per frame between ImGui's NewFrame and
// Render, on the GUI thread, with the App, in this order: frame statistics, maximised state,
// update-dialog lock, close request, resize edges, job poll, keyboard shortcuts, file hover
// and drop (app/frame_steps.h); the top bar; the left and right panels; the scene sync; the
// central area; the unsaved-changes prompt; the frame-time averages. The panels are the plain
// stand-ins of plain_panes.h until the real ones exist.
#include <filesystem>
#include <vector>

#include "app/app.h"
#include "app/frame_hooks.h"
#include "app/frame_steps.h"
#include "app/window_runner.h"

namespace kv::ui {

// What the window hands to one frame besides ImGui's own input.
struct FrameHost {
  WindowRunner* runner = nullptr;     // required
  const FrameHooks* hooks = nullptr;  // required
  WindowFacts facts;                  // `pointer_held` is read from ImGui here
  std::vector<std::filesystem::path> dropped;
  bool files_hovering = false;
};

struct FrameOutcome {
  CloseOutcome close = CloseOutcome::None;
};

FrameOutcome app_update(App& app, FrameHost& host);

}  // namespace kv::ui
