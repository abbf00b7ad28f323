#pragma once
// Start-up of the user interface on an ImGui context: the fonts (Inter, our icon font and the
// Chinese system font) baked into the context's atlas, light as the fallback theme, the
// dark and light styles derived from their tokens, the dark theme selected and the pop-in
// hook registered. Called once before the first frame; a missing Chinese font is skipped
// without a message, a built-in theme text that cannot be used ends the program.
#include <imgui.h>

#include "ui/theme/fonts.h"

namespace kv::ui {

void install_fonts(ImGuiContext* ctx);

// The same on fonts already built into an atlas the context shares (several contexts, one
// atlas: the tests).
void install_theme(ImGuiContext* ctx, const FontSet& fonts);

}  // namespace kv::ui
