/*
 * Makes menus grow into place by rescaling their finished geometry just before ImGui renders it.
 * The registered hook notes in the shared UI state when a menu became visible, turns the time
 * since then into a scale, and applies that to the menu's draw list and to those of the active
 * windows inside it. While the scale is below 1 a repaint is requested, so the motion goes on
 * without user input.
 */
#include "ui/theme/pop_in.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ui/theme/theme_state.h"

namespace kv::ui {
namespace {

const ImGuiID kPopInHookOwner = ImHashStr("kv_popup_animation");

// Menus, sub-menus and context menus: ImGui popups that are neither modal windows, tooltips
// nor the drop-down list of a combo box.
bool is_menu(const ImGuiWindow* w) {
  if ((w->Flags & ImGuiWindowFlags_Popup) == 0) return false;
  if ((w->Flags & (ImGuiWindowFlags_Modal | ImGuiWindowFlags_Tooltip)) != 0) return false;
  // ImGui names the combo lists "##Combo_" plus a number, so the first 8 characters are enough to
  // tell them apart.
  return std::strncmp(w->Name, "##Combo_", 8) != 0;
}

// Snaps a coordinate to the nearest 1/32, for example 10.02 to 10.03125.
float round_to_32th(float v) { return std::round(v * 32.0f) / 32.0f; }

void on_render(ImGuiContext* ctx, ImGuiContextHook*) { apply_pop_in(ctx); }

}  // namespace

void scale_draw_list(ImDrawList* list, ImVec2 pivot, float s) {
  const auto scaled = [&](ImVec2 p) {
    return ImVec2(pivot.x + (p.x - pivot.x) * s, pivot.y + (p.y - pivot.y) * s);
  };
  for (ImDrawVert& v : list->VtxBuffer) v.pos = scaled(v.pos);
  // Clip rectangles must follow the vertices, so that scrolled content is still cut at the edge of
  // the shrunken window.
  for (ImDrawCmd& cmd : list->CmdBuffer) {
    const ImVec2 a = scaled({cmd.ClipRect.x, cmd.ClipRect.y});
    const ImVec2 b = scaled({cmd.ClipRect.z, cmd.ClipRect.w});
    cmd.ClipRect = ImVec4(a.x, a.y, b.x, b.y);
  }
}

float pop_in_factor(ImGuiContext* ctx, double opened_at) {
  const float d = gui_style(ctx).animation_time;
  if (d <= 0.0f) return 1.0f;
  // Half a frame is added so that the first visible frame already shows some growth. With frames
  // of 1/60 s and a duration of 0.065 s, t is about 0.128, e about 0.337 and the scale about
  // 0.973.
  const float elapsed = static_cast<float>(ctx->Time - opened_at) + 0.5f * ctx->IO.DeltaTime;
  const float t = std::clamp(elapsed / std::min(d, kPopInMaxDuration), 0.0f, 1.0f);
  const float e = 1.0f + (t - 1.0f) * (t - 1.0f) * (t - 1.0f);
  const float s = (1.0f - e) * kPopInStartScale + e;
  if (s < 1.0f) request_repaint(ctx);
  return s;
}

void apply_pop_in(ImGuiContext* ctx) {
  UiState& state = ui_state(ctx);
  // Record when each menu became visible (ImGui lays a new popup out unseen for a frame
  // first); forget the ones that are not shown, so that reopening starts again.
  for (ImGuiWindow* w : ctx->Windows) {
    if (!is_menu(w)) continue;
    if (!w->Active || w->Hidden) {
      state.appeared_at.erase(w->ID);
    } else if (!state.appeared_at.contains(w->ID)) {
      state.appeared_at[w->ID] = ctx->Time;
    }
  }
  // This test comes after the recording loop, so popup_appeared_at has its times even when
  // animation is off.
  if (gui_style(ctx).animation_time <= 0.0f) return;
  for (ImGuiWindow* w : ctx->Windows) {
    if (!w->Active || w->Hidden || !is_menu(w) || w->DrawList->VtxBuffer.Size == 0) continue;
    const auto it = state.appeared_at.find(w->ID);
    if (it == state.appeared_at.end()) continue;
    const float s = pop_in_factor(ctx, it->second);
    if (s >= 1.0f) continue;
    const ImVec2 pivot(round_to_32th(w->Pos.x), round_to_32th(w->Pos.y));
    // Windows rooted in the menu have draw lists of their own; sharing the menu's pivot and scale
    // keeps them lined up with it.
    for (ImGuiWindow* part : ctx->Windows) {
      if (part == w || (part->RootWindow == w && part->Active)) {
        scale_draw_list(part->DrawList, pivot, s);
      }
    }
  }
}

void register_pop_in(ImGuiContext* ctx) {
  // A second hook would scale the same vertices twice in one frame, so repeated calls leave the
  // first one in place.
  for (const ImGuiContextHook& hook : ctx->Hooks) {
    if (hook.Owner == kPopInHookOwner) return;
  }
  ImGuiContextHook hook;
  // At this point the frame has ended and the windows' vertices are complete, but the draw data is
  // not yet gathered.
  hook.Type = ImGuiContextHookType_RenderPre;
  hook.Owner = kPopInHookOwner;
  hook.Callback = &on_render;
  ImGui::AddContextHook(ctx, &hook);
}

// Returns false and leaves out_time untouched when the window is not a menu the hook has seen on
// screen.
bool popup_appeared_at(ImGuiContext* ctx, ImGuiID window_id, double* out_time) {
  const UiState& state = ui_state(ctx);
  const auto it = state.appeared_at.find(window_id);
  if (it == state.appeared_at.end()) return false;
  *out_time = it->second;
  return true;
}

}  // namespace kv::ui
