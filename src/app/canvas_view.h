#pragma once
// The 2-D camera kept in App: the board point at the centre of the view and the scale, with
// the state of a smooth wheel zoom in progress. Board millimetres, 32-bit floats; the zoom is
// points per mm within 0.1 ..= 4000. Plain data: the canvas moves it, and the panel requests
// that locate something set its centre and zoom directly (cancelling a smooth zoom first).
#include <array>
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
  ZoomAnim zoom_anim;
};

// Stops a smooth zoom in progress, so that a camera move made now is not overwritten.
inline void cancel_smooth_zoom(CanvasView& view) { view.zoom_anim.last_step.reset(); }

}  // namespace kv
