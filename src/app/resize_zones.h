#pragma once
// The invisible resize edges of the frameless window: corner squares of 8 points and edge
// strips of 3.5 points along the inner rectangle (points, y downwards). In a zone the pointer
// takes the zone's resize shape; a press there starts the window manager's resize.
#include <array>
#include <optional>

#include "app/window_runner.h"

namespace kv {

struct FrameInput;

inline constexpr float kResizeCorner = 8.0f;
inline constexpr float kResizeEdge = 3.5f;

struct ResizeZone {
  CursorShape cursor = CursorShape::Default;
  ResizeDirection direction = ResizeDirection::North;
  friend bool operator==(const ResizeZone&, const ResizeZone&) = default;
};

// The first zone of the table that holds the pointer: top-left, bottom-left, left edge,
// top-right, bottom-right, right edge, top edge, bottom edge. None inside.
std::optional<ResizeZone> resize_zone(std::array<float, 2> min, std::array<float, 2> max,
                                      std::array<float, 2> pointer);

// The step of the frame. Nothing while a widget holds the pointer, while the window is
// maximised or without a pointer over the window. In a zone it sets the cursor; with the
// primary button pressed this frame it returns the direction of the resize to start (the
// caller starts it once the frame's widgets have had their say, see frame_steps.h).
std::optional<ResizeDirection> resize_edges(const FrameInput& input, bool pointer_held,
                                            bool maximised, WindowRunner& runner);

}  // namespace kv
