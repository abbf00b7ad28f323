/*
 * Turns the state ImGui holds after NewFrame into a FrameInput by way of a compile-time table from
 * application keys to GLFW codes. `glfw_key_code` and `read_frame_input` index that table by the
 * key's numeric value, so bit i of `held` and `pressed` belongs to the Key whose value is i.
 * Nothing is kept between calls, but the key-press test reads the current ImGui context, so `io`
 * has to be that context's.
 */
#include "ui/frame/read_input.h"

#include <GLFW/glfw3.h>

#include <array>

namespace kv::ui {

namespace {

// Entries start at zero, so a key without a `set` call counts as unmapped. The loops rely on A to
// Z, Num0 to Num9 and F1 to F12 being consecutive in the enum, as the GLFW codes are.
constexpr std::array<int, kKeyCount> kGlfwKeys = [] {
  std::array<int, kKeyCount> k{};
  auto set = [&k](Key key, int code) { k[static_cast<std::size_t>(key)] = code; };
  for (int i = 0; i < 26; ++i) set(static_cast<Key>(static_cast<int>(Key::A) + i), GLFW_KEY_A + i);
  for (int i = 0; i < 10; ++i) {
    set(static_cast<Key>(static_cast<int>(Key::Num0) + i), GLFW_KEY_0 + i);
  }
  for (int i = 0; i < 12; ++i)
    set(static_cast<Key>(static_cast<int>(Key::F1) + i), GLFW_KEY_F1 + i);
  set(Key::Escape, GLFW_KEY_ESCAPE);
  set(Key::Enter, GLFW_KEY_ENTER);
  set(Key::KeypadEnter, GLFW_KEY_KP_ENTER);
  set(Key::Tab, GLFW_KEY_TAB);
  set(Key::Backspace, GLFW_KEY_BACKSPACE);
  set(Key::Delete, GLFW_KEY_DELETE);
  set(Key::Insert, GLFW_KEY_INSERT);
  set(Key::Space, GLFW_KEY_SPACE);
  set(Key::Left, GLFW_KEY_LEFT);
  set(Key::Right, GLFW_KEY_RIGHT);
  set(Key::Up, GLFW_KEY_UP);
  set(Key::Down, GLFW_KEY_DOWN);
  set(Key::Home, GLFW_KEY_HOME);
  set(Key::End, GLFW_KEY_END);
  set(Key::PageUp, GLFW_KEY_PAGE_UP);
  set(Key::PageDown, GLFW_KEY_PAGE_DOWN);
  set(Key::Plus, GLFW_KEY_EQUAL);  // the key that carries "+" on a US layout
  set(Key::Minus, GLFW_KEY_MINUS);
  set(Key::KeypadPlus, GLFW_KEY_KP_ADD);
  set(Key::KeypadMinus, GLFW_KEY_KP_SUBTRACT);
  return k;
}();

}  // namespace

int glfw_key_code(Key key) { return kGlfwKeys[static_cast<std::size_t>(key)]; }

FrameInput read_frame_input(const ImGuiIO& io, double time) {
  FrameInput in;
  for (std::size_t i = 0; i < kKeyCount; ++i) {
    const int code = kGlfwKeys[i];
    // Skips unmapped keys (zero) and keeps the index inside `KeysDown`.
    if (code <= 0 || code >= IM_ARRAYSIZE(io.KeysDown)) continue;
    if (io.KeysDown[code]) in.held.set(i);
    if (ImGui::IsKeyPressed(code, true)) in.pressed.set(i);
  }
  in.modifiers.ctrl = io.KeyCtrl;
  in.modifiers.shift = io.KeyShift;
  in.modifiers.alt = io.KeyAlt;
  in.modifiers.super = io.KeySuper;
  in.text_focus = io.WantTextInput;
  // Without a valid mouse position, `position` stays as FrameInput initialises it.
  if (ImGui::IsMousePosValid(&io.MousePos)) {
    in.pointer.position = std::array<float, 2>{io.MousePos.x, io.MousePos.y};
  }
  for (std::size_t b = 0; b < kPointerButtonCount; ++b) {
    in.pointer.down[b] = io.MouseDown[b];
    in.pointer.pressed[b] = io.MouseClicked[b];
    in.pointer.released[b] = io.MouseReleased[b];
    in.pointer.double_clicked[b] = io.MouseDoubleClicked[b];
  }
  in.pointer.wheel = {io.MouseWheelH, io.MouseWheel};
  in.window_size = {io.DisplaySize.x, io.DisplaySize.y};
  in.time = time;
  in.delta_time = io.DeltaTime;
  return in;
}

}  // namespace kv::ui
