#include "ui/chrome/chrome_overlays.h"

#include "ui/frame/plain_panes.h"

namespace kv::ui {

void draw_chrome_overlays(App& app, const FrameInput& input) {
  (void)app;
  (void)input;
}

void draw_chrome_prompt(App& app, bool escape_pressed, const FrameHooks& hooks,
                        WindowRunner* runner) {
  unsaved_prompt(app, escape_pressed, hooks, runner);
}

void draw_chrome_toasts(App& app) { (void)app; }

}  // namespace kv::ui
