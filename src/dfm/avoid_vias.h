#pragma once
// The via-avoidance edit: cuts clearance circles around drill holes out of an opening.
#include <vector>

#include "core/drill/hole.h"
#include "core/geometry/geometry.h"
#include "model/stencil.h"

namespace kv {

// The opening's outline (or the pad's outer contour when the outline has no ring) minus a
// circle of diameter + 2 * clearance around every hole whose square reaches the outline's
// box. A negative clearance counts as 0. Never fails.
PolygonSet avoid_vias(const StencilAperture& aperture, const std::vector<Hole>& holes,
                      double clearance);

}  // namespace kv
