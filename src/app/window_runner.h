#pragma once
// The commands the application core sends to the window's runner: the window implements
// them; tests record them (a runner that only hides and closes ignores the rest). All calls
// come from the GUI thread and take effect when the frame ends. A plain X server without a window
// manager cannot maximise a window; there the runner moves and resizes the window itself.
#include <cstdint>
#include <string_view>

namespace kv {

// Which edge or corner of the window a resize drags.
enum class ResizeDirection : std::uint8_t {
  North,
  South,
  East,
  West,
  NorthEast,
  SouthEast,
  NorthWest,
  SouthWest,
};

enum class CursorShape : std::uint8_t {
  Default,
  ResizeHorizontal,  // west and east edges
  ResizeVertical,    // north and south edges
  ResizeNwSe,        // north-west and south-east corners
  ResizeNeSw,        // north-east and south-west corners
  Crosshair,         // canvas: box tools, boolean shapes, alignment points
  Grab,              // canvas: a reference layer that can be dragged
  Grabbing,          // canvas: dragging a reference layer or a vertex
  ZoomIn,            // canvas: the zoom-box tool
};

class WindowRunner {
 public:
  virtual ~WindowRunner() = default;
  // Makes the window invisible at once (closing a large board then looks immediate).
  virtual void hide() = 0;
  // Asks the runner to close the window; the close request that follows is let through.
  virtual void close() = 0;
  // Refuses the close request of this frame: the window stays open.
  virtual void cancel_close() {}
  virtual void minimise() {}
  // Maximises (true) or restores (false) the window.
  virtual void maximise(bool /*maximised*/) {}
  // The window follows the pointer until the primary button is released.
  virtual void begin_move() {}
  // The edge or corner follows the pointer until the primary button is released.
  virtual void begin_resize(ResizeDirection /*direction*/) {}
  // The pointer's shape over the window in this frame.
  virtual void set_cursor(CursorShape /*shape*/) {}
  virtual void set_title(std::string_view /*title*/) {}
};

}  // namespace kv
