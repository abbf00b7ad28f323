/*
 * Moves the canvas camera and converts between screen points and board millimetres. turn_to_board
 * and board_to_screen are inverses, so a change to one needs the matching change in the other.
 * Wheel zoom is split in two: begin_wheel_zoom sets the target and anchor, and step_zoom_animation
 * approaches them frame by frame, with `last_step` set while an animation runs. The fit, pan, zoom
 * box and zoom click cancel that animation so that a later step does not overwrite their view.
 */
#include "ui/canvas/camera.h"

#include <algorithm>
#include <cmath>

namespace kv::ui {

namespace {

constexpr double kWheelLead = 0.008;  // seconds the first step of a new animation advances

float clamp_zoom(float z) { return std::clamp(z, kMinCanvasZoom, kMaxCanvasZoom); }

// Dividing by a power of two is exact for such values: 10.02 becomes 321 / 32 = 10.03125.
float round32(float v) { return std::round(v * 32.0f) / 32.0f; }

bool finite2(Vec2 v) { return std::isfinite(v[0]) && std::isfinite(v[1]); }

// A y-up offset in mm from the view centre, turned counter-clockwise by the quarter turns and
// mirrored: the board offset from the camera centre.
Vec2 turn_to_board(float u, float v, std::uint8_t quarter_turns, bool mirror_x) {
  Vec2 r{u, v};
  // The mask wraps the count, so 5 turns act as 1. One turn takes (0, 1) to (-1, 0), and the
  // mirror below then makes it (1, 0).
  switch (quarter_turns & 3u) {
    case 1:
      r = {-v, u};
      break;
    case 2:
      r = {-u, -v};
      break;
    case 3:
      r = {v, -u};
      break;
    default:
      break;
  }
  if (mirror_x) r[0] = -r[0];
  return r;
}

}  // namespace

ViewTransform view_transform(const CanvasView& view, const ScreenRect& rect) {
  return {rect, view.quarter_turns, view.mirror_x, view.centre, view.zoom};
}

Vec2 screen_offset_to_board(Vec2 delta, std::uint8_t quarter_turns, bool mirror_x, float zoom) {
  // Zoom is points per millimetre and the sign of y flips: (20, 10) at zoom 2 without turns gives
  // (10, -5).
  return turn_to_board(delta[0] / zoom, -delta[1] / zoom, quarter_turns, mirror_x);
}

Vec2 screen_to_board(std::optional<Vec2> screen, Vec2 fallback, const ViewTransform& view) {
  if (!screen) return fallback;
  const Vec2 rc = view.rect.centre();
  const Vec2 d = screen_offset_to_board({(*screen)[0] - rc[0], (*screen)[1] - rc[1]},
                                        view.quarter_turns, view.mirror_x, view.zoom);
  return {view.centre[0] + d[0], view.centre[1] + d[1]};
}

Vec2 board_to_screen(const ViewTransform& view, Vec2 board, Vec2 centre, float zoom) {
  float x = board[0] - centre[0];
  const float y = board[1] - centre[1];
  // The inverse has to undo the mirror first and then turn the other way, since turn_to_board
  // turns first and mirrors last.
  if (view.mirror_x) x = -x;
  Vec2 ab{x, y};
  switch (view.quarter_turns & 3u) {
    case 1:
      ab = {y, -x};
      break;
    case 2:
      ab = {-x, -y};
      break;
    case 3:
      ab = {-y, x};
      break;
    default:
      break;
  }
  const Vec2 rc = view.rect.centre();
  return {rc[0] + ab[0] * zoom, rc[1] - ab[1] * zoom};
}

std::optional<CanvasRects> canvas_rects(ScreenRect available, bool show_rulers) {
  CanvasRects r;
  r.canvas = {round32(available.min_x), round32(available.min_y), round32(available.max_x),
              round32(available.max_y)};
  // NaN fails both comparisons: an unusable rectangle is skipped too.
  if (!(r.canvas.width() >= 20.0f) || !(r.canvas.height() >= 20.0f)) return std::nullopt;
  r.view = r.canvas;
  if (show_rulers && r.canvas.width() > 80.0f && r.canvas.height() > 80.0f) {
    r.rulers = true;
    // Screen y grows downwards, so the bottom strip comes off max_y: a canvas from 0 to 100 both
    // ways leaves x 18 to 100 and y 0 to 82.
    r.view.min_x += 18.0f;
    r.view.max_y -= 18.0f;
  }
  return r;
}

void apply_pending_fit(CanvasView& view, const ScreenRect& rect) {
  if (!view.fit_pending) return;
  const auto& b = view.fit_bbox;
  if (std::all_of(b.begin(), b.end(), [](float v) { return std::isfinite(v); })) {
    view.centre = {(b[0] + b[2]) * 0.5f, (b[1] + b[3]) * 0.5f};
    // The 1 mm minimum keeps a box that is a point or a line from causing a division by zero.
    float w = std::max(b[2] - b[0], 1.0f);
    float h = std::max(b[3] - b[1], 1.0f);
    // After an odd number of quarter turns the board's width runs along the screen's height.
    if (view.quarter_turns & 1u) std::swap(w, h);
    // The smaller ratio makes both sides fit, with 8% to spare: a 100 x 50 mm box in 1080 x 1080
    // points gives min(10, 20) = 10 before clamping.
    view.zoom = clamp_zoom(std::min(rect.width() / (w * 1.08f), rect.height() / (h * 1.08f)));
  }
  view.fit_pending = false;
  cancel_smooth_zoom(view);
}

void validate_camera(CanvasView& view) {
  ZoomAnim& a = view.zoom_anim;
  if (!std::isfinite(view.zoom) || view.zoom < kMinCanvasZoom) {
    view.zoom = 1.0f;
    cancel_smooth_zoom(view);
  }
  if (!finite2(view.centre)) {
    view.centre = {0.0f, 0.0f};
    cancel_smooth_zoom(view);
    return;
  }
  if (a.last_step && (std::abs(view.zoom - a.zoom_written) > 1e-4f ||
                      std::abs(view.centre[0] - a.centre_written[0]) > 1e-4f ||
                      std::abs(view.centre[1] - a.centre_written[1]) > 1e-4f)) {
    cancel_smooth_zoom(view);  // someone else moved the view
  }
}

bool begin_wheel_zoom(CanvasView& view, float scroll, Vec2 pointer_screen, Vec2 pointer_board,
                      double now) {
  // Written as a negated comparison so that a NaN scroll is refused too.
  if (!(std::abs(scroll) > 0.01f)) return false;
  ZoomAnim& a = view.zoom_anim;
  // A scroll of 50 gives 1.22. The clamp limits what one call can do: 250 would give about 2.7 and
  // is held at 2.5.
  const float factor = std::clamp(std::pow(1.22f, scroll / 50.0f), 0.4f, 2.5f);
  // Building on the target lets quick scrolls add up: two of 50 from zoom 1 aim at about 1.488
  // even if the first has barely moved the view.
  const float base = a.last_step ? a.target_zoom : view.zoom;
  a.target_zoom = clamp_zoom(factor * base);
  a.anchor_board = pointer_board;
  a.anchor_screen = pointer_screen;
  // Records the view as it is now; otherwise validate_camera would compare it with values from an
  // earlier animation and cancel this one.
  a.centre_written = view.centre;
  a.zoom_written = view.zoom;
  // Backdated so that a step at the same `now` has time to advance. A running animation keeps its
  // own time, so no elapsed time is lost.
  if (!a.last_step) a.last_step = now - kWheelLead;
  return true;
}

bool pan_by(CanvasView& view, Vec2 delta) {
  if (!(delta[0] * delta[0] + delta[1] * delta[1] > 0.01f)) return false;
  cancel_smooth_zoom(view);
  // The delta is negated because the board follows the pointer: dragging 20 points right at zoom
  // 2, unturned and unmirrored, moves the centre 10 mm left.
  const Vec2 d =
      screen_offset_to_board({-delta[0], -delta[1]}, view.quarter_turns, view.mirror_x, view.zoom);
  view.centre = {view.centre[0] + d[0], view.centre[1] + d[1]};
  return true;
}

bool step_zoom_animation(CanvasView& view, const ScreenRect& rect, double now) {
  ZoomAnim& a = view.zoom_anim;
  if (!a.last_step) return false;
  const double last = *a.last_step;
  // Cleared up front and set again only if the target is not reached, so the last step leaves the
  // animation idle.
  a.last_step.reset();
  double dt = now - last;
  if (!(dt >= 0.0)) dt = 0.0;
  // A clock that went backwards still advances 1 ms, and a long pause between frames counts as at
  // most 25 ms, which avoids a jump.
  dt = std::clamp(dt, 0.001, 0.025);
  // Working in logarithms makes zooming in and out by the same ratio equally fast.
  const float delta = std::log(a.target_zoom) - std::log(view.zoom);
  bool ended = false;
  float zoom = 0.0f;
  if (std::abs(delta) <= 0.0015f) {
    zoom = a.target_zoom;
    ended = true;
  } else {
    // Covers a share of the remaining distance that depends on time, not on frame count: 8 ms
    // gives k of about 0.86 and covers 14%, 25 ms about 38%.
    const float k = static_cast<float>(std::exp(-19.0 * dt));
    zoom = clamp_zoom(std::exp(std::log(view.zoom) + (1.0f - k) * delta));
  }
  const Vec2 rc = rect.centre();
  const Vec2 off = screen_offset_to_board({a.anchor_screen[0] - rc[0], a.anchor_screen[1] - rc[1]},
                                          view.quarter_turns, view.mirror_x, zoom);
  view.zoom = zoom;
  // Solves for the centre that keeps the anchor's board point under its screen point. With the
  // anchor 100 points right of the middle at board x 50, zoom 2 gives centre x 0 and zoom 4 gives
  // 25.
  view.centre = {a.anchor_board[0] - off[0], a.anchor_board[1] - off[1]};
  if (!ended) {
    a.last_step = now;
    a.centre_written = view.centre;
    a.zoom_written = view.zoom;
  }
  return true;
}

std::optional<double> update_navigation(CanvasView& view, bool moved, double now) {
  if (moved) {
    view.last_navigation = now;
    return 0.225;
  }
  if (!view.last_navigation) return std::nullopt;
  const double elapsed = now - *view.last_navigation;
  if (!(elapsed >= 0.0)) return 0.222;
  // The marker lasts 220 ms; the extra 2 ms puts the repaint just after it expires, so that call
  // can drop it. After 100 ms the wait is 122 ms.
  if (elapsed < 0.220) return 0.222 - elapsed;
  view.last_navigation.reset();
  return std::nullopt;
}

bool zoom_to_box(CanvasView& view, const ScreenRect& rect, Vec2 start, Vec2 end) {
  float w = std::abs(end[0] - start[0]);
  float h = std::abs(end[1] - start[1]);
  const float size = std::max(w, h);
  // Only the longer side counts: 2 mm at zoom 3 is 6 points and is refused.
  if (!(size > 1e-4f) || !(size * view.zoom >= 8.0f)) return false;
  cancel_smooth_zoom(view);
  view.centre = {(start[0] + end[0]) * 0.5f, (start[1] + end[1]) * 0.5f};
  // A perfectly straight drag has one side of zero; the floor avoids dividing by it, and the other
  // side then decides the zoom.
  w = std::max(w, 1e-4f);
  h = std::max(h, 1e-4f);
  if (view.quarter_turns & 1u) std::swap(w, h);
  view.zoom = clamp_zoom(std::min(rect.width() / (w * 1.06f), rect.height() / (h * 1.06f)));
  return true;
}

void zoom_click(CanvasView& view, Vec2 board) {
  cancel_smooth_zoom(view);
  view.centre = board;
  view.zoom = clamp_zoom(2.0f * view.zoom);
}

std::string figure_spaces(std::string_view text) {
  std::string out;
  // U+2007 takes three bytes in UTF-8, so this covers a text made only of spaces. Bytes of
  // multi-byte characters never equal a space and are copied unchanged.
  out.reserve(text.size() * 3);
  for (char c : text) {
    if (c == ' ') {
      out += "\u2007";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace kv::ui
