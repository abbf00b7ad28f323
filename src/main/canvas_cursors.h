#pragma once
// The canvas's pointer shapes that ImGui has no cursor for: the crosshair and the open hand
// are GLFW's standard cursors; the closed hand (grabbing) and the magnifier with a plus
// (zoom in) are our own 32 × 32 images. Made once per shape and window run, GUI thread only;
// a cursor GLFW cannot make is none (the arrow stays).
#include <array>
#include <cstdint>
#include <vector>

#include "app/window_runner.h"

struct GLFWcursor;

namespace kv {

inline constexpr int kCursorImageSize = 32;

// The RGBA image (straight alpha, rows top down) and hot spot of one of our own shapes; an
// empty image for any other shape.
struct CursorImage {
  std::vector<std::uint8_t> rgba;
  std::array<int, 2> hot{};
};
CursorImage cursor_image(CursorShape shape);

// Whether the shape is one of the canvas's own (set through GLFW, not through ImGui).
bool is_canvas_cursor(CursorShape shape);

// The GLFW cursor of a canvas shape, made on first use; none when it cannot be made.
GLFWcursor* canvas_glfw_cursor(CursorShape shape);

}  // namespace kv
