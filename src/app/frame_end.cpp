/*
 * Ends a frame by running the update pump first and reading the clock after it, so the pump's own
 * time counts in both averages.
 */
#include "app/frame_end.h"

#include "app/app.h"

namespace kv {

namespace {

// With an average of 10 ms, a 20 ms frame gives 0.2 * 20 + 0.8 * 10 = 12 ms.
float moved_average(float average, double from, double now) {
  const auto ms = static_cast<float>((now - from) * 1000.0);
  return 0.2f * ms + 0.8f * average;
}

}  // namespace

void update_frame_averages(App& app, const FrameMarks& marks, double now) {
  app.viewport_time_ms = moved_average(app.viewport_time_ms, marks.viewport_start, now);
  app.ui_time_ms = moved_average(app.ui_time_ms, marks.frame_start, now);
}

void end_frame(App& app, const FrameMarks& marks, const UpdatePump& poll_updater) {
  if (poll_updater) poll_updater(app);
  update_frame_averages(app, marks, app_now(app));
}

}  // namespace kv
