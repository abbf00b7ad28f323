#pragma once
// The steps of the frame that come before anything is drawn, in their order: frame
// statistics, maximised state, the update-dialog lock, the close request, the resize edges,
// the job poll, the keyboard shortcuts, and the file hover and drop. The window reads its
// input into a FrameInput and WindowFacts, calls `begin_frame`, draws the panels, and at the
// end calls `finish_resize_press`.
#include <optional>

#include "app/close_request.h"
#include "app/frame_input.h"
#include "app/window_runner.h"

namespace kv {

struct App;
struct FrameHooks;

// What the window knows of itself this frame.
struct WindowFacts {
  std::optional<bool> maximised;     // absent while the window system does not say
  bool close_requested = false;      // the user asked to close the window
  std::optional<float> cpu_seconds;  // the runner's CPU time of the previous frame
  bool pointer_held = false;         // a widget holds the pointer (press or drag under way)
  bool shift_down = false;           // Shift by the system's key state (during a drag)
};

// What the early steps hand to the rest of the frame.
struct FrameStart {
  double frame_start = 0.0;  // App clock
  bool locked = false;       // the forced-update dialog is up
  CloseOutcome close = CloseOutcome::None;
  std::optional<ResizeDirection> resize_press;  // the primary button went down in a zone
};

FrameStart begin_frame(App& app, const FrameInput& input, const WindowFacts& facts,
                       const FrameHooks& hooks, WindowRunner& runner);

// A press in a resize zone starts the resize unless a widget of this frame took the press
// (a slider reaching into the border strip). The top bar's drag area is no such widget.
void finish_resize_press(const FrameStart& start, bool widget_took_press, WindowRunner& runner);

}  // namespace kv
