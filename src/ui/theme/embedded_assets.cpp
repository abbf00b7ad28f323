/*
 * Pulls five asset files into the executable at assembly time and hands each one out as a
 * read-only span of bytes. The macro emits a begin and an end label around each file's contents,
 * and the accessors turn such a pair into a pointer and a length. Nothing is read, allocated or
 * freed at run time.
 */
#include "ui/theme/embedded_assets.h"

// The build passes the file paths (KV_ASSET_*) and rebuilds this file when they change.
#define KV_STRINGIFY2(x) #x
#define KV_STRINGIFY(x) KV_STRINGIFY2(x)

// The path must be a string literal, since it is joined to the neighbouring assembler text. The
// zero byte comes after the end label, so it is not part of the span, and .previous returns to the
// section that was current before.
#define KV_EMBED(symbol, path)                    \
  __asm__(".section .rodata." #symbol             \
          ",\"a\",@progbits\n"                    \
          ".global " #symbol                      \
          "_begin\n"                              \
          ".global " #symbol                      \
          "_end\n"                                \
          ".balign 16\n" #symbol                  \
          "_begin:\n"                             \
          ".incbin \"" path "\"\n" #symbol        \
          "_end:\n"                               \
          ".byte 0\n"                             \
          ".previous\n");                         \
  extern "C" const std::uint8_t symbol##_begin[]; \
  extern "C" const std::uint8_t symbol##_end[];

KV_EMBED(kv_palette_text, KV_ASSET_PALETTE)
KV_EMBED(kv_dark_theme_text, KV_ASSET_DARK_THEME)
KV_EMBED(kv_light_theme_text, KV_ASSET_LIGHT_THEME)
KV_EMBED(kv_inter_font, KV_ASSET_INTER_FONT)
KV_EMBED(kv_icon_font, KV_ASSET_ICON_FONT)

namespace kv::ui {
namespace {
std::span<const std::uint8_t> bytes(const std::uint8_t* begin, const std::uint8_t* end) {
  return {begin, static_cast<std::size_t>(end - begin)};
}
}  // namespace

std::span<const std::uint8_t> embedded_palette_text() {
  return bytes(kv_palette_text_begin, kv_palette_text_end);
}
std::span<const std::uint8_t> embedded_dark_theme_text() {
  return bytes(kv_dark_theme_text_begin, kv_dark_theme_text_end);
}
std::span<const std::uint8_t> embedded_light_theme_text() {
  return bytes(kv_light_theme_text_begin, kv_light_theme_text_end);
}
std::span<const std::uint8_t> embedded_inter_font() {
  return bytes(kv_inter_font_begin, kv_inter_font_end);
}
std::span<const std::uint8_t> embedded_icon_font() {
  return bytes(kv_icon_font_begin, kv_icon_font_end);
}

}  // namespace kv::ui
