#pragma once
// The 2-D camera kept in App: the board point at the centre of the view, the scale, the view's
// quarter turns and mirror, the one-shot fit request with the box it fits, the state of a
// smooth wheel zoom in progress, the instant of the last navigation and the board point last
// under the pointer. Board millimetres (y up) and screen points (y down), 32-bit floats; the
// zoom is points per mm within 0.1 ..= 4000; instants are clock seconds. Plain data: the canvas
// (ui/canvas) moves it, and the panel requests that locate something set its centre and zoom
// directly (cancelling a smooth zoom first).
#include <array>
#include <cstdint>
#include <limits>
#include <optional>

namespace kv {

inline constexpr float kMinCanvasZoom = 0.1f;
inline constexpr float kMaxCanvasZoom = 4000.0f;

struct ZoomAnim {
  std::optional<double> last_step;  // clock seconds of the last step; absent: not running
  std::array<float, 2> anchor_board{};
  std::array<float, 2> anchor_screen{};
  std::array<float, 2> centre_written{};
  float target_zoom = 4.0f;
  float zoom_written = 4.0f;
};

struct CanvasView {
  std::array<float, 2> centre{};
  float zoom = 4.0f;
  std::uint8_t quarter_turns = 0;  // clockwise on screen; only the two low bits count
  bool mirror_x = false;           // mirrored left-right about the view centre
  bool fit_pending = true;         // fit to `fit_bbox` at the next canvas frame
  // min x, min y, max x, max y of what a fit shows (the 2-D scene's bounds, from scene sync);
  // empty (non-finite) until a scene was built.
  std::array<float, 4> fit_bbox{
      std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN(),
      std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN()};
  ZoomAnim zoom_anim;
  std::optional<double> last_navigation;                // clock seconds; absent when idle
  std::optional<std::array<float, 2>> hover_board_pos;  // never cleared once set
};

// Stops a smooth zoom in progress, so that a camera move made now is not overwritten.
inline void cancel_smooth_zoom(CanvasView& view) { view.zoom_anim.last_step.reset(); }

}  // namespace kv
