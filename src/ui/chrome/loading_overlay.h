#pragma once
// The two overlays that tell the user what the program is doing: the loading card in the
// middle of the window while a job runs whose result the user waits for (title, detail, and
// a progress bar when the job knows its progress), and the small background-jobs pill at the
// top centre while only short background work runs. The texts come from the App
// (app/overlay_content.h); these draw them. A spinner keeps the window repainting while
// either is shown. GUI thread only.
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/overlay_content.h"
#include "ui/theme/color.h"
#include "ui/theme/design_tokens.h"

namespace kv::ui {

inline constexpr float kLoadingCardMinWidth = 360.0f;
inline constexpr float kJobsPillTop = 46.0f;

// The spinner: a three-quarter ring turning once a second, `size` points across.
void paint_spinner(ImDrawList* list, ImVec2 min, float size, Color32 colour, double time);

// The card centred in the window; covers (and takes the pointer over) its own rectangle only.
// Returns that rectangle.
ImRect loading_overlay_window(const DesignTokens& tokens, const LoadingOverlayContent& content);

// "后台处理中：" with the entries joined by " · ".
std::string jobs_pill_label(const std::vector<std::string>& entries);
// The pill; nothing for no entries. Takes no pointer input. Returns its rectangle.
ImRect jobs_overlay_window(const DesignTokens& tokens, const std::vector<std::string>& entries);

}  // namespace kv::ui
