#pragma once
// The width of a stencil opening as the aspect ratio reads it: the narrowest width of each
// ring, whatever the ring's orientation on the board.
#include <vector>

#include "core/geometry/geometry.h"

namespace kv {

// The narrowest width of the ring: the smallest, over the edges of its convex hull, of the
// largest distance of a hull point from that edge's line (rotating calipers). 0 for a ring
// of fewer than three distinct points or of points on one line; points that are not finite
// are left out.
double ring_narrowest_width(const Ring& ring);

// +1 when the ring is convex and counter-clockwise, -1 when convex and clockwise, else 0
// (also for a ring that winds round more than once or has a point that is not finite). Turns
// within the 1 nm rounding of the booleans count as straight.
int ring_convex_orientation(const Ring& ring);

// The convex hull of the ring's finite points into `hull`, counter-clockwise, without
// collinear points; empty for fewer than three points not on one line. `scratch` is working
// space.
void ring_convex_hull(const Ring& ring, std::vector<Point>& scratch, std::vector<Point>& hull);

// The opening's width: the largest narrowest width of its rings (0 without rings). For a
// bridged opening of several windows, the widest window's.
double opening_width(const PolygonSet& outline);

}  // namespace kv
