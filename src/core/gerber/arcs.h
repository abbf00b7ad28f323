#pragma once
// Flattening of circular interpolation (G02/G03 under G74 single- or G75 multi-quadrant).
#include <vector>

#include "core/geometry/geometry.h"

namespace kv {

// The arc from `start` to `end` about the centre given by the offsets (i, j), as a polyline of
// at least three points whose last point is exactly `end`. The chord error is 0.0005 mm.
std::vector<Point> interpolate_arc(Point start, Point end, double i, double j, bool clockwise,
                                   bool multi_quadrant);

}  // namespace kv
