#pragma once
// The input of one frame as the window saw it: keys pressed this frame and held down, the
// modifiers, whether a text field has the keyboard, the pointer and its buttons, the wheel,
// paths dropped on the window, the window's size and the frame's time. The window fills it
// before the frame's update; shortcuts, the file drop, latches and the canvas read only this
// record, so they are tested without a window.
#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace kv {

// The keys the application reacts to, independent of the window library's key codes.
enum class Key : std::uint8_t {
  A,
  B,
  C,
  D,
  E,
  F,
  G,
  H,
  I,
  J,
  K,
  L,
  M,
  N,
  O,
  P,
  Q,
  R,
  S,
  T,
  U,
  V,
  W,
  X,
  Y,
  Z,
  Num0,
  Num1,
  Num2,
  Num3,
  Num4,
  Num5,
  Num6,
  Num7,
  Num8,
  Num9,
  Escape,
  Enter,
  KeypadEnter,
  Tab,
  Backspace,
  Delete,
  Insert,
  Space,
  Left,
  Right,
  Up,
  Down,
  Home,
  End,
  PageUp,
  PageDown,
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
  Plus,
  Minus,
  KeypadPlus,
  KeypadMinus,
  Count,
};
inline constexpr std::size_t kKeyCount = static_cast<std::size_t>(Key::Count);

struct Modifiers {
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  bool super = false;
  friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

enum class PointerButton : std::uint8_t { Primary = 0, Secondary = 1, Middle = 2 };
inline constexpr std::size_t kPointerButtonCount = 3;

struct PointerInput {
  std::optional<std::array<float, 2>>
      position;  // points from the window's top-left; absent outside
  std::array<bool, kPointerButtonCount> down{};
  std::array<bool, kPointerButtonCount> pressed{};   // went down this frame
  std::array<bool, kPointerButtonCount> released{};  // went up this frame
  std::array<bool, kPointerButtonCount> double_clicked{};
  std::array<float, 2> wheel{};  // lines scrolled this frame (x, y; y positive away from the user)
};

struct FrameInput {
  std::bitset<kKeyCount> pressed;  // went down this frame (key repeat included)
  std::bitset<kKeyCount> held;     // down at the end of the frame
  Modifiers modifiers;
  bool text_focus = false;  // a text field has the keyboard
  PointerInput pointer;
  std::vector<std::filesystem::path> dropped_paths;  // in the order the window reported them
  bool files_hovering = false;  // files are dragged over the window (where the platform says so)
  std::vector<std::filesystem::path> hovered_paths;  // the items dragged over, where reported
  std::array<float, 2> window_size{};                // inner size in points
  double time = 0.0;                                 // the frame's clock reading, seconds
  double delta_time = 0.0;                           // seconds since the previous frame
};

inline bool key_pressed(const FrameInput& in, Key k) {
  return in.pressed.test(static_cast<std::size_t>(k));
}
inline bool key_held(const FrameInput& in, Key k) {
  return in.held.test(static_cast<std::size_t>(k));
}
inline void press_key(FrameInput& in, Key k) {
  in.pressed.set(static_cast<std::size_t>(k));
  in.held.set(static_cast<std::size_t>(k));
}

}  // namespace kv
