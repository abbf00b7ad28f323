#include "dfm/mask_overhang.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/geometry/kernel.h"
#include "rules/opening_width.h"

namespace kv {

namespace {

// Grid rounding of the booleans (1 nm) stays well below this; a point of the opening this
// much beyond the tolerance is not taken for rounding.
constexpr double kSlack = 1e-5;
// Area left over by the booleans' rounding alone.
constexpr double kEmptyArea = 1e-9;
// Precision of the distance when it has to be searched.
constexpr double kPrecision = 1e-5;

double cross(Point o, Point a, Point b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

double distance2_to_segment(Point p, Point a, Point b) {
  const double vx = b.x - a.x, vy = b.y - a.y;
  const double len2 = vx * vx + vy * vy;
  double t = len2 > 0.0 ? ((p.x - a.x) * vx + (p.y - a.y) * vy) / len2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  const double dx = p.x - a.x - t * vx, dy = p.y - a.y - t * vy;
  return dx * dx + dy * dy;
}

// Whether the set is one simple convex ring: every turn the same way, and the edges turning
// once around (their x direction changes sign at most twice). +1 counter-clockwise, -1
// clockwise, 0 when not. Booleans put their vertices on a 1 nm grid, so a turn or an x
// direction within that rounding of straight counts as straight.
int convex_orientation(const PolygonSet& s) {
  if (s.size() != 1 || s[0].size() < 3) return 0;
  const Ring& r = s[0];
  const double area = ring_signed_area(r);
  if (!(std::abs(area) > 0.0)) return 0;
  const int sign = area > 0.0 ? 1 : -1;
  const std::size_t n = r.size();
  constexpr double kRounding = 2e-6;  // mm: twice the grid step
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

bool inside_convex(Point p, std::span<const Point> r, int sign) {
  const std::size_t n = r.size();
  for (std::size_t k = 0; k < n; ++k)
    if (sign * cross(r[k], r[k + 1 < n ? k + 1 : 0], p) < 0.0) return false;
  return true;
}

// Distance of p from the area of a convex ring (0 inside or on it).
double distance_to_convex(Point p, std::span<const Point> r, int sign) {
  if (inside_convex(p, r, sign)) return 0.0;
  const std::size_t n = r.size();
  double best = std::numeric_limits<double>::infinity();
  for (std::size_t k = 0; k < n; ++k)
    best = std::min(best, distance2_to_segment(p, r[k], r[k + 1 < n ? k + 1 : 0]));
  return std::sqrt(best);
}

// The opening as the checks against convex pieces read it: its box and the vertices of its
// convex hull (the distance from a convex piece is convex, so these decide).
struct OpeningView {
  BBox box;
  std::span<const Point> hull;
};

// The largest distance of the opening from a convex ring. Stops early once it exceeds
// `enough`.
double reach_beyond_convex(const OpeningView& o, std::span<const Point> r, int sign,
                           double enough) {
  // Most mask openings hold their pad with room to spare: when the corners of the opening's
  // box lie in the piece, so does the opening.
  const Point corners[] = {{o.box.min_x, o.box.min_y},
                           {o.box.max_x, o.box.min_y},
                           {o.box.max_x, o.box.max_y},
                           {o.box.min_x, o.box.max_y}};
  if (std::all_of(std::begin(corners), std::end(corners),
                  [&](Point c) { return inside_convex(c, r, sign); }))
    return 0.0;
  double worst = 0.0;
  for (Point p : o.hull) {
    worst = std::max(worst, distance_to_convex(p, r, sign));
    if (worst > enough) return worst;
  }
  return worst;
}

// A piece as a convex ring: itself when it is one, else its hull when no point of the hull
// lies farther than kNearConvex from the piece (a rounded rectangle built of chords and
// straight edges has steps of the chord error); empty when neither.
struct ConvexPiece {
  std::span<const Point> ring;
  int sign = 0;
};
constexpr double kNearConvex = 1e-3;  // mm

ConvexPiece as_convex(const PolygonSet& s, std::vector<Point>& scratch, std::vector<Point>& hull) {
  if (const int sign = convex_orientation(s); sign != 0) return {s[0], sign};
  if (s.size() != 1 || s[0].size() < 3) return {};
  ring_convex_hull(s[0], scratch, hull);
  const std::size_t h = hull.size();
  if (h < 3) return {};
  // Inside a convex hull, the distance to its boundary is the smallest distance to an edge's
  // line; a pocket between a hull edge and the ring is no deeper than its deepest vertex.
  thread_local std::vector<Point> normals;  // inward unit normal of each hull edge
  normals.resize(h);
  double perimeter = 0.0;
  for (std::size_t k = 0; k < h; ++k) {
    const Point a = hull[k], b = hull[k + 1 < h ? k + 1 : 0];
    const double len = std::hypot(b.x - a.x, b.y - a.y);
    perimeter += len;
    normals[k] = len > 0.0 ? Point{-(b.y - a.y) / len, (b.x - a.x) / len} : Point{};
  }
  // Every vertex near the hull's boundary, and no more area between hull and ring than a
  // band that thin along the hull: no pocket hides behind vertices that hug another edge.
  if (ring_signed_area(hull) - std::abs(ring_signed_area(s[0])) > kNearConvex * perimeter)
    return {};
  for (Point p : s[0]) {
    bool near_boundary = false;
    for (std::size_t k = 0; k < h && !near_boundary; ++k)
      near_boundary =
          (p.x - hull[k].x) * normals[k].x + (p.y - hull[k].y) * normals[k].y <= kNearConvex;
    if (!near_boundary) return {};
  }
  return {hull, 1};
}

bool uncovered(const PolygonSet& part, const PolygonSet& mask, double distance) {
  return polygons_area(subtract_polygons(part, offset_polygons(mask, distance, true))) > kEmptyArea;
}

}  // namespace

std::optional<double> mask_overhang(const PolygonSet& opening, std::span<const MaskPiece> pieces,
                                    double tolerance) {
  return mask_overhang(opening, polygons_bbox(opening), pieces, tolerance);
}

std::optional<double> mask_overhang(const PolygonSet& opening, const BBox& box,
                                    std::span<const MaskPiece> pieces, double tolerance) {
  if (opening.empty()) return std::nullopt;
  const double tol = std::max(tolerance, 0.0);
  bool any_clear = false;
  std::size_t dark = 0;
  for (const MaskPiece& m : pieces) {
    if (!m.polygons || m.polygons->empty()) continue;
    if (m.clear)
      any_clear = true;
    else
      ++dark;
  }
  if (dark == 0) return std::nullopt;

  // Without clear pieces, one convex piece that holds the opening settles it, and every convex
  // piece bounds the distance from above (the union lies nearer than any of its parts).
  double bound = std::numeric_limits<double>::infinity();
  if (!any_clear) {
    thread_local std::vector<Point> points, scratch, opening_hull, piece_hull;
    std::span<const Point> hull;
    if (convex_orientation(opening) != 0) {
      hull = opening.front();
    } else {
      points.clear();
      for (const Ring& r : opening) points.insert(points.end(), r.begin(), r.end());
      ring_convex_hull(points, scratch, opening_hull);
      hull = opening_hull.empty() ? std::span<const Point>(points) : opening_hull;
    }
    const OpeningView view{box, hull};
    bool all_convex = true;
    for (const MaskPiece& m : pieces) {
      if (!m.polygons || m.polygons->empty()) continue;
      const ConvexPiece c = as_convex(*m.polygons, scratch, piece_hull);
      if (c.sign == 0) {
        all_convex = false;
        continue;
      }
      // Past the best bound so far this piece tells nothing more.
      const double reach = reach_beyond_convex(view, c.ring, c.sign, bound);
      if (reach <= tol) return std::nullopt;
      bound = std::min(bound, reach);
    }
    if (dark == 1 && all_convex) return bound;
  }

  std::vector<PolarityItem> items;
  items.reserve(pieces.size());
  for (const MaskPiece& m : pieces)
    if (m.polygons && !m.polygons->empty()) items.push_back({m.polygons, m.clear});
  const PolygonSet mask = compose_dark_clear(items);
  if (mask.empty() || mask.front().empty()) return std::nullopt;

  const PolygonSet out = subtract_polygons(opening, offset_polygons(mask, tol + kSlack, true));
  if (!(polygons_area(out) > kEmptyArea)) return std::nullopt;

  // Search the distance between the tolerance and a bound: no point of the opening lies
  // farther from the mask than from any one point of it.
  const Point m0 = mask.front().front();
  double far = 0.0;
  for (const Ring& ring : opening)
    for (Point p : ring) far = std::max(far, std::hypot(p.x - m0.x, p.y - m0.y));
  double lo = tol, hi = std::min(bound, far) + kSlack;
  for (int step = 0; step < 64 && hi - lo > kPrecision; ++step) {
    const double mid = (lo + hi) / 2.0;
    if (uncovered(out, mask, mid))
      lo = mid;
    else
      hi = mid;
  }
  return std::max((lo + hi) / 2.0, tol + kSlack);
}

}  // namespace kv
