/*
 * Draws the closed hand and the magnifier as small RGBA images and hands out GLFW cursors for the
 * four canvas shapes. A drawn shape is a yes-or-no test on a point; paint runs it over the pixel
 * grid into a Canvas, whose buffer cursor_image moves into its result. canvas_glfw_cursor passes
 * that image to GLFW, or asks for a standard cursor, and keeps the outcome in unlocked function
 * statics, so calls belong on one thread.
 */
#include "main/canvas_cursors.h"

#include <GLFW/glfw3.h>

#include <cmath>

namespace kv {

namespace {

struct Canvas {
  // Zero-filled, so a pixel that paint does not set keeps alpha 0 and stays transparent.
  std::vector<std::uint8_t> px =
      std::vector<std::uint8_t>(static_cast<std::size_t>(kCursorImageSize * kCursorImageSize * 4));
  void set(int x, int y, std::uint8_t v) {
    if (x < 0 || y < 0 || x >= kCursorImageSize || y >= kCursorImageSize) return;
    std::uint8_t* p = &px[static_cast<std::size_t>((y * kCursorImageSize + x) * 4)];
    p[0] = p[1] = p[2] = v;
    p[3] = 255;
  }
};

// A shape drawn white with a black rim: `inside(x, y)` at pixel centres.
template <class Inside>
void paint(Canvas& c, Inside&& inside) {
  for (int y = 0; y < kCursorImageSize; ++y) {
    for (int x = 0; x < kCursorImageSize; ++x) {
      if (inside(x + 0.5f, y + 0.5f)) {
        c.set(x, y, 255);
      } else {
        // A pixel outside the shape turns black if one of its eight neighbours is inside, which
        // gives a rim one pixel wide, corners included.
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            if (inside(x + dx + 0.5f, y + dy + 0.5f)) c.set(x, y, 0);
          }
        }
      }
    }
  }
}

}  // namespace

bool is_canvas_cursor(CursorShape s) {
  return s == CursorShape::Crosshair || s == CursorShape::Grab || s == CursorShape::Grabbing ||
         s == CursorShape::ZoomIn;
}

CursorImage cursor_image(CursorShape shape) {
  Canvas c;
  CursorImage out;
  if (shape == CursorShape::Grabbing) {
    // A closed hand: the fist's rounded block with four knuckle bumps on top.
    paint(c, [](float x, float y) {
      const bool block = x >= 8 && x <= 24 && y >= 12 && y <= 25;
      bool knuckle = false;
      for (int i = 0; i < 4; ++i) {
        // Centres at x = 10, 14, 18 and 22 on the block's top edge; radius 2.2 lets the bumps rise
        // to y = 9.8.
        const float cx = 10.0f + 4.0f * static_cast<float>(i);
        knuckle = knuckle || std::hypot(x - cx, y - 12.0f) <= 2.2f;
      }
      const bool thumb = x >= 5 && x <= 9 && y >= 15 && y <= 21;
      return block || knuckle || thumb;
    });
    out.hot = {16, 16};
  } else if (shape == CursorShape::ZoomIn) {
    // A magnifier: a ring with a plus inside and a handle to the lower right.
    paint(c, [](float x, float y) {
      const float r = std::hypot(x - 12.0f, y - 12.0f);
      const bool ring = r >= 7.0f && r <= 9.5f;
      const bool plus = (std::abs(x - 12.0f) <= 1.2f && std::abs(y - 12.0f) <= 4.5f) ||
                        (std::abs(y - 12.0f) <= 1.2f && std::abs(x - 12.0f) <= 4.5f);
      // Axes turned by 45 degrees about (12, 12): along runs to the lower right, across is the
      // distance from that diagonal. The handle starts at the ring's outer radius, 9.5, and ends
      // near (24, 24).
      const float along = (x - 12.0f + y - 12.0f) / std::sqrt(2.0f);
      const float across = (x - y) / std::sqrt(2.0f);
      const bool handle = along >= 9.5f && along <= 17.0f && std::abs(across) <= 2.0f;
      return ring || plus || handle;
    });
    out.hot = {12, 12};
  } else {
    return out;
  }
  out.rgba = std::move(c.px);
  return out;
}

GLFWcursor* canvas_glfw_cursor(CursorShape shape) {
  static GLFWcursor* made[4] = {nullptr, nullptr, nullptr, nullptr};
  static bool tried[4] = {false, false, false, false};
  int slot = -1;
  switch (shape) {
    case CursorShape::Crosshair:
      slot = 0;
      break;
    case CursorShape::Grab:
      slot = 1;
      break;
    case CursorShape::Grabbing:
      slot = 2;
      break;
    case CursorShape::ZoomIn:
      slot = 3;
      break;
    default:
      return nullptr;
  }
  // Kept apart from made, so a cursor GLFW could not create is not attempted again; later calls
  // get the stored null.
  if (!tried[slot]) {
    tried[slot] = true;
    if (shape == CursorShape::Crosshair) {
      made[slot] = glfwCreateStandardCursor(GLFW_CROSSHAIR_CURSOR);
    } else if (shape == CursorShape::Grab) {
      made[slot] = glfwCreateStandardCursor(GLFW_HAND_CURSOR);
    } else {
      CursorImage img = cursor_image(shape);
      // GLFW copies the pixels during the call, so img may end with this block.
      GLFWimage image{kCursorImageSize, kCursorImageSize, img.rgba.data()};
      made[slot] = glfwCreateCursor(&image, img.hot[0], img.hot[1]);
    }
  }
  return made[slot];
}

}  // namespace kv
