#pragma once
// The 2-D view of the renderer benchmarks: a whole scene in a 1440 x 900 view. Header only
// (each .cpp of bench/ is a program of its own).
#include <algorithm>
#include <cstdint>

#include "render/gl/viewport_callback.h"

namespace kv::bench {

inline constexpr std::uint32_t kViewWidth = 1440;
inline constexpr std::uint32_t kViewHeight = 900;

// The whole of `bounds` (mm) in view with a 5 % margin, moved `pan_mm` to the right.
inline ViewportCallback whole_scene_view(const SharedRenderScene& scene, const Box4f& bounds,
                                         float pan_mm, std::uint64_t generation,
                                         bool navigating = false) {
  const Box4f b = bounds;
  const float cx = (b[0] + b[2]) / 2 + pan_mm, cy = (b[1] + b[3]) / 2;
  const float mm_per_px = std::max((b[2] - b[0]) / kViewWidth, (b[3] - b[1]) / kViewHeight) * 1.05f;
  const float sx = 2 / (kViewWidth * mm_per_px), sy = 2 / (kViewHeight * mm_per_px);
  ViewportCallback p;
  p.view_proj = {sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, 1, 0, -cx * sx, -cy * sy, 0, 1};
  p.clear_color = {0.068, 0.072, 0.082, 1.0};
  p.visible_rect = {cx - kViewWidth * mm_per_px / 2, cy - kViewHeight * mm_per_px / 2,
                    cx + kViewWidth * mm_per_px / 2, cy + kViewHeight * mm_per_px / 2};
  p.scene_generation = generation;
  p.width_px = kViewWidth;
  p.height_px = kViewHeight;
  p.scene = scene;
  p.camera_pos = {cx, cy, 5};
  p.navigating = navigating;
  return p;
}

}  // namespace kv::bench
