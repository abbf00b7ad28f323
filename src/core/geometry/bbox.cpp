#include <cmath>

#include "core/geometry/geometry.h"

namespace kv {

bool bbox_valid(const BBox& b) { return b.min_x <= b.max_x && b.min_y <= b.max_y; }

bool bbox_overlaps(const BBox& a, const BBox& b) {
  return bbox_valid(a) && bbox_valid(b) && a.min_x <= b.max_x && b.min_x <= a.max_x &&
         a.min_y <= b.max_y && b.min_y <= a.max_y;
}

void bbox_add(BBox& b, Point p) {
  // std::fmin/fmax ignore a NaN argument.
  b.min_x = std::fmin(b.min_x, p.x);
  b.max_x = std::fmax(b.max_x, p.x);
  b.min_y = std::fmin(b.min_y, p.y);
  b.max_y = std::fmax(b.max_y, p.y);
}

void bbox_add(BBox& b, const BBox& other) {
  if (!bbox_valid(other)) return;
  bbox_add(b, Point{other.min_x, other.min_y});
  bbox_add(b, Point{other.max_x, other.max_y});
}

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
