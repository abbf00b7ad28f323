#pragma once
// Files compiled into the program: the theme texts, the Latin typeface and our icon font.
// The bytes live in the executable's read-only data for the whole run.
#include <cstdint>
#include <span>

namespace kv::ui {

std::span<const std::uint8_t> embedded_palette_text();
std::span<const std::uint8_t> embedded_dark_theme_text();
std::span<const std::uint8_t> embedded_light_theme_text();
std::span<const std::uint8_t> embedded_inter_font();
std::span<const std::uint8_t> embedded_icon_font();

}  // namespace kv::ui
