/*
 * Turns a rectangle in the current window into an ImGui item and reports its pointer and keyboard
 * state as a Response. allocate_widget takes the rectangle from the cursor and advances the
 * layout, interact_rect takes it from the caller, and both hand the result of ItemAdd to behave.
 * ItemAdd has to come before the hover and button tests, which work on the item just added.
 */
#include "ui/widgets/widget_frame.h"

#include <imgui_internal.h>

namespace kv::ui {
namespace {

Response behave(const ImRect& bb, Sense sense, ImGuiID id, bool hand_cursor, bool added) {
  Response r;
  r.id = id;
  r.min = bb.Min;
  r.max = bb.Max;
  r.visible = added;
  ImGui::KeepAliveID(id);  // a press stays active while the item is drawn, also clipped
  // A clipped item reports its id and rectangle with visible false; its interaction fields keep
  // their defaults.
  if (!added) return r;
  if (sense == Sense::Hover) {
    r.hovered = ImGui::ItemHoverable(bb, id);
    return r;
  }
  bool hovered = false;
  bool held = false;
  r.clicked = ImGui::ButtonBehavior(bb, id, &hovered, &held, ImGuiButtonFlags_MouseButtonLeft);
  r.hovered = hovered;
  r.pressed = held;
  if (hovered && hand_cursor) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  return r;
}

}  // namespace

Response allocate_widget(ImVec2 size, Sense sense, ImGuiID id, bool hand_cursor) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  // Read before ItemSize, which moves the cursor on.
  const ImVec2 pos = window->DC.CursorPos;
  const ImRect bb(pos, ImVec2(pos.x + size.x, pos.y + size.y));
  ImGui::ItemSize(size);
  const bool added = ImGui::ItemAdd(bb, id);
  return behave(bb, sense, id, hand_cursor, added);
}

Response interact_rect(ImVec2 min, ImVec2 max, Sense sense, ImGuiID id, bool hand_cursor) {
  const ImRect bb(min, max);
  const bool added = ImGui::ItemAdd(bb, id);
  return behave(bb, sense, id, hand_cursor, added);
}

ImGuiID widget_id(std::string_view a, std::string_view b) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  // ImGui hashes a zero-length range as a zero-terminated string: give empty parts a real "".
  const char* pa = a.empty() ? "" : a.data();
  const char* pb = b.empty() ? "" : b.data();
  const ImGuiID first = window->GetID(pa, pa + a.size());
  // The second part is hashed with the first part's id as its seed; the pop must stay paired with
  // this push.
  ImGui::PushOverrideID(first);
  const ImGuiID id = window->GetID(pb, pb + b.size());
  ImGui::PopID();
  return id;
}

}  // namespace kv::ui
