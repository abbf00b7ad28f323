/*
 * Keeps one UI record per ImGui context and answers theme queries from it. The record is reached
 * through the user data of a context hook. The first access allocates it and adds two hooks: one
 * copies the shown theme's style into ImGui at each new frame, the other deletes the record at
 * shutdown. A changed preference therefore shows at once in design_tokens and gui_style, but
 * reaches ImGui's own style with the next new frame.
 */
#include "ui/theme/theme_state.h"

#include <imgui_internal.h>

namespace kv::ui {
namespace {

const ImGuiID kStateHookOwner = ImHashStr("kv_ui_state");

// Walks the context's hook list on each call; null means that the context has no record yet.
UiState* find_state(ImGuiContext* ctx) {
  for (const ImGuiContextHook& hook : ctx->Hooks) {
    if (hook.Owner == kStateHookOwner && hook.Type == ImGuiContextHookType_NewFramePre) {
      return static_cast<UiState*>(hook.UserData);
    }
  }
  return nullptr;
}

// Start of every frame: ImGui draws with the stored style of the theme on screen.
void on_new_frame(ImGuiContext* ctx, ImGuiContextHook* hook) {
  auto* state = static_cast<UiState*>(hook->UserData);
  if (!state->styles_installed) return;
  const Theme theme = shown_theme(*state);
  const GuiStyle& style = state->styles[static_cast<int>(theme)];
  // The whole style is replaced, so direct changes to the context's style last only until the next
  // frame.
  ctx->Style = style.imgui;
  const TextStyleFont body = style.text_styles[static_cast<int>(TextStyle::Body)];
  // When no font matches the body style, the previous default font stays in use.
  if (const FontRef f = find_font(state->fonts, body.family, body.size); f.font != nullptr) {
    ctx->IO.FontDefault = f.font;
  }
}

// Both hooks hold the same pointer, but this callback alone owns the deletion.
void on_shutdown(ImGuiContext*, ImGuiContextHook* hook) {
  delete static_cast<UiState*>(hook->UserData);
  hook->UserData = nullptr;
}

}  // namespace

// The record lives on the heap, so the returned reference stays valid until the context shuts
// down. AddContextHook copies the hook, which is why local hook objects are enough.
UiState& ui_state(ImGuiContext* ctx) {
  if (ctx == nullptr) ctx = ImGui::GetCurrentContext();
  IM_ASSERT(ctx != nullptr);
  if (UiState* s = find_state(ctx)) return *s;
  auto* state = new UiState();
  ImGuiContextHook frame_hook;
  frame_hook.Type = ImGuiContextHookType_NewFramePre;
  frame_hook.Owner = kStateHookOwner;
  frame_hook.Callback = &on_new_frame;
  frame_hook.UserData = state;
  ImGui::AddContextHook(ctx, &frame_hook);
  ImGuiContextHook shutdown_hook;
  shutdown_hook.Type = ImGuiContextHookType_Shutdown;
  shutdown_hook.Owner = kStateHookOwner;
  shutdown_hook.Callback = &on_shutdown;
  shutdown_hook.UserData = state;
  ImGui::AddContextHook(ctx, &shutdown_hook);
  return *state;
}

Theme shown_theme(const UiState& state) {
  switch (state.preference) {
    case ThemePreference::Dark:
      return Theme::Dark;
    case ThemePreference::Light:
      return Theme::Light;
    case ThemePreference::System:
      // With no reported theme and a Light fallback, System resolves to Light.
      return state.system_theme.value_or(state.fallback);
  }
  return Theme::Dark;
}

Theme shown_theme(ImGuiContext* ctx) { return shown_theme(ui_state(ctx)); }

void set_theme_preference(ThemePreference preference, ImGuiContext* ctx) {
  ui_state(ctx).preference = preference;
}

const DesignTokens& design_tokens(ImGuiContext* ctx) {
  return shown_theme(ctx) == Theme::Light ? light_design_tokens() : dark_design_tokens();
}

const GuiStyle& gui_style(ImGuiContext* ctx) {
  const UiState& s = ui_state(ctx);
  // The enum value is the array index, so the order of Theme and of the styles array must agree.
  return s.styles[static_cast<int>(shown_theme(s))];
}

void request_repaint(ImGuiContext* ctx) { ui_state(ctx).repaint_requested = true; }

// Reading clears the flag, so several requests before one call give a single true.
bool take_repaint_request(ImGuiContext* ctx) {
  UiState& s = ui_state(ctx);
  const bool requested = s.repaint_requested;
  s.repaint_requested = false;
  return requested;
}

}  // namespace kv::ui
