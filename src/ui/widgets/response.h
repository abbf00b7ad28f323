#pragma once
// What a shared widget hands back about its own rectangle this frame (ImGui's last-item
// state also stays set, so ImGui's item queries may follow the call).
#include <imgui.h>

namespace kv::ui {

struct Response {
  ImGuiID id = 0;
  ImVec2 min;
  ImVec2 max;
  bool hovered = false;  // the pointer is over it and nothing above takes the pointer
  bool pressed = false;  // a press began on it and is still held (also with the pointer out)
  bool clicked = false;  // a primary click ended on it, or the keyboard activated it
  bool changed = false;  // the widget changed its value this frame
  bool visible = false;  // the rectangle lies in the clip rectangle
  ImVec2 size() const { return {max.x - min.x, max.y - min.y}; }
};

}  // namespace kv::ui
