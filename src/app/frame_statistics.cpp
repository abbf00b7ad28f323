#include "app/frame_statistics.h"

#include "app/app.h"
#include "store/ui_prefs.h"

namespace kv {

namespace {

constexpr float kNewSampleWeight = 0.2f;

float moved(float average, float sample) {
  return sample * kNewSampleWeight + average * (1.0f - kNewSampleWeight);
}

}  // namespace

void update_frame_statistics(App& app, double now, std::optional<float> cpu_seconds) {
  if (cpu_seconds) app.cpu_time_ms = moved(app.cpu_time_ms, *cpu_seconds * 1000.0f);
  double interval = now - app.last_frame_instant;
  if (!(interval >= 0.0)) interval = 0.0;  // also NaN
  app.last_frame_instant = now;
  const auto interval_ms = static_cast<float>(interval * 1000.0);
  if (interval_ms < 1000.0f) app.frame_time_ms = moved(app.frame_time_ms, interval_ms);
}

bool track_maximised_state(App& app, std::optional<bool> maximised) {
  if (app.maximize_settle_frames < 3) {
    ++app.maximize_settle_frames;
    return false;
  }
  if (!maximised || *maximised == app.window_maximized) return false;
  app.window_maximized = *maximised;
  // Only this preference changes in the file: the panel switches another window of the
  // program saved meanwhile stay as they are.
  UiPrefs prefs;
  prefs.show_left = app.show_left_panel;
  prefs.show_right = app.show_right_panel;
  prefs.show_rulers = app.show_rulers;
  prefs.show_fps = app.show_fps;
  (void)set_ui_pref(prefs, UiPref::WindowMaximized, app.window_maximized);
  return true;
}

}  // namespace kv
