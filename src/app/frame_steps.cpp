/*
 * Runs a frame's early steps in a fixed order and carries a press in a resize zone over to the end
 * of the frame, when it is known whether a widget took it.
 */
#include "app/frame_steps.h"

#include "app/app.h"
#include "app/file_drop.h"
#include "app/frame_hooks.h"
#include "app/frame_statistics.h"
#include "app/poll_jobs.h"
#include "app/resize_zones.h"
#include "app/shortcuts.h"

namespace kv {

FrameStart begin_frame(App& app, const FrameInput& input, const WindowFacts& facts,
                       const FrameHooks& hooks, WindowRunner& runner) {
  FrameStart start;
  start.frame_start = app_now(app);
  update_frame_statistics(app, start.frame_start, facts.cpu_seconds);
  track_maximised_state(app, facts.maximised);
  // Read once so that shortcuts, drop and hover see the same lock this frame; an empty hook means
  // unlocked.
  start.locked = hooks.update_dialog_locked && hooks.update_dialog_locked(app);
  start.close = handle_close_request(app, facts.close_requested, runner);
  start.resize_press =
      resize_edges(input, facts.pointer_held, facts.maximised.value_or(false), runner);
  // Polled before the shortcuts and drops, so these act on the state after this frame's job
  // results.
  poll_jobs(app);
  apply_shortcuts(app, input, start.locked, hooks, &runner);
  update_file_drop(app, input.files_hovering, input.modifiers.shift || facts.shift_down,
                   input.dropped_paths, start.locked, hooks, &runner);
  note_drag_items(app, input, start.locked);
  return start;
}

void finish_resize_press(const FrameStart& start, bool widget_took_press, WindowRunner& runner) {
  if (start.resize_press && !widget_took_press) runner.begin_resize(*start.resize_press);
}

}  // namespace kv
