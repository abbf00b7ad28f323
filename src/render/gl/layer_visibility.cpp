/*
 * Projects a world box through the view matrix to a pixel scissor, and tests drawn boxes against
 * the visible rectangle by comparing their edges. layer_in_view walks a layer's tile ranges and
 * puts the non-empty ones through range_in_view, which relies on box_touches unless the range is
 * marked always visible. The functions keep no state and can be called in any order.
 */
#include "render/gl/layer_visibility.h"

#include <algorithm>
#include <cmath>

namespace kv {
namespace {

// The negated comparison also catches NaN, which `v <= 0` would let through to an undefined cast.
std::uint32_t saturate_u32(double v) {
  if (!(v > 0)) return 0;
  if (v >= 4294967295.0) return 4294967295u;
  return static_cast<std::uint32_t>(v);
}

}  // namespace

std::optional<PixelRect> project_bounds_to_scissor(const Mat4f& m, const Box4f& b,
                                                   std::uint32_t width, std::uint32_t height) {
  const PixelRect whole{0, 0, width, height};
  if (b[0] > b[2] || b[1] > b[3]) return whole;
  const float corners[4][2] = {{b[0], b[1]}, {b[2], b[1]}, {b[2], b[3]}, {b[0], b[3]}};
  double lo_x = INFINITY, lo_y = INFINITY, hi_x = -INFINITY, hi_y = -INFINITY;
  for (const auto& c : corners) {
    const float x = c[0], y = c[1], z = 0.1f;
    const float cx = m[0] * x + m[4] * y + m[8] * z + m[12];
    const float cy = m[1] * x + m[5] * y + m[9] * z + m[13];
    const float w = m[3] * x + m[7] * y + m[11] * z + m[15];
    // Checked before the divisions: a corner with w near 0 has no usable pixel position, so the
    // scissor gives up clipping rather than cut the layer off.
    if (!std::isfinite(w) || std::abs(w) < 1e-6f) return whole;
    const double px = (double{cx / w} * 0.5 + 0.5) * width;
    // Clip y points up while rows count down, hence the minus: with height 100, cy / w = 1 gives
    // row 0 and -1 gives row 100.
    const double py = (0.5 - double{cy / w} * 0.5) * height;
    lo_x = std::min(lo_x, px);
    lo_y = std::min(lo_y, py);
    hi_x = std::max(hi_x, px);
    hi_y = std::max(hi_y, py);
  }
  const double w = width, h = height;
  // With width 100, lo_x = 10.4 and hi_x = 20.2 give x0 = 7 and x1 = 24, so 17 columns. A box far
  // to the left clamps both to 0 and yields nullopt below.
  const std::uint32_t x0 = saturate_u32(std::clamp(std::floor(lo_x) - 3, 0.0, w));
  const std::uint32_t y0 = saturate_u32(std::clamp(std::floor(lo_y) - 3, 0.0, h));
  const std::uint32_t x1 = saturate_u32(std::clamp(std::ceil(hi_x) + 3, 0.0, w));
  const std::uint32_t y1 = saturate_u32(std::clamp(std::ceil(hi_y) + 3, 0.0, h));
  if (x1 <= x0 || y1 <= y0) return std::nullopt;
  return PixelRect{x0, y0, x1 - x0, y1 - y0};
}

Box4f shifted(const Box4f& b, Vec2f o) {
  return {b[0] + o[0], b[1] + o[1], b[2] + o[0], b[3] + o[1]};
}

bool box_touches(const Box4f& b, Vec2f o, const Box4f& v) {
  return v[2] >= b[0] + o[0] && b[2] + o[0] >= v[0] && v[3] >= b[1] + o[1] && b[3] + o[1] >= v[1];
}

bool box_inside(const Box4f& b, Vec2f o, const Box4f& v) {
  return v[0] <= b[0] + o[0] && b[2] + o[0] <= v[2] && b[1] + o[1] >= v[1] && v[3] >= b[3] + o[1];
}

bool range_in_view(const TileRange& r, Vec2f offset, const Box4f& visible) {
  return r.always_visible || box_touches(r.bbox, offset, visible);
}

LayerInView layer_in_view(const LayerGpuEntry& entry, Vec2f offset, const Box4f& visible) {
  LayerInView out;
  for (const GpuMeshGroup& g : entry.groups) {
    for (const TileRange& r : g.tile_ranges) {
      // Tested before the view, so an always_visible tile without geometry does not make the layer
      // visible.
      const bool counted =
          r.outline_count || r.outline_instance_count || r.fill_count || r.fill_instance_count;
      if (!counted || !range_in_view(r, offset, visible)) continue;
      out.visible = true;
      out.has_triangles = out.has_triangles || r.outline_count || r.fill_count;
    }
  }
  return out;
}

}  // namespace kv
