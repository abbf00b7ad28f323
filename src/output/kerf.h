#pragma once
// Laser spot (kerf) compensation and ring sorting shared by the Gerber and DXF writers.
#include "core/geometry/geometry.h"

namespace kv {

// The set grown inwards by half the kerf (round joins). A kerf <= 0 or an empty set gives an
// unchanged copy; an opening the offset would eat (less than 1e-6 mm² left) stays whole.
PolygonSet shrink_for_kerf(const PolygonSet& set, double kerf);

// Copies of the rings of at least 3 points whose shoelace area is strictly positive
// (outer rings) or strictly negative (holes), in input order.
PolygonSet collect_outer_rings(const PolygonSet& set);
PolygonSet collect_hole_rings(const PolygonSet& set);

}  // namespace kv
