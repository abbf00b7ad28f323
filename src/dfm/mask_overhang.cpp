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

// The orientation of a set of one convex ring (+1 counter-clockwise, -1 clockwise), else 0.
int convex_orientation(const PolygonSet& s) {
  return s.size() == 1 ? ring_convex_orientation(s[0]) : 0;
}

// Whether p lies in a convex ring (on it counts): the fan of triangles from its first vertex,
// searched by halves.
bool inside_convex(Point p, std::span<const Point> r, int sign) {
  const std::size_t n = r.size();
  const Point o = r[0];
  if (sign * cross(o, r[1], p) < 0.0 || sign * cross(o, r[n - 1], p) > 0.0) return false;
  std::size_t lo = 1, hi = n - 1;  // p lies in the wedge between r[lo] and r[hi]
  while (hi - lo > 1) {
    const std::size_t mid = (lo + hi) / 2;
    if (sign * cross(o, r[mid], p) >= 0.0)
      lo = mid;
    else
      hi = mid;
  }
  return sign * cross(r[lo], r[hi], p) >= 0.0;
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

// The largest distance of the opening (given by the vertices of its convex hull: the
// distance from a convex piece is convex, so these decide) from a convex ring. Stops early
// once it exceeds `enough`.
double reach_beyond_convex(std::span<const Point> hull, std::span<const Point> r, int sign,
                           double enough) {
  double worst = 0.0;
  for (Point p : hull) {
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
  const Ring& r = s[0];
  ring_convex_hull(r, scratch, hull);
  const std::size_t h = hull.size(), n = r.size();
  if (h < 3) return {};
  // The hull's vertices are vertices of the ring, met in the same turn along a simple ring:
  // walking the ring, every vertex between two of them lies in the pocket behind that hull
  // edge, no deeper than kNearConvex below it.
  const int dir = ring_signed_area(r) > 0.0 ? 1 : -1;
  std::size_t start = n;
  for (std::size_t k = 0; k < n && start == n; ++k)
    if (r[k] == hull[0]) start = k;
  if (start == n) return {};
  std::size_t j = 0;  // the pocket behind hull edge j
  for (std::size_t step = 1; step <= n; ++step) {
    const std::size_t k = dir > 0 ? (start + step) % n : (start + n - step % n) % n;
    const Point p = r[k];
    const Point a = hull[j], b = hull[(j + 1) % h];
    if (p == b) {
      j = (j + 1) % h;
      continue;
    }
    const double len = std::hypot(b.x - a.x, b.y - a.y);
    if (!(len > 0.0) || cross(a, b, p) / len > kNearConvex) return {};
  }
  if (j != 0) return {};  // the walk did not come round the hull once
  return {hull, 1};
}

// Whether the segment passes through the open interior of the box (Liang-Barsky clipping).
bool enters_interior(Point a, Point b, const BBox& box) {
  if (std::max(a.x, b.x) <= box.min_x || std::min(a.x, b.x) >= box.max_x ||
      std::max(a.y, b.y) <= box.min_y || std::min(a.y, b.y) >= box.max_y)
    return false;
  double t0 = 0.0, t1 = 1.0;
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double p[] = {-dx, dx, -dy, dy};
  const double q[] = {a.x - box.min_x, box.max_x - a.x, a.y - box.min_y, box.max_y - a.y};
  for (int k = 0; k < 4; ++k) {
    if (p[k] == 0.0) {
      if (q[k] < 0.0) return false;
      continue;
    }
    const double t = q[k] / p[k];
    if (p[k] < 0.0)
      t0 = std::max(t0, t);
    else
      t1 = std::min(t1, t);
    if (t0 > t1) return false;
  }
  const double t = (t0 + t1) / 2.0;
  const double mx = a.x + t * dx, my = a.y + t * dy;
  return box.min_x < mx && mx < box.max_x && box.min_y < my && my < box.max_y;
}

// Whether the box lies in the covered area of the set (non-zero winding): no edge passes
// through its interior, so the winding is the same all over it, and its centre is covered.
bool box_inside(const BBox& box, const PolygonSet& set) {
  const Point c{(box.min_x + box.max_x) / 2.0, (box.min_y + box.max_y) / 2.0};
  int winding = 0;
  for (const Ring& r : set) {
    const std::size_t n = r.size();
    if (n < 3) continue;
    for (std::size_t k = 0; k < n; ++k) {
      const Point a = r[k], b = r[k + 1 < n ? k + 1 : 0];
      if (enters_interior(a, b, box)) return false;
      if (a.y <= c.y) {
        if (b.y > c.y && cross(a, b, c) > 0.0) ++winding;
      } else if (b.y <= c.y && cross(a, b, c) < 0.0) {
        --winding;
      }
    }
  }
  return winding != 0;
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

  // Without clear pieces, one piece that holds the opening's box settles it (the usual mask
  // opening, larger than its pad); so does one convex piece that holds the opening within the
  // tolerance. When none does, every convex piece bounds the distance from above (the union
  // lies nearer than any of its parts). Only a piece whose box, grown by what is allowed,
  // holds the opening's box can hold the opening.
  double bound = std::numeric_limits<double>::infinity();
  if (!any_clear) {
    auto may_hold = [&](const MaskPiece& m, double grow) {
      const BBox b = bbox_valid(m.box) ? m.box : polygons_bbox(*m.polygons);
      return b.min_x - grow <= box.min_x && b.min_y - grow <= box.min_y &&
             b.max_x + grow >= box.max_x && b.max_y + grow >= box.max_y;
    };
    auto usable = [](const MaskPiece& m) { return m.polygons && !m.polygons->empty(); };
    for (const MaskPiece& m : pieces)
      if (usable(m) && may_hold(m, 0.0) && box_inside(box, *m.polygons)) return std::nullopt;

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
    for (const MaskPiece& m : pieces) {
      if (!usable(m) || !may_hold(m, tol)) continue;
      const ConvexPiece c = as_convex(*m.polygons, scratch, piece_hull);
      // Giving up on the piece at the first vertex too far out.
      if (c.sign != 0 && reach_beyond_convex(hull, c.ring, c.sign, tol) <= tol) return std::nullopt;
    }
    bool all_convex = true;
    for (const MaskPiece& m : pieces) {
      if (!usable(m)) continue;
      const ConvexPiece c = as_convex(*m.polygons, scratch, piece_hull);
      if (c.sign == 0) {
        all_convex = false;
        continue;
      }
      // Past the best bound so far this piece tells nothing more.
      bound = std::min(bound, reach_beyond_convex(hull, c.ring, c.sign, bound));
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
