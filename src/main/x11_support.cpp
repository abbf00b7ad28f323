/*
 * Talks to the X server directly for a GLFW window: pointer and key state, corner cursors, and
 * handing a drag to the window manager. Each public function gets its display through display_of()
 * and returns its failure value when there is none. begin_wm_move_resize() first asks
 * window_manager_moves_windows(), so the pointer is not released unless support is announced.
 */
#include "main/x11_support.h"

#include <GLFW/glfw3.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>

#undef CursorShape  // X.h's constant would hide the application's enumeration

// GLFW's native access (glfw3native.h would also want the XRandR headers).
extern "C" {
// Declared by hand, so these signatures must match GLFW's own.
Display* glfwGetX11Display(void);
Window glfwGetX11Window(GLFWwindow* window);
}

namespace kv::x11 {

namespace {

// GLFW 3.3 of this platform is built for X11 (Wayland sessions run it through XWayland).
Display* display_of(GLFWwindow* window) {
  return window != nullptr ? glfwGetX11Display() : nullptr;
}

// _NET_WM_MOVERESIZE directions.
long wm_direction(std::optional<ResizeDirection> d) {
  if (!d) return 8;  // move
  // The numbers run clockwise from the top-left corner, so they need not match the enumeration's
  // own values.
  switch (*d) {
    case ResizeDirection::NorthWest:
      return 0;
    case ResizeDirection::North:
      return 1;
    case ResizeDirection::NorthEast:
      return 2;
    case ResizeDirection::East:
      return 3;
    case ResizeDirection::SouthEast:
      return 4;
    case ResizeDirection::South:
      return 5;
    case ResizeDirection::SouthWest:
      return 6;
    case ResizeDirection::West:
      return 7;
  }
  return 8;
}

}  // namespace

std::optional<RootPointer> root_pointer(GLFWwindow* window) {
  Display* d = display_of(window);
  if (d == nullptr) return std::nullopt;
  Window root = 0, child = 0;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned int mask = 0;
  // The query also fails when the pointer is on another screen, where the coordinates would not
  // refer to this root window.
  if (!XQueryPointer(d, glfwGetX11Window(window), &root, &child, &rx, &ry, &wx, &wy, &mask)) {
    return std::nullopt;
  }
  return RootPointer{rx, ry, (mask & Button1Mask) != 0};
}

bool window_manager_moves_windows(GLFWwindow* window) {
  Display* d = display_of(window);
  if (d == nullptr) return false;
  const Window root = DefaultRootWindow(d);
  // True asks for existing atoms without creating them. A name that no client has ever interned
  // comes back as None, which already rules out support.
  const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", True);
  const Atom supported = XInternAtom(d, "_NET_SUPPORTED", True);
  const Atom moveresize = XInternAtom(d, "_NET_WM_MOVERESIZE", True);
  if (check == None || supported == None || moveresize == None) return false;
  // Returns the property's data, which the caller must release with XFree, or null with count set
  // to 0. The type and format checks guard the casts made on the result.
  auto property = [&](Atom name, Atom type, unsigned long& count) -> unsigned char* {
    Atom actual = None;
    int format = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, root, name, 0, 4096, False, type, &actual, &format, &count, &after,
                           &data) != Success ||
        actual != type || format != 32) {
      if (data != nullptr) XFree(data);
      count = 0;
      return nullptr;
    }
    return data;
  };
  unsigned long n = 0;
  unsigned char* wm = property(check, XA_WINDOW, n);
  const bool has_wm = wm != nullptr && n > 0;
  if (wm != nullptr) XFree(wm);
  if (!has_wm) return false;
  unsigned char* atoms = property(supported, XA_ATOM, n);
  bool found = false;
  for (unsigned long i = 0; atoms != nullptr && i < n; ++i) {
    // Xlib delivers format 32 items as C longs, 8 bytes each on 64-bit Linux, so stepping by Atom
    // is right where stepping by a 32-bit integer would not be.
    found = found || reinterpret_cast<Atom*>(atoms)[i] == moveresize;
  }
  if (atoms != nullptr) XFree(atoms);
  return found;
}

bool begin_wm_move_resize(GLFWwindow* window, std::optional<ResizeDirection> direction,
                          int anchor_x, int anchor_y) {
  Display* d = display_of(window);
  if (d == nullptr || !window_manager_moves_windows(window)) return false;
  // An active grab held by this client would stop the window manager from grabbing the pointer for
  // the drag.
  XUngrabPointer(d, CurrentTime);  // the window manager takes the pointer from here
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = glfwGetX11Window(window);
  ev.xclient.message_type = XInternAtom(d, "_NET_WM_MOVERESIZE", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = anchor_x;
  ev.xclient.data.l[1] = anchor_y;
  ev.xclient.data.l[2] = wm_direction(direction);
  ev.xclient.data.l[3] = Button1;
  ev.xclient.data.l[4] = 1;  // a normal application
  // The message goes to the root window with the substructure masks, because that is where the
  // window manager listens for such requests.
  XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask,
             &ev);
  // No reply is awaited, so without the flush the request could sit in Xlib's output buffer while
  // the drag goes on.
  XFlush(d);
  return true;
}

bool shift_down(GLFWwindow* window) {
  Display* d = display_of(window);
  if (d == nullptr) return false;
  char keys[32];
  XQueryKeymap(d, keys);
  for (KeySym sym : {XK_Shift_L, XK_Shift_R}) {
    const KeyCode code = XKeysymToKeycode(d, sym);
    // The key map holds one bit per key code: code 50 is byte 6, bit 2. Code 0 means the symbol is
    // on no key.
    if (code != 0 && (keys[code / 8] & (1 << (code % 8))) != 0) return true;
  }
  return false;
}

bool set_corner_cursor(GLFWwindow* window, CursorShape shape) {
  Display* d = display_of(window);
  if (d == nullptr) return false;
  // The cursors are created on first use and kept for later calls, so repeated pointer moves do
  // not allocate new server resources.
  static Cursor nwse = None;
  static Cursor nesw = None;
  Cursor* slot = nullptr;
  unsigned int glyph = 0;
  if (shape == CursorShape::ResizeNwSe) {
    slot = &nwse;
    glyph = XC_bottom_right_corner;
  } else if (shape == CursorShape::ResizeNeSw) {
    slot = &nesw;
    glyph = XC_bottom_left_corner;
  } else {
    return false;
  }
  if (*slot == None) *slot = XCreateFontCursor(d, glyph);
  XDefineCursor(d, glfwGetX11Window(window), *slot);
  return true;
}

unsigned long window_id(GLFWwindow* window) {
  // 0 is not a valid X window id, so it can stand for having no window.
  return display_of(window) != nullptr ? glfwGetX11Window(window) : 0;
}

}  // namespace kv::x11
