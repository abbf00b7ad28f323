// The annular-ring probe: the hole under the pointer, the smallest copper region around it
// and the narrowest ring between them; and the gap between two polygon sets.
#include <algorithm>
#include <cmath>
#include <limits>

#include "app/canvas/hit_test.h"
#include "core/geometry/kernel.h"
#include "core/gerber/object_geometry.h"
#include "dfm/shape_distance.h"

namespace kv {

namespace {

constexpr double kPi = 3.14159265358979323846;

Point nearest_on_edge(Point p, Point a, Point b) {
  const double ex = b.x - a.x, ey = b.y - a.y;
  const double len2 = ex * ex + ey * ey;
  if (len2 < 1e-12) return a;
  const double t = std::clamp(((p.x - a.x) * ex + (p.y - a.y) * ey) / len2, 0.0, 1.0);
  return {a.x + t * ex, a.y + t * ey};
}

double dist2(Point a, Point b) { return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y); }

double cross(Point a, Point b) { return a.x * b.y - a.y * b.x; }

// The dark objects' polygon sets of one parsed copper layer as enclosing candidates.
void search_layer(const LayerRecord& layer, Point c, double r,
                  std::optional<EnclosingRegion>& best) {
  if (layer.layer_class.kind != LayerKind::Copper || !layer.gerber_layer) return;
  for (const GerberObject& obj : layer.gerber_layer->objects) {
    if (obj.polarity == Polarity::Clear) continue;
    const BBox& b = obj.bbox;
    if (!(c.x >= b.min_x && c.x <= b.max_x && c.y >= b.min_y && c.y <= b.max_y)) continue;
    smallest_enclosing_region(c.x, c.y, r, best, object_polygon_set(obj));
  }
}

}  // namespace

void smallest_enclosing_region(double x, double y, double r, std::optional<EnclosingRegion>& best,
                               const PolygonSet& candidate) {
  if (candidate.empty()) return;
  const BBox b = polygons_bbox(candidate);
  if (!bbox_valid(b) || !(x >= b.min_x && x <= b.max_x && y >= b.min_y && y <= b.max_y)) return;
  // Enclosing means lying within the shape's outer boundary: a drill sitting in a hole the
  // copper leaves for it is still surrounded by that copper.
  bool encloses = false;
  for (const Ring& ring : candidate) {
    if (ring_contains(ring, x, y)) {
      encloses = true;
      break;
    }
  }
  if (!encloses) return;
  const double area = polygons_area(candidate);
  if (area > 0.8 * kPi * r * r && (!best || best->area > area))
    best = EnclosingRegion{area, candidate};
}

std::optional<DrillProbe> hit_drill(const Board& board, const std::set<std::size_t>& overlay_layers,
                                    std::span<const StencilAperture> apertures,
                                    std::array<float, 2> p, double tol) {
  const Point q{static_cast<double>(p[0]), static_cast<double>(p[1])};
  const Hole* hole = nullptr;
  double hole_distance = 0.0;
  for (const Hole& h : board.holes) {
    const double d = std::hypot(h.x - q.x, h.y - q.y);
    double reach = h.diameter / 2.0 + tol;
    const double wide = 2.5 * tol;
    if (!std::isnan(wide)) reach = std::max(reach, wide);
    if (d <= reach && (!hole || d < hole_distance)) {
      hole = &h;
      hole_distance = d;
    }
  }
  if (!hole) return std::nullopt;
  const Point c{hole->x, hole->y};
  const double r = hole->diameter / 2.0;

  std::optional<EnclosingRegion> best;
  for (std::size_t li : overlay_layers) {
    if (li < board.layers.size()) search_layer(board.layers[li], c, r, best);
  }
  if (!best) {
    for (const LayerRecord& layer : board.layers) search_layer(layer, c, r, best);
  }
  if (!best) {
    for (const StencilAperture& a : apertures) {
      if (!a.outline.empty()) smallest_enclosing_region(c.x, c.y, r, best, a.outline);
    }
  }
  if (!best) return std::nullopt;

  double nearest = std::numeric_limits<double>::infinity();
  Point region_point;
  for (const Ring& ring : best->region) {
    if (ring.size() < 2) continue;
    for (std::size_t k = 0; k < ring.size(); ++k) {
      const Point e = nearest_on_edge(c, ring[k], ring[(k + 1) % ring.size()]);
      const double d = dist2(c, e);
      if (d < nearest) {
        nearest = d;
        region_point = e;
      }
    }
  }
  if (!std::isfinite(nearest)) return std::nullopt;
  const double delta = std::sqrt(nearest);
  DrillProbe out;
  out.drill_centre = c;
  out.drill_diameter = hole->diameter;
  out.ring_width = std::max(delta - r, 0.0);
  const double len = std::max(delta, 1e-9);
  out.drill_edge_point = {c.x + r * (region_point.x - c.x) / len,
                          c.y + r * (region_point.y - c.y) / len};
  out.region_point = region_point;
  out.region = std::move(best->region);
  return out;
}

bool has_gap_outline(const PolygonSet& set) {
  for (const Ring& ring : set) {
    if (ring.size() >= 2) return true;
  }
  return false;
}

RingGap polygon_set_gap(const PolygonSet& a, const PolygonSet& b) {
  // Overlap: a boundary point of one set lying in the covered area of the other (non-zero
  // winding, so a shape sitting in the other's hole is apart, an island in it is not). Edges
  // that cross are found below; without crossings every ring lies wholly inside or outside
  // the other set, so its first point decides.
  if (!a.empty() && !b.empty()) {
    for (const auto& [from, to] : {std::pair{&a, &b}, std::pair{&b, &a}}) {
      for (const Ring& ring : *from) {
        if (!ring.empty() && point_covered(*to, ring.front()))
          return {ring.front(), 0.0, ring.front()};
      }
    }
  }
  double best = std::numeric_limits<double>::infinity();
  Point best_a, best_b;
  for (const Ring& ra : a) {
    if (ra.size() < 2) continue;
    for (std::size_t i = 0; i < ra.size(); ++i) {
      const Point q0 = ra[i], q1 = ra[(i + 1) % ra.size()];
      for (const Ring& rb : b) {
        if (rb.size() < 2) continue;
        for (std::size_t j = 0; j < rb.size(); ++j) {
          const Point u0 = rb[j], u1 = rb[(j + 1) % rb.size()];
          const Point dq{q1.x - q0.x, q1.y - q0.y}, du{u1.x - u0.x, u1.y - u0.y};
          const double den = cross(dq, du);
          if (std::fabs(den) >= 1e-12) {
            const Point w{u0.x - q0.x, u0.y - q0.y};
            const double t = cross(w, du) / den, s = cross(w, dq) / den;
            if (t >= 0.0 && t <= 1.0 && s >= 0.0 && s <= 1.0) {
              const Point x{q0.x + t * dq.x, q0.y + t * dq.y};
              return {x, 0.0, x};
            }
          }
          const std::pair<Point, Point> pairs[4] = {{q0, nearest_on_edge(q0, u0, u1)},
                                                    {q1, nearest_on_edge(q1, u0, u1)},
                                                    {nearest_on_edge(u0, q0, q1), u0},
                                                    {nearest_on_edge(u1, q0, q1), u1}};
          for (const auto& [pa, pb] : pairs) {
            const double d = dist2(pa, pb);
            if (d < best) {
              best = d;
              best_a = pa;
              best_b = pb;
            }
          }
        }
      }
    }
  }
  if (!std::isfinite(best))
    return {{0.0, 0.0}, std::numeric_limits<double>::infinity(), {0.0, 0.0}};
  return {best_a, std::sqrt(best), best_b};
}

}  // namespace kv
