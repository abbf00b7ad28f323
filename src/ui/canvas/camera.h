#pragma once
// The 2-D canvas camera as plain functions over CanvasView (app/canvas_view.h): the mapping
// between screen points (y down) and board millimetres (y up) for the four quarter turns with
// and without the mirror, the fit, the smooth wheel zoom that keeps the board point under the
// pointer, the pan, the zoom box and zoom click, and the navigation marker. All values are
// 32-bit floats; times are clock seconds. Nothing here draws or reads the GUI: the canvas
// frame (viewport_ui.h) feeds it the pointer, the wheel and the clock. Bad values never
// fail: a non-finite zoom or centre is repaired, a non-finite fit box only drops the request.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "app/canvas_view.h"

namespace kv::ui {

using Vec2 = std::array<float, 2>;

// A screen rectangle in points.
struct ScreenRect {
  float min_x = 0.0f;
  float min_y = 0.0f;
  float max_x = 0.0f;
  float max_y = 0.0f;
  float width() const { return max_x - min_x; }
  float height() const { return max_y - min_y; }
  Vec2 centre() const { return {(min_x + max_x) * 0.5f, (min_y + max_y) * 0.5f}; }
  bool contains(Vec2 p) const {
    return p[0] >= min_x && p[0] < max_x && p[1] >= min_y && p[1] < max_y;
  }
  friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// What a mapping needs of the camera and the frame: the view rectangle, the orientation, the
// centre and the zoom.
struct ViewTransform {
  ScreenRect rect;
  std::uint8_t quarter_turns = 0;
  bool mirror_x = false;
  Vec2 centre{};
  float zoom = 1.0f;
};
ViewTransform view_transform(const CanvasView& view, const ScreenRect& rect);

// A screen offset (points, y down) as a board offset (mm, y up), turned and mirrored.
Vec2 screen_offset_to_board(Vec2 delta, std::uint8_t quarter_turns, bool mirror_x, float zoom);

// The board point under a screen point; without one, `fallback` unchanged.
Vec2 screen_to_board(std::optional<Vec2> screen, Vec2 fallback, const ViewTransform& view);
// The screen point of a board point with the given centre and zoom (the view's own are not
// used, so that a caller can map with a camera it is about to set).
Vec2 board_to_screen(const ViewTransform& view, Vec2 board, Vec2 centre, float zoom);
inline Vec2 board_to_screen(const ViewTransform& view, Vec2 board) {
  return board_to_screen(view, board, view.centre, view.zoom);
}

// The canvas rectangle rounded to 1/32 point, and the view rectangle inside it (less the
// 18-point ruler strips on the left and at the bottom when rulers are shown and the canvas
// exceeds 80 points both ways). None when the canvas is under 20 points either way.
struct CanvasRects {
  ScreenRect canvas;
  ScreenRect view;
  bool rulers = false;
};
std::optional<CanvasRects> canvas_rects(ScreenRect available, bool show_rulers);

// The pending fit (if any) onto the view rectangle; the request is consumed even when the box
// is not finite. Stops the animation.
void apply_pending_fit(CanvasView& view, const ScreenRect& rect);

// Repairs a non-finite or too small zoom (1.0) and a non-finite centre (0, 0), stopping the
// animation; otherwise stops an animation whose written values someone else changed.
void validate_camera(CanvasView& view);

// One frame's wheel scroll `scroll` (points, positive zooms in) at the pointer: aims the
// animation at 1.22^(s/50) of the zoom it aims at already (or of the zoom when idle); the
// first step of a new animation advances 8 ms. Returns whether it did anything (|s| > 0.01).
bool begin_wheel_zoom(CanvasView& view, float scroll, Vec2 pointer_screen, Vec2 pointer_board,
                      double now);

// Pans by a screen delta of the pointer (points); stops the animation. Returns whether it
// moved (squared length above 0.01).
bool pan_by(CanvasView& view, Vec2 screen_delta);

// One step of the smooth zoom at `now` when it runs; returns whether a step was taken (the
// caller then asks for a repaint while the animation still runs).
bool step_zoom_animation(CanvasView& view, const ScreenRect& rect, double now);

// The navigation marker after this frame's moves. Returns the repaint to ask for, in seconds
// from now (none when the marker is idle or just dropped).
std::optional<double> update_navigation(CanvasView& view, bool moved, double now);

// The zoom box from `start` to `end` (board mm) when it spans 8 points or more on screen.
// Returns whether the camera moved.
bool zoom_to_box(CanvasView& view, const ScreenRect& rect, Vec2 start, Vec2 end);
// The zoom tool's click: centre on the point, zoom × 2.
void zoom_click(CanvasView& view, Vec2 board);

// A copy of `text` with every ASCII space turned into U+2007 FIGURE SPACE.
std::string figure_spaces(std::string_view text);

}  // namespace kv::ui
