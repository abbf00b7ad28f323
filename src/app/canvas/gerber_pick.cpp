// Picking raw Gerber objects of the overlay layers: the tolerance-grown box first, then the
// stroked path of a draw or the filled polygons of every other object.
#include <algorithm>
#include <cmath>

#include "app/canvas/hit_test.h"
#include "core/gerber/object_geometry.h"
#include "core/pads/pad_geometry.h"

namespace kv {

namespace {

// The overlay layers that exist and hold parsed content, highest index first.
std::vector<std::size_t> pick_layers(const Board& board, const std::set<std::size_t>& overlay) {
  std::vector<std::size_t> out;
  // The set is ordered, so walking it backwards gives the highest layer first; both pick functions
  // rely on this order for ties. Dropping missing and unparsed layers here lets them use
  // gerber_layer without a check.
  for (auto it = overlay.rbegin(); it != overlay.rend(); ++it) {
    if (*it < board.layers.size() && board.layers[*it].gerber_layer) out.push_back(*it);
  }
  return out;
}

double box_key(const BBox& b) {
  return std::max(b.max_x - b.min_x, 1e-4) * std::max(b.max_y - b.min_y, 1e-4);
}

bool box_passes(const GerberObject& obj, Point p, double tol) {
  if (obj.polarity == Polarity::Clear) return false;
  const BBox& b = obj.bbox;
  // An inverted box holds nothing, but growing it by a large tolerance could make it accept
  // points, so it is refused first.
  if (b.min_x > b.max_x || b.min_y > b.max_y) return false;
  return p.x >= b.min_x - tol && p.x <= b.max_x + tol && p.y >= b.min_y - tol &&
         p.y <= b.max_y + tol;
}

double squared_distance_to_segment(Point p, Point a, Point b) {
  const double ex = b.x - a.x, ey = b.y - a.y;
  const double len2 = ex * ex + ey * ey;
  double qx = a.x, qy = a.y;
  // A segment shorter than about 1e-6 mm counts as its start point, which avoids dividing by
  // almost zero.
  if (len2 >= 1e-12) {
    // Clamping t keeps the nearest point on the segment. From (0, 0) to (10, 0) with p at (12, 1),
    // t drops from 1.2 to 1 and the squared distance is 4 + 1 = 5.
    const double t = std::clamp(((p.x - a.x) * ex + (p.y - a.y) * ey) / len2, 0.0, 1.0);
    qx = a.x + t * ex;
    qy = a.y + t * ey;
  }
  return (p.x - qx) * (p.x - qx) + (p.y - qy) * (p.y - qy);
}

// The exact test of an object that passed the box test.
bool object_hit(const GerberObject& obj, Point p, double tol) {
  if (const Draw* draw = std::get_if<Draw>(&obj.kind)) {
    const GerberAperture* ap = draw->aperture.get();
    const bool plain_rect =
        ap && ap->shape == ApertureShape::Rectangle && !ap->circle_diameter.has_value();
    // A plain rectangle sweeps a width that depends on the direction of the stroke, so its draws
    // go to the polygon test below.
    if (!plain_rect) {
      // Without an aperture the path has no width and only the tolerance counts. A shape without a
      // circle diameter is treated as round, with half its longer side as radius.
      double w = 0.0;
      if (ap)
        w = ap->circle_diameter ? *ap->circle_diameter / 2.0
                                : std::max(ap->size_x, ap->size_y) / 2.0;
      const double reach = w + tol;
      const double reach2 = reach * reach;
      const DrawPath& path = draw->path;
      // Squaring would turn a negative reach into a positive one, so it is refused first; the
      // negated test refuses NaN as well.
      if (path.empty() || !(reach >= 0.0)) return false;
      // One point makes no segment, so the loop below would never test it.
      if (path.size() == 1) return squared_distance_to_segment(p, path[0], path[0]) <= reach2;
      for (std::size_t k = 0; k + 1 < path.size(); ++k) {
        if (squared_distance_to_segment(p, path[k], path[k + 1]) <= reach2) return true;
      }
      return false;
    }
  }
  // The tolerance is not applied here: the point itself must lie in the filled area.
  return point_in_polygon_set(p.x, p.y, object_polygon_set(obj));
}

}  // namespace

std::vector<GerberObjectRef> pick_gerber_objects_at(const Board& board,
                                                    const std::set<std::size_t>& overlay_layers,
                                                    std::array<float, 2> p, double tol) {
  const Point q{static_cast<double>(p[0]), static_cast<double>(p[1])};
  struct Hit {
    GerberObjectRef ref;
    double key;
  };
  std::vector<Hit> hits;
  for (std::size_t li : pick_layers(board, overlay_layers)) {
    const std::vector<GerberObject>& objects = board.layers[li].gerber_layer->objects;
    for (std::size_t oi = 0; oi < objects.size(); ++oi) {
      const GerberObject& obj = objects[oi];
      if (!box_passes(obj, q, tol) || !object_hit(obj, q, tol)) continue;
      hits.push_back({{li, oi}, box_key(obj.bbox)});
    }
  }
  // The stable sort keeps equal boxes in the order they were gathered.
  std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
    return total_order_key(a.key) < total_order_key(b.key);
  });
  std::vector<GerberObjectRef> out;
  out.reserve(hits.size());
  for (const Hit& h : hits) out.push_back(h.ref);
  return out;
}

std::optional<GerberObjectRef> pick_gerber_object_at(const Board& board,
                                                     const std::set<std::size_t>& overlay_layers,
                                                     std::array<float, 2> p, double tol) {
  const Point q{static_cast<double>(p[0]), static_cast<double>(p[1])};
  std::optional<GerberObjectRef> best;
  double best_key = 0.0;
  for (std::size_t li : pick_layers(board, overlay_layers)) {
    const std::vector<GerberObject>& objects = board.layers[li].gerber_layer->objects;
    for (std::size_t oi = 0; oi < objects.size(); ++oi) {
      const GerberObject& obj = objects[oi];
      if (!box_passes(obj, q, tol)) continue;
      const double key = box_key(obj.bbox);
      // The key is compared before the exact test, so polygons are only examined for objects that
      // could still win. Refusing equal keys keeps the earlier object, as the stable sort does in
      // the list version.
      if (best && !(total_order_key(key) < total_order_key(best_key))) continue;
      if (!object_hit(obj, q, tol)) continue;
      best = GerberObjectRef{li, oi};
      best_key = key;
    }
  }
  return best;
}

}  // namespace kv
