#pragma once
// The geometric generators behind the fine-tuning of single openings: bridge grid, back to
// the pad rectangle, resize in the pad's own frame (to a size or to an area), mirror in the
// pad's frame, move, and the inner gap between the two openings of a two-pad part. Each is a
// pure function from a pad, an outline and parameters to a new outline; degenerate input
// gives an unchanged copy. Lengths are mm.
#include <utility>

#include "core/geometry/geometry.h"
#include "core/pads/pad_record.h"
#include "model/stencil.h"

namespace kv {

// The outline minus the bridge strips of a grid of `cell` mm laid over the pad's width x height.
PolygonSet apply_grid_bridge(const PadRecord& pad, const PolygonSet& outline, double cell,
                             double bridge_width);

// The pad's sharp-cornered width x height rectangle in board coordinates ("圆角改直角").
PolygonSet pad_rect_outline(const PadRecord& pad);

// Scales the outline along the pad's own axes so that its box in the pad frame becomes
// target_width x target_height about the same centre (factors limited to 0.05 .. 20).
PolygonSet scale_outline_in_pad_frame(const PadRecord& pad, const PolygonSet& outline,
                                      double target_width, double target_height);

// Scales the outline evenly about its box centre in the pad frame to the target area (mm²).
PolygonSet scale_outline_to_area(const PadRecord& pad, const PolygonSet& outline,
                                 double target_area);

// Mirrors across the pad's y axis (negating local x, "水平镜像") when `across_y_axis`, else
// across its x axis ("垂直镜像"); rings keep their orientation.
PolygonSet mirror_outline_in_pad_frame(const PadRecord& pad, const PolygonSet& outline,
                                       bool across_y_axis);

PolygonSet translate_polygon_set(const PolygonSet& outline, double dx, double dy);

// Two openings measured along the line from the first pad centre to the second.
struct PairGap {
  Point direction{1.0, 0.0};     // unit vector; (1, 0) for centres 1e-6 mm apart or closer
  double centre_distance = 0.0;  // between the pad centres
  double inner_gap = 0.0;        // free distance between the openings, 0 when they touch
  double span = 0.0;             // extent of both openings together
};

// An opening without rings is measured by its pad's outer ring.
PairGap measure_pair_gap(const StencilAperture& first, const StencilAperture& second);

// New outlines of both openings with the inner gap set to `target_gap` (negative counts as 0):
// by moving both apart (or together) by half the change each, or, when `move` is false, by
// moving only their inner edges (each opening keeps at least 0.05 mm along the line).
std::pair<PolygonSet, PolygonSet> set_pair_inner_gap(const StencilAperture& first,
                                                     const StencilAperture& second,
                                                     double target_gap, bool move);

}  // namespace kv
