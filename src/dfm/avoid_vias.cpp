/*
 * Gathers circles for the holes near one opening, then removes them from its outline in a single
 * subtraction.
 */
#include "dfm/avoid_vias.h"

#include <algorithm>

#include "core/geometry/kernel.h"

namespace kv {

PolygonSet avoid_vias(const StencilAperture& aperture, const std::vector<Hole>& holes,
                      double clearance) {
  PolygonSet subject =
      aperture.outline.empty() ? PolygonSet{aperture.pad.outline} : aperture.outline;
  const BBox box = polygons_bbox(subject);
  if (!bbox_valid(box)) return subject;
  const double c = clearance > 0.0 ? clearance : 0.0;  // negative or NaN: none
  PolygonSet cuts;
  for (const Hole& h : holes) {
    // Diameter 0.3 with clearance 0.1 gives r = 0.25, hence a circle of diameter 0.5.
    const double r = h.diameter / 2.0 + c;
    if (h.x - r <= box.max_x && h.x + r >= box.min_x && h.y - r <= box.max_y &&
        h.y + r >= box.min_y)
      cuts.push_back(circle_polygon(h.x, h.y, 2.0 * r));
  }
  // With no hole in reach, the outline returns point for point as it came.
  if (cuts.empty()) return subject;
  return subtract_polygons(subject, cuts);
}

}  // namespace kv
