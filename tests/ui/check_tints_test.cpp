// The check highlight's tints come from the dark theme's tokens, and the App's built-in copy
// (used before start-up hands the tokens over, and headless) is the same.
#include <gtest/gtest.h>

#include "app/scene_view.h"
#include "ui/theme/check_tints.h"
#include "ui/theme/design_tokens.h"

namespace kv::ui {
namespace {

TEST(CheckTints, TheDarkThemesTokensAreTheAppsBuiltInTints) {
  const HighlightTints dark = check_highlight_tints(dark_design_tokens());
  EXPECT_EQ(dark.warning, kDarkCheckTints.warning);
  EXPECT_EQ(dark.hint, kDarkCheckTints.hint);
  // The light theme's hint colour differs, which is why the canvas never takes its tints.
  EXPECT_NE(check_highlight_tints(light_design_tokens()).hint, dark.hint);
}

}  // namespace
}  // namespace kv::ui
