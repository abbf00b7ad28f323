#pragma once
// The first two steps of every frame: the frame-time averages the top bar shows, and the
// window's maximised state, which the preferences remember.
#include <optional>

namespace kv {

struct App;

// `cpu_time_ms` moves a fifth of the way to the CPU time the runner measured for the previous
// frame (when it did). The interval since `last_frame_instant` (clock seconds; a negative one
// counts as 0) moves `frame_time_ms` the same way unless it is a second or longer, so that a
// pause leaves the average alone; `last_frame_instant` becomes `now` in every case.
void update_frame_statistics(App& app, double now, std::optional<float> cpu_seconds);

// The first three frames only count `maximize_settle_frames` (a window manager may still be
// placing the window). From the fourth on, a known state that differs from
// `window_maximized` is taken and the preferences are saved at once (a failed save is
// ignored). Returns whether it saved.
bool track_maximised_state(App& app, std::optional<bool> maximised);

}  // namespace kv
