/*
 * Fills a context's UI state with the fonts and both theme styles; the fonts go into the atlas and
 * are built before the state receives the font set.
 */
#include "ui/theme/install_fonts.h"

#include <imgui_internal.h>

#include "ui/theme/design_tokens.h"
#include "ui/theme/gui_style.h"
#include "ui/theme/pop_in.h"
#include "ui/theme/theme_state.h"

namespace kv::ui {

void install_fonts(ImGuiContext* ctx) {
  ImFontAtlas& atlas = *ctx->IO.Fonts;
  const FontSet fonts = add_program_fonts(atlas, system_cjk_font());
  build_font_atlas(atlas);
  install_theme(ctx, fonts);
}

void install_theme(ImGuiContext* ctx, const FontSet& fonts) {
  UiState& state = ui_state(ctx);
  state.fonts = fonts;
  state.fallback = Theme::Light;
  state.styles[static_cast<int>(Theme::Dark)] = build_gui_style(dark_design_tokens());
  state.styles[static_cast<int>(Theme::Light)] = build_gui_style(light_design_tokens());
  // Lets the new-frame hook work: it leaves ImGui's style alone until both entries are filled.
  state.styles_installed = true;
  state.preference = ThemePreference::Dark;
  register_pop_in(ctx);
}

}  // namespace kv::ui
