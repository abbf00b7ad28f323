// Picking openings and pads: a box reject first, then coverage by the outline, then the
// distance to the shape's box within the tolerance.
#include <cmath>

#include "app/canvas/hit_test.h"
#include "dfm/shape_distance.h"

namespace kv {

namespace {

constexpr double kDegToRad = 3.14159265358979323846 / 180.0;

bool outside_reach(double dx, double dy, double sx, double sy, double tol) {
  const double reach = std::hypot(sx, sy) * 0.65 + tol + 0.1;
  // Written so that NaN never passes: a NaN distance or reach rejects.
  return !(std::fabs(dx) <= reach) || !(std::fabs(dy) <= reach);
}

double box_distance(double lx, double ly, double sx, double sy) {
  return std::hypot(std::max(lx - sx / 2.0, 0.0), std::max(ly - sy / 2.0, 0.0));
}

}  // namespace

bool ring_contains(const Ring& ring, double x, double y) {
  const std::size_t n = ring.size();
  if (n < 3) return false;
  bool inside = false;
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    const Point& pi = ring[i];
    const Point& pj = ring[j];
    if ((y < pi.y) != (y < pj.y) && x < pi.x + (y - pi.y) * (pj.x - pi.x) / (pj.y - pi.y))
      inside = !inside;
  }
  return inside;
}

bool point_in_polygon_set(double x, double y, const PolygonSet& rings) {
  if (!std::isfinite(x) || !std::isfinite(y)) return false;
  return point_covered(rings, Point{x, y});
}

std::optional<std::uint32_t> pick_aperture_at(std::span<const StencilAperture> apertures, double x,
                                              double y, double tol) {
  std::optional<std::uint32_t> contain_id, near_id;
  double contain_key = 0.0, near_distance = 0.0;
  if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
  for (const StencilAperture& a : apertures) {
    const bool own_outline = !a.outline.empty();
    double cx = a.pad.center.x, cy = a.pad.center.y, sx = a.pad.width, sy = a.pad.height;
    if (own_outline) {
      const BBox b = polygons_bbox(a.outline);
      if (bbox_valid(b)) {
        cx = (b.min_x + b.max_x) / 2.0;
        cy = (b.min_y + b.max_y) / 2.0;
        sx = b.max_x - b.min_x;
        sy = b.max_y - b.min_y;
      }
    }
    const double dx = x - cx, dy = y - cy;
    if (outside_reach(dx, dy, sx, sy, tol)) continue;
    const bool covered =
        own_outline ? point_covered(a.outline, Point{x, y}) : ring_contains(a.pad.outline, x, y);
    if (covered) {
      const double pad_area = std::isnan(a.pad.area) ? a.area : a.pad.area;
      const double key = std::max(std::max(pad_area, a.area), 1e-6);
      if (!contain_id || key < contain_key) {
        contain_id = a.pad.id;
        contain_key = key;
      }
      continue;
    }
    const double d = box_distance(std::fabs(dx), std::fabs(dy), sx, sy);
    if (d <= tol && (!near_id || d < near_distance)) {
      near_id = a.pad.id;
      near_distance = d;
    }
  }
  return contain_id ? contain_id : near_id;
}

std::optional<std::size_t> pick_shape(std::span<const PadRecord> pads, double x, double y,
                                      double tol) {
  std::optional<std::size_t> contain, near;
  double contain_key = 0.0, near_distance = 0.0;
  if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
  for (std::size_t k = 0; k < pads.size(); ++k) {
    const PadRecord& pad = pads[k];
    const double h = std::isnan(pad.height) ? pad.width : pad.height;
    if (std::max(pad.width, h) > 50.0 && 0.15 * std::max(pad.width * pad.height, 1e-6) > pad.area)
      continue;
    const double dx = x - pad.center.x, dy = y - pad.center.y;
    if (outside_reach(dx, dy, pad.width, pad.height, tol)) continue;
    if (ring_contains(pad.outline, x, y)) {
      bool in_hole = false;
      for (const Ring& hole : pad.holes) in_hole = in_hole || ring_contains(hole, x, y);
      if (in_hole) continue;
      const double key = std::max(pad.area, 1e-6);
      if (!contain || key < contain_key) {
        contain = k;
        contain_key = key;
      }
      continue;
    }
    if (!pad.holes.empty()) continue;
    double lx = std::fabs(dx), ly = std::fabs(dy);
    if (std::fabs(pad.rotation_deg) >= 1e-4) {
      const double t = -pad.rotation_deg * kDegToRad;
      lx = std::fabs(dx * std::cos(t) - dy * std::sin(t));
      ly = std::fabs(dx * std::sin(t) + dy * std::cos(t));
    }
    const double d = box_distance(lx, ly, pad.width, pad.height);
    if (d <= tol && (!near || d < near_distance)) {
      near = k;
      near_distance = d;
    }
  }
  return contain ? contain : near;
}

}  // namespace kv
