#pragma once
// Pop-in motion: things that appear (menus, context menus, toasts, the file-drop overlay)
// grow from 96 % to full size over their first 65 ms with an ease-out.
//
// `pop_in_factor` is the curve; the end-of-frame hook `popup_animation` applies it to every
// menu ImGui opens by scaling the menu's drawing about its pivot (ImGui has no layer
// transforms, so the hook scales the finished vertices before the frame is rendered).
#include <imgui.h>

namespace kv::ui {

inline constexpr float kPopInStartScale = 0.96f;
inline constexpr float kPopInMaxDuration = 0.065f;

// The scale in [0.96, 1] of something that appeared at `opened_at` (ImGui time, seconds);
// asks for a repaint while it is below 1. 1 when the style's animation time is 0.
float pop_in_factor(ImGuiContext* ctx, double opened_at);

// Scales everything a draw list holds by `s` about `pivot` (vertices and clip rectangles).
void scale_draw_list(ImDrawList* list, ImVec2 pivot, float s);

// The hook's work for one frame: scales every menu that is still growing.
void apply_pop_in(ImGuiContext* ctx);

// Registers the hook once per context (called by install_fonts).
void register_pop_in(ImGuiContext* ctx);

// When the window (popup) of that name id last appeared, as the hook recorded it.
bool popup_appeared_at(ImGuiContext* ctx, ImGuiID window_id, double* out_time);

}  // namespace kv::ui
