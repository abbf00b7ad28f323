#pragma once
// Where a layer lies on the target: the pixel scissor of its bounds, and which of its tiles
// touch the visible rectangle. Every comparison includes the edges, and a layer or tile is
// shifted by the offset it is drawn with (the reference drag offset, or zero).
#include <cstdint>
#include <optional>

#include "render/gl/gpu_types.h"
#include "render/gl/layer_records.h"
#include "render/gl/shader_formats.h"

namespace kv {

// The pixel rectangle (row 0 at the top) of a world box, grown by 3 pixels and clamped to the
// target; the whole target for an empty box or a degenerate projection; none when it lies
// outside.
std::optional<PixelRect> project_bounds_to_scissor(const Mat4f& view_proj, const Box4f& bounds,
                                                   std::uint32_t width, std::uint32_t height);

Box4f shifted(const Box4f& b, Vec2f offset);

// The box, moved by `offset`, touches `visible`.
bool box_touches(const Box4f& box, Vec2f offset, const Box4f& visible);

// The box, moved by `offset`, lies inside `visible`: every kind of the layer is then one draw.
bool box_inside(const Box4f& box, Vec2f offset, const Box4f& visible);

// A range is drawn when it is always visible or touches the view.
bool range_in_view(const TileRange& r, Vec2f offset, const Box4f& visible);

// Some range of the layer with a non-zero count is in view, and whether one of those has
// outline or fill triangles.
struct LayerInView {
  bool visible = false;
  bool has_triangles = false;
};
LayerInView layer_in_view(const LayerGpuEntry& entry, Vec2f offset, const Box4f& visible);

}  // namespace kv
