/*
 * Finds which resize zone along the window border holds the pointer and turns a primary press
 * there into a resize direction. resize_edges screens the frame's input first, then has
 * resize_zone test the rectangle from the origin to the window size. The tests run in a fixed
 * order and the first match wins.
 */
#include "app/resize_zones.h"

#include "app/frame_input.h"

namespace kv {

std::optional<ResizeZone> resize_zone(std::array<float, 2> min, std::array<float, 2> max,
                                      std::array<float, 2> pointer) {
  const float x = pointer[0];
  const float y = pointer[1];
  // Zones can overlap: in a window 10 points wide, x = 5 is both left (5 <= 8) and right (5 >= 2),
  // and the earlier left test decides.
  const bool left_corner = x <= min[0] + kResizeCorner;
  const bool right_corner = x >= max[0] - kResizeCorner;
  const bool top_corner = y <= min[1] + kResizeCorner;
  const bool bottom_corner = y >= max[1] - kResizeCorner;
  if (left_corner && top_corner)
    return ResizeZone{CursorShape::ResizeNwSe, ResizeDirection::NorthWest};
  if (left_corner && bottom_corner) {
    return ResizeZone{CursorShape::ResizeNeSw, ResizeDirection::SouthWest};
  }
  if (x <= min[0] + kResizeEdge)
    return ResizeZone{CursorShape::ResizeHorizontal, ResizeDirection::West};
  if (right_corner && top_corner)
    return ResizeZone{CursorShape::ResizeNeSw, ResizeDirection::NorthEast};
  if (right_corner && bottom_corner) {
    return ResizeZone{CursorShape::ResizeNwSe, ResizeDirection::SouthEast};
  }
  if (x >= max[0] - kResizeEdge)
    return ResizeZone{CursorShape::ResizeHorizontal, ResizeDirection::East};
  if (y <= min[1] + kResizeEdge)
    return ResizeZone{CursorShape::ResizeVertical, ResizeDirection::North};
  if (y >= max[1] - kResizeEdge)
    return ResizeZone{CursorShape::ResizeVertical, ResizeDirection::South};
  return std::nullopt;
}

std::optional<ResizeDirection> resize_edges(const FrameInput& input, bool pointer_held,
                                            bool maximised, WindowRunner& runner) {
  if (pointer_held || maximised || !input.pointer.position) return std::nullopt;
  const auto zone = resize_zone({0.0f, 0.0f}, input.window_size, *input.pointer.position);
  if (!zone) return std::nullopt;
  // The cursor changes on mere hovering; only the returned direction depends on the press.
  runner.set_cursor(zone->cursor);
  const auto primary = static_cast<std::size_t>(PointerButton::Primary);
  if (input.pointer.pressed[primary]) return zone->direction;
  return std::nullopt;
}

}  // namespace kv
