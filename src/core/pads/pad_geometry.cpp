/*
 * Stateless numeric and planar helpers: rounding to a saturated integer, even-odd containment,
 * distances that reduce to the nearest point on a segment, and a ring's extent in a turned frame.
 */
#include "core/pads/pad_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kv {

std::int64_t saturating_round(double v) {
  if (std::isnan(v)) return 0;
  const double r = std::round(v);
  // Both limits are tested before the cast, since converting an out-of-range double is undefined;
  // 2^63 itself is one above the largest integer, so equality saturates too.
  if (r <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
  if (r >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(r);
}

bool point_in_ring(Point p, const Ring& ring) {
  const std::size_t n = ring.size();
  if (n < 3) return false;
  bool inside = false;
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    const Point& a = ring[i];
    const Point& b = ring[j];
    // The y test skips horizontal edges, so the divisor is never zero.
    if ((p.y < a.y) != (p.y < b.y) && p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y))
      inside = !inside;
  }
  return inside;
}

Point nearest_on_segment(Point p, Point a, Point b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double len2 = dx * dx + dy * dy;
  // A segment shorter than 1e-6 counts as the point a, which avoids dividing by zero.
  if (len2 < 1e-12) return a;
  double t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2;
  t = std::clamp(t, 0.0, 1.0);
  return {a.x + t * dx, a.y + t * dy};
}

double distance_to_segment(Point p, Point a, Point b) {
  const Point q = nearest_on_segment(p, a, b);
  return std::hypot(p.x - q.x, p.y - q.y);
}

double distance_to_ring(Point p, const Ring& ring) {
  double best = std::numeric_limits<double>::infinity();
  const std::size_t n = ring.size();
  for (std::size_t i = 0; i < n; ++i)
    best = std::min(best, distance_to_segment(p, ring[i], ring[(i + 1) % n]));
  return best;
}

FrameExtent ring_extent_in_frame(const Ring& ring, double deg) {
  if (ring.empty()) return {};
  double c = 1.0, s = 0.0;
  if (deg != 0.0) {
    const double r = deg * 0.017453292519943295;
    c = std::cos(r);
    s = std::sin(r);
  }
  double a0 = std::numeric_limits<double>::infinity(), a1 = -a0, b0 = a0, b1 = -a0;
  for (const Point& p : ring) {
    // Projection on the turned axes: at 90 degrees the point (3, 1) gives a = 1 and b = -3, so
    // width is then measured along y.
    const double a = c * p.x + s * p.y;
    const double b = c * p.y - s * p.x;
    a0 = std::min(a0, a);
    a1 = std::max(a1, a);
    b0 = std::min(b0, b);
    b1 = std::max(b1, b);
  }
  return {a1 - a0, b1 - b0};
}

}  // namespace kv
