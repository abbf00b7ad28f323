#pragma once
// What the window needs from X11 beyond GLFW: the window manager's move and resize
// (_NET_WM_MOVERESIZE), the pointer in root coordinates, the Shift keys' state while a drag
// from another program has the keyboard, and the diagonal resize cursors GLFW 3.3 lacks.
#include <optional>

#include "app/window_runner.h"

struct GLFWwindow;

namespace kv::x11 {

struct RootPointer {
  int x = 0;
  int y = 0;
  bool primary_down = false;
};

// Where the pointer is on the screen, and whether the primary button is down.
std::optional<RootPointer> root_pointer(GLFWwindow* window);

// Whether a window manager runs that supports _NET_WM_MOVERESIZE.
bool window_manager_moves_windows(GLFWwindow* window);

// Hands a move (no direction) or a resize to the window manager, anchored at the root point
// where the primary button went down; false when there is no such window manager.
bool begin_wm_move_resize(GLFWwindow* window, std::optional<ResizeDirection> direction,
                          int anchor_x, int anchor_y);

// Whether a Shift key is down by the X server's key map.
bool shift_down(GLFWwindow* window);

// Shows a corner cursor over the window (true when set).
bool set_corner_cursor(GLFWwindow* window, CursorShape shape);

// The window's id in the X server.
unsigned long window_id(GLFWwindow* window);

}  // namespace kv::x11
