#pragma once
// A check box with its label on one line. The label is laid out in the body text style
// unless it carries its own font, size or colour.
#include <string_view>

#include "ui/widgets/response.h"
#include "ui/widgets/text_helpers.h"

namespace kv::ui {

inline constexpr float kToggleBoxSize = 14.0f;
inline constexpr float kToggleLabelOffset = 20.0f;  // box 14 + gap 6
inline constexpr float kToggleMinRowHeight = 18.0f;
inline constexpr float kToggleEmptyRowWidth = 16.0f;

// Flips `value` on a primary click (or keyboard activation) and marks the response changed.
Response toggle_row(bool& value, std::string_view label);
Response toggle_row(bool& value, const RichText& label);

}  // namespace kv::ui
