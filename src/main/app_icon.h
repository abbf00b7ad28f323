#pragma once
// The program's built-in 64 × 64 icon (RGBA, straight alpha, rows top to bottom): the window
// icon, the in-app icon texture and the desktop's icon files; and a small PNG writer for the
// latter.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace kv {

inline constexpr int kIconSize = 64;
inline constexpr std::size_t kIconBytes = kIconSize * kIconSize * 4;  // 16 384

// The application icon: a blue tile carrying a steel foil cut for a chip's pads.
const std::array<std::uint8_t, kIconBytes>& app_icon_rgba();
// The project-file icon: the same foil on a white sheet with a folded corner.
const std::array<std::uint8_t, kIconBytes>& document_icon_rgba();

// A PNG file of an RGBA image (8 bits per channel, uncompressed deflate blocks).
std::string encode_png(std::span<const std::uint8_t> rgba, int width, int height);

}  // namespace kv
