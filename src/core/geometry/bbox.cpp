/*
 * Grows a default box over the points of rings; without points it stays default.
 */
#include "core/geometry/geometry.h"

namespace kv {

BBox ring_bbox(const Ring& r) {
  BBox b;
  for (const Point& p : r) bbox_add(b, p);
  return b;
}

BBox polygons_bbox(const PolygonSet& s) {
  BBox b;
  for (const Ring& r : s)
    for (const Point& p : r) bbox_add(b, p);
  return b;
}

}  // namespace kv
