#pragma once
// The last two steps of every frame: the update pump and the frame-time averages.
#include <functional>

namespace kv {

struct App;

// Clock readings (seconds) taken by the frame: at its start, and just before the central view.
struct FrameMarks {
  double frame_start = 0.0;
  double viewport_start = 0.0;
};

// The window's update check: takes the version check's result when it has arrived and shows
// the blocking update dialog while an update is known. Empty until the update check exists.
using UpdatePump = std::function<void(App&)>;

// Runs the update pump, then updates the averages with the App's clock reading now.
void end_frame(App& app, const FrameMarks& marks, const UpdatePump& poll_updater);

// `viewport_time_ms` and `ui_time_ms` move a fifth of the way to this frame's durations in
// milliseconds (from the view's and the frame's start to `now`); a slow frame counts in full.
void update_frame_averages(App& app, const FrameMarks& marks, double now);

}  // namespace kv
