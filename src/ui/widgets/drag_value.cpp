/*
 * Gives a caller's drag field a set width and the style's minimum height, then reports its state
 * as a Response.
 */
#include "ui/widgets/drag_value.h"

#include <algorithm>

#include <imgui_internal.h>

#include "ui/theme/theme_state.h"

namespace kv::ui {

Response sized_drag_value(float width, FunctionRef<bool()> field) {
  const float h = gui_style().interact_min_height;
  // Splits the spare height above and below the text: 24 with a 12.5 font gives 5.75 each. A font
  // taller than the minimum gets no padding.
  const float pad_y = std::max(0.0f, (h - ImGui::GetFontSize()) * 0.5f);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(kDragValueInnerMarginX, pad_y));
  ImGui::SetNextItemWidth(width);
  // The callback must submit the field as its last item, because the response is read from ImGui's
  // last-item data.
  const bool changed = field();
  ImGui::PopStyleVar();
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  Response r;
  r.id = g.LastItemData.ID;
  r.min = g.LastItemData.Rect.Min;
  r.max = g.LastItemData.Rect.Max;
  r.hovered = ImGui::IsItemHovered();
  r.pressed = ImGui::IsItemActive();
  r.changed = changed;
  r.clicked = ImGui::IsItemClicked(ImGuiMouseButton_Left);
  r.visible = ImGui::IsItemVisible();
  return r;
}

}  // namespace kv::ui
