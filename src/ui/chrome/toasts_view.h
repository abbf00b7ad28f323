#pragma once
// The toasts on screen: the queue of App::toasts stacked at the top centre of the window,
// 46 px below its top edge and 8 px apart, each a card with the level's glyph, the text
// (wrapped within 420 points), a "×n" badge for merged repeats and a close button. A click on
// the body copies the text and closes the toast; the close button closes it without copying;
// the pointer resting on a toast stops its countdown. Toasts are drawn above every other
// window of the frame. GUI thread only.
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/toasts.h"
#include "ui/theme/color.h"
#include "ui/theme/design_tokens.h"

namespace kv {
struct App;
class UiServices;
}  // namespace kv

namespace kv::ui {

inline constexpr float kToastTop = 46.0f;
inline constexpr float kToastGap = 8.0f;
inline constexpr float kToastMaxContentWidth = 420.0f;
inline constexpr const char* kToastTooltip = "点击复制内容并关闭（悬停暂停消失）";

// The level's accent colour and glyph.
Color32 toast_accent(const DesignTokens& tokens, ToastKind kind);
const char* toast_glyph(ToastKind kind);

// What one frame of toasts did, for the caller and the tests.
struct ToastFrame {
  std::vector<ImRect> rects;  // unscaled area of each toast drawn, oldest first
  std::vector<std::uint64_t> hovered;
  std::optional<std::chrono::nanoseconds> repaint_after;
};

// Draws the queue, applies clicks (copies through `services`), runs the countdown at clock
// reading `now` (seconds) and drops the expired toasts; asks `services` for a repaint at the
// nearest expiry of a toast that is not hovered.
ToastFrame show_toasts(ToastStack& stack, double now, UiServices& services);
// The same on the App's queue, clock and services.
ToastFrame show_app_toasts(App& app);

}  // namespace kv::ui
