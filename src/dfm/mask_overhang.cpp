#include "dfm/mask_overhang.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/geometry/kernel.h"
#include "dfm/shape_distance.h"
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

// Distance of p from the covered area of the set (0 inside or on it).
double distance_to_set(Point p, const PolygonSet& set) {
  if (point_covered(set, p)) return 0.0;
  double best = std::numeric_limits<double>::infinity();
  for (const Ring& r : set) {
    const std::size_t n = r.size();
    for (std::size_t k = 0; k < n; ++k)
      best = std::min(best, distance2_to_segment(p, r[k], r[k + 1 < n ? k + 1 : 0]));
  }
  return std::sqrt(best);
}

// What the distance is measured from: convex pieces (a point in one is at 0 from it), or the
// edges of a composed mask (a point it covers is at 0 from the mask, however far from its
// edges).
struct ConvexElements {
  std::span<const ConvexPiece> pieces;
  std::size_t size() const { return pieces.size(); }
  double distance(std::size_t k, Point p) const {
    return distance_to_convex(p, pieces[k].ring, pieces[k].sign);
  }
  bool covers(Point) const { return false; }
};

struct EdgeElements {
  const PolygonSet& mask;
  std::span<const std::pair<Point, Point>> edges;
  std::size_t size() const { return edges.size(); }
  double distance(std::size_t k, Point p) const {
    return std::sqrt(distance2_to_segment(p, edges[k].first, edges[k].second));
  }
  bool covers(Point p) const { return point_covered(mask, p); }
};

// The largest distance of the opening's outline from the elements, to `eps`, by branch and
// bound along each edge: along a segment the distance from a convex element is convex, so
// over a span it stays below the larger of its ends, and the smallest of these over the
// elements bounds the span. Values up to `floor` are not told apart (the result is then at
// most floor + eps). Nothing when the search grows too large.
template <class Elements>
std::optional<double> reach_along_outline(const PolygonSet& opening, const Elements& el,
                                          double floor, double eps) {
  const std::size_t ne = el.size();
  struct Measure {
    std::size_t at;  // its distance from each element, in `dist`
    double nearest;  // from the elements (0 when covered)
    bool covered;
  };
  thread_local std::vector<double> dist;
  auto measure = [&](Point p) {
    Measure m{dist.size(), std::numeric_limits<double>::infinity(), el.covers(p)};
    for (std::size_t k = 0; k < ne; ++k) {
      dist.push_back(el.distance(k, p));
      m.nearest = std::min(m.nearest, dist.back());
    }
    if (m.covered) m.nearest = 0.0;
    return m;
  };
  struct Span {
    double t0, t1;
    Measure m0, m1;
  };
  thread_local std::vector<Span> stack;
  double best = 0.0;
  int evaluations = 0;
  for (const Ring& r : opening) {
    const std::size_t n = r.size();
    for (std::size_t k = 0; k < n; ++k) {
      const Point a = r[k], b = r[k + 1 < n ? k + 1 : 0];
      const double len = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
      dist.clear();
      stack.clear();
      const Measure ma = measure(a), mb = measure(b);
      best = std::max({best, ma.nearest, mb.nearest});
      stack.push_back({0.0, 1.0, ma, mb});
      while (!stack.empty()) {
        const Span sp = stack.back();
        stack.pop_back();
        // Both ends covered and nearer to each other than to the mask's edges: covered all
        // along.
        const double span_len = (sp.t1 - sp.t0) * len;
        if (sp.m0.covered && sp.m1.covered) {
          double e0 = std::numeric_limits<double>::infinity(), e1 = e0;
          for (std::size_t q = 0; q < ne; ++q) {
            e0 = std::min(e0, dist[sp.m0.at + q]);
            e1 = std::min(e1, dist[sp.m1.at + q]);
          }
          if (e0 + e1 >= span_len) continue;
        }
        double bound = std::numeric_limits<double>::infinity();
        for (std::size_t q = 0; q < ne; ++q)
          bound = std::min(bound, std::max(dist[sp.m0.at + q], dist[sp.m1.at + q]));
        if (bound <= std::max(best, floor) + eps) continue;
        if (++evaluations > 20000) return std::nullopt;
        const double tm = (sp.t0 + sp.t1) / 2.0;
        const Measure mm = measure({a.x + tm * (b.x - a.x), a.y + tm * (b.y - a.y)});
        best = std::max(best, mm.nearest);
        stack.push_back({sp.t0, tm, sp.m0, mm});
        stack.push_back({tm, sp.t1, mm, sp.m1});
      }
    }
  }
  return best;
}

// The area of the part farther than `distance` from the mask.
double area_beyond(const PolygonSet& part, const PolygonSet& mask, double distance) {
  return polygons_area(subtract_polygons(part, offset_polygons(mask, distance, true)));
}

std::optional<double> overhang_of(const PolygonSet& opening, const BBox& box,
                                  std::span<const MaskPiece> pieces, double tolerance) {
  if (opening.empty()) return std::nullopt;
  const double tol = std::max(tolerance, 0.0);
  auto usable = [](const MaskPiece& m) { return m.polygons && !m.polygons->empty(); };
  bool any_clear = false;
  std::size_t dark = 0;
  for (const MaskPiece& m : pieces) {
    if (!usable(m)) continue;
    if (m.clear)
      any_clear = true;
    else
      ++dark;
  }
  if (dark == 0) return std::nullopt;

  // The distance along the outline, when a search finds it.
  std::optional<double> outline;
  if (!any_clear) {
    // One piece that holds the opening's box settles it (the usual mask opening, larger than
    // its pad); so does one convex piece that holds the opening within the tolerance. Only a
    // piece whose box, grown by what is allowed, holds the opening's box can hold the
    // opening.
    auto may_hold = [&](const MaskPiece& m, double grow) {
      const BBox b = bbox_valid(m.box) ? m.box : polygons_bbox(*m.polygons);
      return b.min_x - grow <= box.min_x && b.min_y - grow <= box.min_y &&
             b.max_x + grow >= box.max_x && b.max_y + grow >= box.max_y;
    };
    for (const MaskPiece& m : pieces)
      if (usable(m) && may_hold(m, 0.0) && box_inside(box, *m.polygons)) return std::nullopt;

    // The distance from a convex piece is convex: the vertices of the opening's hull decide.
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

    thread_local std::vector<ConvexPiece> convex;
    thread_local std::vector<std::vector<Point>> hulls;  // of pieces that are not quite convex
    convex.clear();
    if (hulls.size() < pieces.size()) hulls.resize(pieces.size());
    for (std::size_t k = 0; k < pieces.size(); ++k) {
      if (!usable(pieces[k])) continue;
      const ConvexPiece c = as_convex(*pieces[k].polygons, scratch, hulls[k]);
      if (c.sign != 0) convex.push_back(c);
    }
    if (convex.size() == dark) {
      if (dark == 1) return reach_beyond_convex(hull, convex[0].ring, convex[0].sign, INFINITY);
      outline = reach_along_outline(opening, ConvexElements{convex}, tol, kPrecision);
      // Inside the opening, a point farther from two convex pieces than every point around
      // it would need pieces on three sides: with two, the outline is all there is.
      if (outline && dark == 2) {
        if (*outline <= tol + kSlack) return std::nullopt;
        return *outline;
      }
    }
  }

  std::vector<PolarityItem> items;
  items.reserve(pieces.size());
  for (const MaskPiece& m : pieces)
    if (usable(m)) items.push_back({m.polygons, m.clear});
  const PolygonSet mask = compose_dark_clear(items);
  if (mask.empty() || mask.front().empty()) return std::nullopt;

  if (!outline) {
    thread_local std::vector<std::pair<Point, Point>> edges;
    edges.clear();
    for (const Ring& r : mask)
      for (std::size_t k = 0; k < r.size(); ++k) edges.emplace_back(r[k], r[(k + 1) % r.size()]);
    outline = reach_along_outline(opening, EdgeElements{mask, edges}, tol, kPrecision);
  }
  if (outline && *outline > tol + kSlack) return *outline;

  // The outline lies within the tolerance (or was too costly to follow): whether a part
  // inside does not, over an island of the mask under the opening or between mask openings
  // around it, the grown mask tells.
  const PolygonSet out = subtract_polygons(opening, offset_polygons(mask, tol + kSlack, true));
  const double out_area = polygons_area(out);
  if (!(out_area > kEmptyArea)) return std::nullopt;

  // How far: the farthest of the vertices of the opening and of the part left out is where
  // the distance is largest unless it lies along an edge or inside; one more offset tells.
  double lo = std::max(tol, outline.value_or(0.0));
  for (const PolygonSet* set : {&opening, &out})
    for (const Ring& ring : *set)
      for (Point p : ring) lo = std::max(lo, distance_to_set(p, mask));
  // Round offsets fall short by up to 0.3 % of the distance (arcs in steps of 0.15 rad).
  const double lo_area = area_beyond(out, mask, lo * 1.003 + kPrecision);
  if (!(lo_area > kEmptyArea)) return std::max(lo, tol + kSlack);

  // Else search it between that and a bound (no point of the opening lies farther from the
  // mask than from any one point of it). The part left out shrinks to nothing at the
  // distance sought, its area about as the square of what is left to go (a point farthest)
  // or in proportion to it (an edge): the root of the area, carried on straight through the
  // last two distances, guesses it; every third try, and a guess outside the span, takes the
  // middle instead.
  const Point m0 = mask.front().front();
  double far = 0.0;
  for (const Ring& ring : opening)
    for (Point p : ring) far = std::max(far, std::hypot(p.x - m0.x, p.y - m0.y));
  lo = lo * 1.003 + kPrecision;
  double hi = std::max(far + kSlack, lo);
  double d1 = tol + kSlack, g1 = std::sqrt(out_area);
  double d2 = lo, g2 = std::sqrt(lo_area);
  for (int step = 0; step < 64 && hi - lo > kPrecision; ++step) {
    double guess = (lo + hi) / 2.0;
    if (step % 3 != 2 && g1 > g2 && d2 > d1) {
      const double reach = d2 + g2 * (d2 - d1) / (g1 - g2);
      // Just past the guess, so that a good one closes the span from both sides.
      const double nudged = reach + kPrecision / 2.0;
      if (nudged > lo && nudged < hi) guess = nudged;
    }
    const double a = area_beyond(out, mask, guess);
    if (a > kEmptyArea) {
      lo = guess;
      d1 = d2, g1 = g2;
      d2 = guess, g2 = std::sqrt(a);
      continue;
    }
    hi = guess;
    // The next try just short of it.
    if (guess - kPrecision > lo) {
      const double below = guess - kPrecision;
      const double b = area_beyond(out, mask, below);
      if (b > kEmptyArea) {
        lo = below;
        d1 = d2, g1 = g2;
        d2 = below, g2 = std::sqrt(b);
      } else {
        hi = below;
      }
    }
  }
  return std::max((lo + hi) / 2.0, tol + kSlack);
}

}  // namespace

std::optional<double> mask_overhang(const PolygonSet& opening, std::span<const MaskPiece> pieces,
                                    double tolerance) {
  return mask_overhang(opening, polygons_bbox(opening), pieces, tolerance);
}

std::optional<double> mask_overhang(const PolygonSet& opening, const BBox& box,
                                    std::span<const MaskPiece> pieces, double tolerance) {
  // Coordinates that are not numbers (a damaged file) can make the box test and the
  // distances disagree: only a finite distance beyond the tolerance is an overhang.
  const std::optional<double> d = overhang_of(opening, box, pieces, tolerance);
  if (d && std::isfinite(*d) && *d > std::max(tolerance, 0.0)) return d;
  return std::nullopt;
}

}  // namespace kv
