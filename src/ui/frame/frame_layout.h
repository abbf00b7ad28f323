#pragma once
// The main window's layout in points: the 36-point top bar, the two side panels with their
// default widths and ranges, and the central area with its panes.
#include <algorithm>

namespace kv::ui {

inline constexpr float kTopBarHeight = 36.0f;
inline constexpr float kTopBarLeftMargin = 8.0f;
inline constexpr float kLeftPanelWidth = 268.0f;
inline constexpr float kLeftPanelMin = 210.0f;
inline constexpr float kLeftPanelMax = 390.0f;
inline constexpr float kRightPanelWidth = 330.0f;
inline constexpr float kRightPanelMin = 300.0f;
inline constexpr float kRightPanelMax = 450.0f;
inline constexpr float kCentralMargin = 6.0f;
inline constexpr float kSplitGap = 6.0f;
inline constexpr float kPaneTitleHeight = 30.0f;

struct Span {
  float min = 0.0f;
  float max = 0.0f;
  friend bool operator==(const Span&, const Span&) = default;
};

// The split view's two panes across the available span x0..x1: both ends rounded to 1/32
// point, each pane max((width − 6) / 2, 20) wide, 6 points apart, 2-D on the left.
struct SplitPanes {
  Span left;
  Span right;
  friend bool operator==(const SplitPanes&, const SplitPanes&) = default;
};
SplitPanes split_panes(float x0, float x1);

// A side panel's width kept in its range.
inline float clamp_panel_width(float width, float min, float max) {
  return std::clamp(width, min, max);
}

}  // namespace kv::ui
