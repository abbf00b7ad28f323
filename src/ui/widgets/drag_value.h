#pragma once
// A numeric drag field in a cell of fixed width: the caller's field (ImGui::DragFloat and
// the like, configured by the caller: value, range, speed, format) is drawn exactly `width`
// wide and one interactive height high, and so is the text editor it opens on a double click
// or Ctrl+click.
#include "ui/widgets/function_ref.h"
#include "ui/widgets/response.h"

namespace kv::ui {

inline constexpr float kDragValueInnerMarginX = 4.0f;

// `field` draws the field and returns whether it changed the value.
Response sized_drag_value(float width, FunctionRef<bool()> field);

}  // namespace kv::ui
