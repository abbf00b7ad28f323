// Signed area, covered area, centroid and perimeter.
#include <cmath>

#include "core/geometry/kernel.h"

namespace kv {

// Sums are taken relative to the first point: the same value as the shoelace formula over
// absolute coordinates, without the cancellation that board-sized coordinates cause.
double ring_signed_area(const Ring& r) {
  const std::size_t n = r.size();
  if (n < 3) return 0.0;
  const Point o = r[0];
  double twice = 0.0;
  for (std::size_t i = 1; i + 1 < n; ++i) {
    const double x0 = r[i].x - o.x, y0 = r[i].y - o.y;
    const double x1 = r[i + 1].x - o.x, y1 = r[i + 1].y - o.y;
    twice += x0 * y1 - x1 * y0;
  }
  return twice / 2.0;
}

double polygons_area(const PolygonSet& a) {
  double sum = 0.0;
  for (const Ring& r : a) sum += ring_signed_area(r);
  return std::fabs(sum);
}

Point ring_centroid(const Ring& r) {
  if (r.empty()) return {};
  const std::size_t n = r.size();
  const Point o = r[0];
  double twice_area = 0.0, sx = 0.0, sy = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const Point& p = r[i];
    const Point& q = r[(i + 1) % n];
    const double x0 = p.x - o.x, y0 = p.y - o.y, x1 = q.x - o.x, y1 = q.y - o.y;
    const double c = x0 * y1 - x1 * y0;
    twice_area += c;
    sx += (x0 + x1) * c;
    sy += (y0 + y1) * c;
  }
  if (std::fabs(twice_area) < 1e-15 || !std::isfinite(twice_area)) {
    // A point, a line or a degenerate ring: the middle of its box.
    const BBox b = ring_bbox(r);
    const double cx = b.min_x <= b.max_x ? (b.min_x + b.max_x) / 2.0 : 0.0;
    const double cy = b.min_y <= b.max_y ? (b.min_y + b.max_y) / 2.0 : 0.0;
    return {cx, cy};
  }
  return {o.x + sx / (3.0 * twice_area), o.y + sy / (3.0 * twice_area)};
}

double ring_perimeter(const Ring& r) {
  const std::size_t n = r.size();
  if (n < 2) return 0.0;
  double len = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const Point& p = r[i];
    const Point& q = r[(i + 1) % n];
    len += std::hypot(q.x - p.x, q.y - p.y);
  }
  return len;
}

}  // namespace kv
