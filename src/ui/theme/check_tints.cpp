/*
 * Copies the premultiplied red, green and blue bytes as they stand and drops alpha.
 */
#include "ui/theme/check_tints.h"

namespace kv::ui {

HighlightTints check_highlight_tints(const DesignTokens& tokens) {
  const Color32 w = tokens.warn_fg_color;
  const Color32 h = tokens.info_text_color;
  return HighlightTints{{w.r, w.g, w.b}, {h.r, h.g, h.b}};
}

}  // namespace kv::ui
