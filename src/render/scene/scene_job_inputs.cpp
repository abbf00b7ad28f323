/*
 * Selects apertures by testing their pad centres against rectangles, and turns a percentage into a
 * cut position across the board.
 */
#include "render/scene/scene_job_inputs.h"

#include "render/scene/mesh.h"

namespace kv {

namespace {

bool inside(const Point& p, const std::array<double, 4>& b) {
  return p.x >= b[0] && p.y >= b[1] && p.x <= b[2] && p.y <= b[3];
}

}  // namespace

std::vector<StencilAperture> filter_apertures_for_compare(
    std::span<const StencilAperture> apertures,
    const std::optional<std::array<double, 4>>& compare_box,
    std::span<const std::array<double, 4>> ignore_areas) {
  std::vector<StencilAperture> out;
  for (const StencilAperture& a : apertures) {
    if (compare_box && !inside(a.pad.center, *compare_box)) continue;
    bool ignored = false;
    for (const auto& area : ignore_areas) ignored = ignored || inside(a.pad.center, area);
    if (!ignored) out.push_back(a);
  }
  return out;
}

std::optional<float> section_cut_y(const BBox& board_box, bool cut_on, float percent) {
  if (!cut_on || !bbox_valid(board_box)) return std::nullopt;
  // Computed in double and narrowed last: a box from y 10 to 50 at 25 percent gives 20. The
  // percentage is not clamped, so values outside 0 to 100 put the plane beyond the board.
  return to_f32(board_box.min_y +
                static_cast<double>(percent) / 100.0 * (board_box.max_y - board_box.min_y));
}

}  // namespace kv
