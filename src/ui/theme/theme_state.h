#pragma once
// What the user interface keeps per ImGui context beside ImGui's own state: the theme
// preference and the stored style of each theme, the fonts, the small per-window values of
// the in-app window frames, the pop-in and section animations, and the repaint request.
//
// The record hangs on the context as a context hook: it is created on first use, applies the
// style of the theme on screen at the start of every frame, and is freed when the context is
// destroyed. GUI thread only.
#include <cstdint>
#include <optional>
#include <unordered_map>

#include <imgui.h>

#include "ui/theme/design_tokens.h"
#include "ui/theme/fonts.h"
#include "ui/theme/gui_style.h"

namespace kv::ui {

enum class Theme : std::uint8_t { Dark, Light };
enum class ThemePreference : std::uint8_t { Dark, Light, System };

// One in-app window's values, kept by its drag id for the run of the program.
struct WindowFrameMemory {
  std::optional<ImVec2> drag_offset;
  std::optional<bool> maximised;
};

// An animated open/closed value (sections): the linear progress runs from `from` towards
// the target over the animation time, starting at `started_at`.
struct BoolAnimation {
  bool target = false;
  float from = 0.0f;
  double started_at = 0.0;
};

struct UiState {
  ThemePreference preference = ThemePreference::Dark;
  Theme fallback = Theme::Light;
  std::optional<Theme> system_theme;  // what the window system reports, when it does
  GuiStyle styles[2];                 // Dark, Light
  bool styles_installed = false;
  FontSet fonts;
  std::unordered_map<ImGuiID, WindowFrameMemory> windows;
  std::unordered_map<ImGuiID, BoolAnimation> animations;
  std::unordered_map<ImGuiID, double> appeared_at;  // pop-in: when a popup window appeared
  bool repaint_requested = false;
};

// The record of a context (the current one when null), created on first use.
UiState& ui_state(ImGuiContext* ctx = nullptr);

// The theme on screen: the preference, System resolved through the reported theme or the
// fallback theme.
Theme shown_theme(const UiState& state);
Theme shown_theme(ImGuiContext* ctx = nullptr);
void set_theme_preference(ThemePreference preference, ImGuiContext* ctx = nullptr);

// The tokens of the theme on screen. Cheap: a lookup and a reference to a static record.
const DesignTokens& design_tokens(ImGuiContext* ctx = nullptr);
// The stored style of the theme on screen.
const GuiStyle& gui_style(ImGuiContext* ctx = nullptr);

// Asks the host to draw another frame soon (animations); the host takes the request once per
// frame.
void request_repaint(ImGuiContext* ctx = nullptr);
bool take_repaint_request(ImGuiContext* ctx = nullptr);

}  // namespace kv::ui
