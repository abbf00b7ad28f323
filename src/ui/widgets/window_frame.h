#pragma once
// In-app window frames: tool windows and dialogs are areas drawn inside the main window,
// centred by default, moved by dragging their title bar and (the larger ones) maximised to
// the screen less 16 points. Per window two values are kept by its drag id for the run of
// the program (never written): the drag offset of its centre from the screen centre and the
// maximised flag. The window hosts draw frame, title and body themselves.
#include <optional>
#include <string_view>

#include <imgui.h>

namespace kv::ui {

inline constexpr float kMaximisedInset = 16.0f;
inline constexpr float kDragMargin = 8.0f;
inline constexpr float kMaximiseButtonSize = 24.0f;
inline constexpr float kMaximiseGlyphSize = 13.5f;

// The id of a window's fixed drag id text (for example "kv_help_modal_drag").
ImGuiID window_frame_id(std::string_view drag_id);

struct WindowPlacement {
  ImVec2 size;
  ImVec2 min;
  ImVec2 max;
};

// Where to place a window of `width` x `height` on `screen` (min, max).
WindowPlacement window_rect(ImGuiContext* ctx, ImGuiID id, ImVec2 screen_min, ImVec2 screen_max,
                            float width, float height);
// The same without the maximised rule (windows that cannot be maximised).
WindowPlacement fixed_window_rect(ImGuiContext* ctx, ImGuiID id, ImVec2 screen_min,
                                  ImVec2 screen_max, float width, float height);

// The title bar's drag handle at the cursor, the available width wide and `bar_height` high;
// `width` and `height` are the window's size.
void window_drag_bar(ImGuiID id, float bar_height, ImVec2 screen_min, ImVec2 screen_max,
                     float width, float height);
// The same for a window that can be maximised: a double click toggles maximised, and while
// maximised the bar does not move the window.
void window_drag_bar_maximisable(ImGuiID id, float bar_height, ImVec2 screen_min, ImVec2 screen_max,
                                 float width, float height);
// The 24 x 24 maximise / restore button of a title bar.
void window_maximise_button(ImGuiID id);

std::optional<ImVec2> modal_drag_offset(ImGuiContext* ctx, ImGuiID id);
std::optional<bool> temp_flag(ImGuiContext* ctx, ImGuiID id);
// The owner forgets the offset when the window closes, so that it reopens centred.
void forget_modal_drag_offset(ImGuiContext* ctx, ImGuiID id);

}  // namespace kv::ui
