#include "ui/chrome/chrome_overlays.h"

#include "app/overlay_content.h"
#include "ui/chrome/drop_overlay.h"
#include "ui/chrome/loading_overlay.h"
#include "ui/chrome/toasts_view.h"
#include "ui/chrome/unsaved_prompt_view.h"
#include "ui/theme/theme_state.h"

namespace kv::ui {

void draw_chrome_overlays(App& app, const FrameInput& input) {
  (void)input;  // the drop card reads the items the frame noted in the App
  const DesignTokens& t = design_tokens();
  // The pill only while no loading card is up, so the two never show together.
  if (const auto loading = loading_overlay_content(app)) {
    loading_overlay_window(t, *loading);
  } else {
    jobs_overlay_window(t, background_job_lines(app));
  }
  show_file_drop_overlay(app);
}

void draw_chrome_prompt(App& app, bool escape_pressed, const FrameHooks& hooks,
                        WindowRunner* runner) {
  chrome_unsaved_prompt(app, escape_pressed, hooks, runner);
}

void draw_chrome_toasts(App& app) { show_app_toasts(app); }

}  // namespace kv::ui
