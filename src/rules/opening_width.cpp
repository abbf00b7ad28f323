#include "rules/opening_width.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "core/geometry/kernel.h"

namespace kv {

namespace {

double cross(Point o, Point a, Point b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

}  // namespace

int ring_convex_orientation(const Ring& r) {
  const std::size_t n = r.size();
  if (n < 3) return 0;
  const double area = ring_signed_area(r);
  if (!(std::abs(area) > 0.0)) return 0;
  const int sign = area > 0.0 ? 1 : -1;
  constexpr double kRounding = 2e-6;  // mm: twice the grid step of the booleans
  int changes = 0;
  int first_dir = 0, last_dir = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const Point a = r[k], b = r[k + 1 < n ? k + 1 : 0], c = r[k + 2 < n ? k + 2 : k + 2 - n];
    if (!std::isfinite(a.x) || !std::isfinite(a.y)) return 0;
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double span = std::abs(dx) + std::abs(dy) + std::abs(c.x - b.x) + std::abs(c.y - b.y);
    if (sign * cross(a, b, c) < -kRounding * span) return 0;
    if (std::abs(dx) <= kRounding) continue;
    const int dir = dx > 0.0 ? 1 : -1;
    if (last_dir != 0 && dir != last_dir) ++changes;
    if (first_dir == 0) first_dir = dir;
    last_dir = dir;
  }
  if (first_dir != 0 && first_dir != last_dir) ++changes;  // from the last edge to the first
  return changes <= 2 ? sign : 0;
}

// Monotone chain.
void ring_convex_hull(const Ring& ring, std::vector<Point>& pts, std::vector<Point>& hull) {
  pts.clear();
  for (Point p : ring)
    if (std::isfinite(p.x) && std::isfinite(p.y)) pts.push_back(p);
  std::sort(pts.begin(), pts.end(),
            [](Point a, Point b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  pts.erase(std::unique(pts.begin(), pts.end()), pts.end());
  hull.clear();
  if (pts.size() < 3) return;
  hull.resize(2 * pts.size());
  std::size_t k = 0;
  for (Point p : pts) {
    while (k >= 2 && cross(hull[k - 2], hull[k - 1], p) <= 0.0) --k;
    hull[k++] = p;
  }
  const std::size_t lower = k + 1;
  for (std::size_t i = pts.size() - 1; i-- > 0;) {
    while (k >= lower && cross(hull[k - 2], hull[k - 1], pts[i]) <= 0.0) --k;
    hull[k++] = pts[i];
  }
  hull.resize(k - 1);  // the last point repeats the first
  if (hull.size() < 3) hull.clear();
}

namespace {

// Rotating calipers over a convex ring, counter-clockwise.
double calipers(std::span<const Point> hull) {
  const std::size_t m = hull.size();
  if (m < 3) return 0.0;
  // Compared as squares of (distance × edge length) ÷ edge length, rooted once at the end.
  auto next = [m](std::size_t x) { return x + 1 == m ? 0 : x + 1; };
  double best2 = INFINITY;
  // The point farthest from edge i's line moves forward monotonically as i turns.
  std::size_t j = 1;
  for (std::size_t i = 0; i < m; ++i) {
    const Point a = hull[i], b = hull[next(i)];
    const double len2 = (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y);
    if (!(len2 > 0.0)) continue;
    if (j == i) j = next(i);
    double c = cross(a, b, hull[j]);
    for (std::size_t k = next(j); k != i; k = next(k)) {
      const double ck = cross(a, b, hull[k]);
      if (ck < c) break;
      j = k;
      c = ck;
    }
    best2 = std::min(best2, c * c / len2);
  }
  return std::isfinite(best2) ? std::sqrt(best2) : 0.0;
}

}  // namespace

double ring_narrowest_width(const Ring& ring) {
  // Buffers reused by the calls of one thread: the rule pass measures every opening.
  thread_local std::vector<Point> pts, hull;
  // A convex ring (most openings) is its own hull, turned counter-clockwise.
  const int sign = ring_convex_orientation(ring);
  if (sign > 0) return calipers(ring);
  if (sign < 0) {
    hull.assign(ring.rbegin(), ring.rend());
  } else {
    ring_convex_hull(ring, pts, hull);
  }
  return calipers(hull);
}

double opening_width(const PolygonSet& outline) {
  double width = 0.0;
  for (const Ring& r : outline) width = std::max(width, ring_narrowest_width(r));
  return width;
}

}  // namespace kv
