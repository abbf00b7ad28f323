#include "ui/chrome/main_window_panels.h"

#include "ui/chrome/about_window.h"
#include "ui/chrome/central_panes.h"
#include "ui/chrome/chrome_overlays.h"
#include "ui/chrome/top_bar.h"
#include "ui/frame/plain_panes.h"

namespace kv::ui {

FramePanels main_window_panels() {
  FramePanels p;
  p.top_bar = [](App& app, const FrameHooks& hooks, WindowRunner& runner, bool maximised,
                 bool resize_pressed) {
    return draw_top_bar(app, hooks, runner, maximised, resize_pressed);
  };
  p.side_panels = side_panels;
  p.central_area = central_panes;
  p.overlays = draw_chrome_overlays;
  p.windows = [](App& app, const FrameInput& input) {
    // The about window comes after the help window and before the prompt; the prompt takes
    // Escape first while it is up.
    const bool escape = key_pressed(input, Key::Escape) && !app.pending_command;
    show_about_window(app, escape);
  };
  p.unsaved_prompt = draw_chrome_prompt;
  p.toasts = draw_chrome_toasts;
  return p;
}

}  // namespace kv::ui
