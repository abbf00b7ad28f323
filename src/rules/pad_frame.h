#pragma once
// Shapes laid out in a pad's own frame: origin at the pad centre, axes turned counter-clockwise
// by the pad's rotation (no turn when it is exactly 0); `width` runs along the frame's x axis.
#include <vector>

#include "core/geometry/geometry.h"
#include "core/pads/pad_record.h"

namespace kv {

// Points of the pad frame turned by the pad's rotation and moved to its centre.
Ring pad_local_to_board(const PadRecord& pad, const std::vector<Point>& local);

// The bridge strips of a grid of `cell` mm over the pad, each `bridge_width` wide and
// overshooting the pad by 0.05 mm, in board coordinates; empty for a pad of one cell.
PolygonSet grid_bridges(const PadRecord& pad, double cell, double bridge_width);

// The triangle of a V notch cut into the pad edge that faces (dx, dy), the vector from the pad
// centre to its component's centre; depth and base width in percent of the pad's size.
PolygonSet v_notch_cut(const PadRecord& pad, double dx, double dy, double depth_pct,
                       double width_pct);

// Every point scaled about the pad centre along the pad's own axes.
PolygonSet scale_in_pad_frame(const PadRecord& pad, const PolygonSet& rings, double sx, double sy);

// Every point scaled about the pad centre by `along_long` along the pad's long side and by
// `along_short` along its short side, whichever of its own axes each lies on (a square pad's
// long side is its x axis). The same pad drawn as w × h or as h × w turned by 90° gives the
// same result.
PolygonSet scale_along_pad_sides(const PadRecord& pad, const PolygonSet& rings, double along_long,
                                 double along_short);

}  // namespace kv

namespace kv {

// Board points in the pad's own frame: the inverse of pad_local_to_board.
Ring pad_board_to_local(const PadRecord& pad, const Ring& board);

}  // namespace kv
