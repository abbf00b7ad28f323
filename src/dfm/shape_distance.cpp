#include "dfm/shape_distance.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kv {

namespace {

struct Seg {
  Point a, b;
  BBox box;
};

double dist2_point_segment(Point p, Point a, Point b) {
  const double vx = b.x - a.x, vy = b.y - a.y;
  const double wx = p.x - a.x, wy = p.y - a.y;
  const double len2 = vx * vx + vy * vy;
  double t = len2 > 0.0 ? (wx * vx + wy * vy) / len2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  const double dx = wx - t * vx, dy = wy - t * vy;
  return dx * dx + dy * dy;
}

double cross(Point o, Point a, Point b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

bool on_segment(Point p, Point a, Point b) {
  return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
         p.y <= std::max(a.y, b.y);
}

bool segments_intersect(Point p1, Point p2, Point q1, Point q2) {
  const double d1 = cross(q1, q2, p1), d2 = cross(q1, q2, p2);
  const double d3 = cross(p1, p2, q1), d4 = cross(p1, p2, q2);
  if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
    return true;
  if (d1 == 0 && on_segment(p1, q1, q2)) return true;
  if (d2 == 0 && on_segment(p2, q1, q2)) return true;
  if (d3 == 0 && on_segment(q1, p1, p2)) return true;
  if (d4 == 0 && on_segment(q2, p1, p2)) return true;
  return false;
}

double segment_distance(const Seg& s, const Seg& t) {
  if (segments_intersect(s.a, s.b, t.a, t.b)) return 0.0;
  const double d =
      std::min({dist2_point_segment(s.a, t.a, t.b), dist2_point_segment(s.b, t.a, t.b),
                dist2_point_segment(t.a, s.a, s.b), dist2_point_segment(t.b, s.a, s.b)});
  return std::sqrt(d);
}

double box_distance(const BBox& a, const BBox& b) {
  const double dx = std::max({b.min_x - a.max_x, a.min_x - b.max_x, 0.0});
  const double dy = std::max({b.min_y - a.max_y, a.min_y - b.max_y, 0.0});
  return std::sqrt(dx * dx + dy * dy);
}

// The edges of the set's rings of three or more points that come nearer than `cap` to the box
// `near` (the other set's box): no other edge can take part in a distance below the cap.
void segments_near(const PolygonSet& set, const BBox& near, double cap, std::vector<Seg>& out) {
  out.clear();
  for (const Ring& r : set) {
    if (r.size() < 3) continue;
    for (std::size_t k = 0; k < r.size(); ++k) {
      const Point a = r[k], b = r[k + 1 == r.size() ? 0 : k + 1];
      const BBox box{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x),
                     std::max(a.y, b.y)};
      if (box_distance(box, near) < cap) out.push_back({a, b, box});
    }
  }
}

// Sum of the winding numbers of all rings about p; on an edge the point counts as covered.
bool covered_or_on_edge(const PolygonSet& set, Point p) {
  int winding = 0;
  for (const Ring& r : set) {
    if (r.size() < 3) continue;
    for (std::size_t k = 0; k < r.size(); ++k) {
      const Point a = r[k], b = r[(k + 1) % r.size()];
      const double c = cross(a, b, p);
      if (c == 0.0 && on_segment(p, a, b)) return true;
      if (a.y <= p.y) {
        if (b.y > p.y && c > 0) ++winding;
      } else if (b.y <= p.y && c < 0) {
        --winding;
      }
    }
  }
  return winding != 0;
}

}  // namespace

bool point_covered(const PolygonSet& set, Point p) { return covered_or_on_edge(set, p); }

bool disc_overlaps(const PolygonSet& set, Point c, double r) {
  if (!(r >= 0.0)) return false;
  if (covered_or_on_edge(set, c)) return true;
  const double r2 = r * r;
  for (const Ring& ring : set) {
    if (ring.size() < 3) continue;
    for (std::size_t k = 0; k < ring.size(); ++k) {
      const Point a = ring[k], b = ring[(k + 1) % ring.size()];
      if (std::min(a.x, b.x) - c.x >= r || c.x - std::max(a.x, b.x) >= r ||
          std::min(a.y, b.y) - c.y >= r || c.y - std::max(a.y, b.y) >= r)
        continue;
      if (dist2_point_segment(c, a, b) < r2) return true;
    }
  }
  return false;
}

double polygon_gap(const PolygonSet& a, const PolygonSet& b, double cap) {
  return polygon_gap(a, polygons_bbox(a), b, polygons_bbox(b), cap);
}

double polygon_gap(const PolygonSet& a, const BBox& abox, const PolygonSet& b, const BBox& bbox,
                   double cap) {
  if (!bbox_valid(abox) || !bbox_valid(bbox)) return cap;
  // Edge lists reused by the calls of one thread.
  thread_local std::vector<Seg> sa, sb;
  segments_near(a, bbox, cap, sa);
  segments_near(b, abox, cap, sb);

  double best = cap;
  for (const Seg& s : sa) {
    for (const Seg& t : sb) {
      if (box_distance(s.box, t.box) >= best) continue;
      best = std::min(best, segment_distance(s, t));
      if (best == 0.0) return 0.0;
    }
  }
  // No edges meet: the areas overlap only when one set's boundary lies inside the other, and
  // then every point of that ring does, so one vertex per ring decides.
  for (const Ring& r : a)
    if (r.size() >= 3 && bbox_overlaps(ring_bbox(r), bbox) && covered_or_on_edge(b, r.front()))
      return 0.0;
  for (const Ring& r : b)
    if (r.size() >= 3 && bbox_overlaps(ring_bbox(r), abox) && covered_or_on_edge(a, r.front()))
      return 0.0;
  return best;
}

}  // namespace kv
