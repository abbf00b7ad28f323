#pragma once
// The tints of the canvas's check highlight, taken from a theme's tokens: findings of warning
// severity in the warning text colour, hints in the info text colour (RGB of the tokens; the
// highlight adds its own alpha). The canvas always uses the dark theme's, whatever theme is
// shown, so start-up hands `check_highlight_tints(dark_design_tokens())` to the App.
#include "render/scene/scene_colours.h"
#include "ui/theme/design_tokens.h"

namespace kv::ui {

HighlightTints check_highlight_tints(const DesignTokens& tokens);

}  // namespace kv::ui
