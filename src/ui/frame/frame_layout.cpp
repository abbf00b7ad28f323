/*
 * Rounds the split view's ends, then derives both panes from one width.
 */
#include "ui/frame/frame_layout.h"

#include <cmath>

namespace kv::ui {

namespace {

float round_to_32nd(float v) { return std::round(v * 32.0f) / 32.0f; }

}  // namespace

SplitPanes split_panes(float x0, float x1) {
  x0 = round_to_32nd(x0);
  x1 = round_to_32nd(x1);
  // A span of 0..10 still gives 20-point panes, so the right one ends at 46, past x1.
  const float w = std::max((x1 - x0 - kSplitGap) * 0.5f, 20.0f);
  return {{x0, x0 + w}, {x0 + w + kSplitGap, x0 + 2.0f * w + kSplitGap}};
}

}  // namespace kv::ui
