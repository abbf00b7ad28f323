/*
 * Presents the embedded palette and theme bytes as text views.
 */
#include "ui/theme/theme_texts.h"

#include "ui/theme/embedded_assets.h"

namespace kv::ui {
namespace {
// The length comes from the span, so the bytes need no terminating zero; the view does not own
// them.
std::string_view as_text(std::span<const std::uint8_t> b) {
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}
}  // namespace

std::string_view palette_text() { return as_text(embedded_palette_text()); }
std::string_view dark_theme_text() { return as_text(embedded_dark_theme_text()); }
std::string_view light_theme_text() { return as_text(embedded_light_theme_text()); }

}  // namespace kv::ui
