#pragma once
// The common start of a shared widget: a rectangle of exactly `size` at the cursor of the
// current window, added as an item and asked for its interaction.
#include <string_view>

#include <imgui.h>

#include "ui/widgets/response.h"

namespace kv::ui {

enum class Sense { Hover, Click };

// Allocates the rectangle (the cursor moves below it) and returns its interaction. A
// clickable item takes primary-button clicks and keyboard activation; while it is hovered
// the cursor becomes the pointing hand when `hand_cursor` is set.
Response allocate_widget(ImVec2 size, Sense sense, ImGuiID id, bool hand_cursor = true);
// The same on a rectangle the caller placed (the cursor does not move).
Response interact_rect(ImVec2 min, ImVec2 max, Sense sense, ImGuiID id, bool hand_cursor = true);

// An id in the current ImGui id scope from the parts of a widget's content (ImGui's rule:
// equal widgets in one scope need PushID).
ImGuiID widget_id(std::string_view a, std::string_view b = {});

}  // namespace kv::ui
