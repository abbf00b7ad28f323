#pragma once
// The built-in JSONC texts: the colour palette and the dark and light themes.
#include <string_view>

namespace kv::ui {

std::string_view palette_text();
std::string_view dark_theme_text();
std::string_view light_theme_text();

}  // namespace kv::ui
