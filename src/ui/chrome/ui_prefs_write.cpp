/*
 * Copies the App's preference flags into a record and passes it to set_ui_pref together with the
 * one that changed. The App has to hold the new value before save_changed_ui_pref is called,
 * because the value is read from there and not passed in.
 */
#include "ui/chrome/ui_prefs_write.h"

#include "app/app.h"

namespace kv::ui {

UiPrefs app_ui_prefs(const App& app) {
  UiPrefs p;
  p.show_left = app.show_left_panel;
  p.show_right = app.show_right_panel;
  p.show_rulers = app.show_rulers;
  p.show_fps = app.show_fps;
  p.window_maximized = app.window_maximized;
  return p;
}

void save_changed_ui_pref(const App& app, UiPref which) {
  UiPrefs prefs = app_ui_prefs(app);
  bool on = false;
  switch (which) {
    case UiPref::ShowLeft:
      on = prefs.show_left;
      break;
    case UiPref::ShowRight:
      on = prefs.show_right;
      break;
    case UiPref::ShowRulers:
      on = prefs.show_rulers;
      break;
    case UiPref::ShowFps:
      on = prefs.show_fps;
      break;
    case UiPref::WindowMaximized:
      on = prefs.window_maximized;
      break;
  }
  (void)set_ui_pref(prefs, which, on);
}

}  // namespace kv::ui
