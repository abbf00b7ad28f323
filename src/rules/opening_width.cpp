#include "rules/opening_width.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kv {

namespace {

double cross(Point o, Point a, Point b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

}  // namespace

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

double ring_narrowest_width(const Ring& ring) {
  // Buffers reused by the calls of one thread: the rule pass measures every opening.
  thread_local std::vector<Point> pts, hull;
  ring_convex_hull(ring, pts, hull);
  const std::size_t m = hull.size();
  if (m < 3) return 0.0;
  double best = INFINITY;
  // The point farthest from edge i's line moves forward monotonically as i turns.
  std::size_t j = 1;
  for (std::size_t i = 0; i < m; ++i) {
    const Point a = hull[i], b = hull[(i + 1) % m];
    const double len = std::hypot(b.x - a.x, b.y - a.y);
    if (!(len > 0.0)) continue;
    if (j == i) j = (i + 1) % m;
    while (cross(a, b, hull[(j + 1) % m]) >= cross(a, b, hull[j]) && (j + 1) % m != i)
      j = (j + 1) % m;
    best = std::min(best, cross(a, b, hull[j]) / len);
  }
  return std::isfinite(best) ? best : 0.0;
}

double opening_width(const PolygonSet& outline) {
  double width = 0.0;
  for (const Ring& r : outline) width = std::max(width, ring_narrowest_width(r));
  return width;
}

}  // namespace kv
