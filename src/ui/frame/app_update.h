#pragma once
// The main window's frame: `app_update` runs once per frame between ImGui's NewFrame and
// Render, on the GUI thread, with the App, in this order: frame statistics, maximised state,
// update-dialog lock, close request, resize edges, job poll, keyboard shortcuts, file hover
// and drop (app/frame_steps.h); the top bar; the left and right panels with their requests;
// the scene sync; the central area; the overlays; the in-app windows; the unsaved-changes
// prompt; the toasts (above every window and the prompt); the update pump; the frame-time
// averages. Each panel is a slot of FramePanels, so that the window chrome, outliner,
// inspector and canvas take their places one by one: the main window's own set is
// main_window_panels() (ui/chrome), whose slots still hold plain stand-ins of plain_panes.h
// where a panel is not built yet.
#include <filesystem>
#include <functional>
#include <vector>

#include "app/app.h"
#include "app/frame_hooks.h"
#include "app/frame_steps.h"
#include "app/window_runner.h"
#include "ui/frame/plain_panes.h"

namespace kv::ui {

struct FramePanels {
  // The top bar: its drag area moves the window unless this press started a resize; returns
  // the drag area's id (a press it takes does not count as a widget's).
  std::function<ImGuiID(App&, const FrameHooks&, WindowRunner&, bool maximised,
                        bool resize_pressed)>
      top_bar;
  // The left outliner and the right inspector, each followed at once by its requests; returns
  // the span left for the central area.
  std::function<CentralSpan(App&)> side_panels;
  std::function<void(App&, CentralSpan, const FrameHooks&, WindowRunner*)> central_area;
  // The floating elements over the central area: the loading card, the file-drop overlay,
  // the background-jobs pill.
  std::function<void(App&, const FrameInput&)> overlays;
  // The in-app windows in their order, each followed at once by its answers.
  std::function<void(App&, const FrameInput&)> windows;
  std::function<void(App&, bool escape_pressed, const FrameHooks&, WindowRunner*)> unsaved_prompt;
  // The toasts, last, so that they stay readable over every window and the prompt.
  std::function<void(App&)> toasts;
};

// The plain stand-ins: top bar, side panels, central area and prompt; no overlays or windows.
FramePanels plain_panels();

// What the window hands to one frame besides ImGui's own input.
struct FrameHost {
  WindowRunner* runner = nullptr;       // required
  const FrameHooks* hooks = nullptr;    // required
  const FramePanels* panels = nullptr;  // none: plain_panels()
  WindowFacts facts;                    // `pointer_held` is read from ImGui here
  std::vector<std::filesystem::path> dropped;
  bool files_hovering = false;
};

struct FrameOutcome {
  CloseOutcome close = CloseOutcome::None;
};

FrameOutcome app_update(App& app, FrameHost& host);

}  // namespace kv::ui
