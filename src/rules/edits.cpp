/*
 * Derives new stencil outlines from a pad, an outline and a few numbers, without touching its
 * inputs. The resizes and the mirror take the outline into the pad's own frame, change the points
 * there and take the result back, so a rotated pad is treated along its own axes. The pair
 * operations reduce both openings to intervals on the line between the pad centres:
 * measure_pair_gap supplies the direction and the gap, and set_pair_inner_gap turns the wanted
 * change into shifts along that line.
 */
#include "rules/edits.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/geometry/kernel.h"
#include "rules/pad_frame.h"

namespace kv {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

PolygonSet to_local(const PadRecord& pad, const PolygonSet& s) {
  PolygonSet out;
  out.reserve(s.size());
  for (const Ring& r : s) out.push_back(pad_board_to_local(pad, r));
  return out;
}

PolygonSet to_board(const PadRecord& pad, const PolygonSet& s) {
  PolygonSet out;
  out.reserve(s.size());
  for (const Ring& r : s) out.push_back(pad_local_to_board(pad, r));
  return out;
}

// The opening as measured by the pair operations: its outline, else its pad's outer ring.
PolygonSet shape_of(const StencilAperture& a) {
  if (!a.outline.empty()) return a.outline;
  return {a.pad.outline};
}

// Starts inverted, with lo above hi, so the first point sets both ends and an interval that
// received no point can be recognised.
struct Interval {
  double lo = kInf;
  double hi = -kInf;
};

// Projection of every point on u; a shape without points sits at its pad centre.
Interval project(const PolygonSet& s, Point u, Point fallback) {
  Interval iv;
  for (const Ring& r : s) {
    for (const Point& p : r) {
      const double t = p.x * u.x + p.y * u.y;
      // The running value is the first argument on purpose: a NaN projection compares false, so
      // std::min and std::max return the old bound and the point is ignored.
      iv.lo = std::min(iv.lo, t);
      iv.hi = std::max(iv.hi, t);
    }
  }
  if (!(iv.lo <= iv.hi)) iv.lo = iv.hi = fallback.x * u.x + fallback.y * u.y;
  return iv;
}

// Every point moved along u by f(its projection).
template <class F>
PolygonSet shift_along(const PolygonSet& s, Point u, F&& f) {
  PolygonSet out = s;
  for (Ring& r : out) {
    for (Point& p : r) {
      // f returns a displacement, not a new position. As u has length 1, the projection changes by
      // exactly t and the distance from the line stays the same.
      const double t = f(p.x * u.x + p.y * u.y);
      p.x += t * u.x;
      p.y += t * u.y;
    }
  }
  return out;
}

}  // namespace

PolygonSet apply_grid_bridge(const PadRecord& pad, const PolygonSet& outline, double cell,
                             double bridge_width) {
  if (outline.empty()) return {};
  const PolygonSet bridges = grid_bridges(pad, cell, bridge_width);
  if (bridges.empty()) return outline;
  return subtract_polygons(outline, bridges);
}

PolygonSet pad_rect_outline(const PadRecord& pad) {
  const double hw = pad.width / 2.0;
  const double hh = pad.height / 2.0;
  // The corners run counter-clockwise in the pad frame, the orientation of an outer ring.
  return {pad_local_to_board(pad, {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}})};
}

// Each axis gets the factor target / current extent: a local box of 1.0 x 0.5 with target 0.8 x
// 0.6 gives 0.8 and 1.2. The clamp can keep the result from reaching the target: a box 0.1 mm wide
// asked to become 5 mm stops at factor 20, which is 2 mm.
PolygonSet scale_outline_in_pad_frame(const PadRecord& pad, const PolygonSet& outline,
                                      double target_width, double target_height) {
  const PolygonSet local = to_local(pad, outline);
  const BBox box = polygons_bbox(local);
  const double ex = box.max_x - box.min_x;
  const double ey = box.max_y - box.min_y;
  // No extent (or no point at all) gives nothing to scale.
  if (!std::isfinite(ex) || !std::isfinite(ey) || ex < 1e-5 || ey < 1e-5) return outline;
  // The box centre is the fixed point, not the pad centre, so an opening that sits off-centre on
  // its pad stays there.
  const double mx = (box.min_x + box.max_x) / 2.0;
  const double my = (box.min_y + box.max_y) / 2.0;
  // fmax/fmin: a target that is not a number counts as the smallest one.
  const double kx = std::fmin(std::fmax(std::fmax(target_width, 0.02) / ex, 0.05), 20.0);
  const double ky = std::fmin(std::fmax(std::fmax(target_height, 0.02) / ey, 0.05), 20.0);
  PolygonSet scaled = local;
  for (Ring& r : scaled)
    for (Point& p : r) p = {mx + kx * (p.x - mx), my + ky * (p.y - my)};
  return to_board(pad, scaled);
}

PolygonSet scale_outline_to_area(const PadRecord& pad, const PolygonSet& outline,
                                 double target_area) {
  if (outline.empty()) return outline;
  const double area = polygons_area(outline);
  // The negated test also catches a NaN area, and the lower bound protects the division further
  // down.
  if (!(area >= 1e-6)) return outline;
  const PolygonSet local = to_local(pad, outline);
  const BBox box = polygons_bbox(local);
  const double mx = std::isfinite(box.min_x) ? (box.min_x + box.max_x) / 2.0 : 0.0;
  const double my = std::isfinite(box.min_y) ? (box.min_y + box.max_y) / 2.0 : 0.0;
  // Area grows with the square of the factor, hence the root: going from 1.0 to 0.25 mm² scales by
  // 0.5.
  const double k =
      std::fmin(std::fmax(std::sqrt(std::fmax(target_area, 0.001) / area), 0.05), 20.0);
  PolygonSet scaled = local;
  for (Ring& r : scaled)
    for (Point& p : r) p = {mx + k * (p.x - mx), my + k * (p.y - my)};
  return to_board(pad, scaled);
}

PolygonSet mirror_outline_in_pad_frame(const PadRecord& pad, const PolygonSet& outline,
                                       bool across_y_axis) {
  PolygonSet local = to_local(pad, outline);
  for (Ring& r : local) {
    // The mirror axis runs through the pad centre, so an off-centre opening changes sides: local x
    // from 0.1 to 0.4 becomes -0.4 to -0.1.
    for (Point& p : r) (across_y_axis ? p.x : p.y) = -(across_y_axis ? p.x : p.y);
    // A mirror turns the winding around; reversing restores outer CCW and holes CW.
    if (r.size() > 1) std::reverse(r.begin(), r.end());
  }
  return to_board(pad, local);
}

PolygonSet translate_polygon_set(const PolygonSet& outline, double dx, double dy) {
  PolygonSet out = outline;
  for (Ring& r : out)
    for (Point& p : r) p = {p.x + dx, p.y + dy};
  return out;
}

PairGap measure_pair_gap(const StencilAperture& first, const StencilAperture& second) {
  PairGap g;
  const Point c1 = first.pad.center;
  const Point c2 = second.pad.center;
  const double dx = c2.x - c1.x;
  const double dy = c2.y - c1.y;
  g.centre_distance = std::hypot(dx, dy);
  // For closer centres the default direction stays, which avoids dividing by zero.
  if (g.centre_distance > 1e-6) g.direction = {dx / g.centre_distance, dy / g.centre_distance};
  const Interval a = project(shape_of(first), g.direction, c1);
  const Interval b = project(shape_of(second), g.direction, c2);
  // Both orders are tested because an opening can lie off its pad and so come first on the line.
  // Intervals 0 to 1 and 1.4 to 2.4 give max(0.4, -2.4) = 0.4; overlapping ones give a negative
  // number, reported as 0.
  const double gap = std::max(b.lo - a.hi, a.lo - b.hi);
  g.inner_gap = gap > 0.0 ? gap : 0.0;
  g.span = std::max(a.hi, b.hi) - std::min(a.lo, b.lo);
  return g;
}

std::pair<PolygonSet, PolygonSet> set_pair_inner_gap(const StencilAperture& first,
                                                     const StencilAperture& second,
                                                     double target_gap, bool move) {
  const PairGap g = measure_pair_gap(first, second);
  const double change = std::fmax(target_gap, 0.0) - g.inner_gap;
  const double h = change / 2.0;
  PolygonSet s1 = shape_of(first);
  PolygonSet s2 = shape_of(second);
  // Even here an opening without an outline comes back with its pad's ring, because shape_of has
  // already put it in.
  if (!(std::fabs(change) >= 1e-6)) return {std::move(s1), std::move(s2)};
  const Point u = g.direction;
  if (move) {
    return {shift_along(s1, u, [&](double) { return -h; }),
            shift_along(s2, u, [&](double) { return h; })};
  }
  // Each opening keeps its outer edge (a0 of the first, b1 of the second) and stretches along u.
  const Interval a = project(s1, u, first.pad.center);
  const Interval b = project(s2, u, second.pad.center);
  // The floor keeps the divisions below away from zero for an opening without extent along u.
  const double la = std::max(a.hi - a.lo, 1e-4);
  const double lb = std::max(b.hi - b.lo, 1e-4);
  // A positive h shortens the opening, a negative one lengthens it. With a from 0 to 1.0 and h =
  // 0.1, fa is 0.9, so the inner edge moves from 1.0 to 0.9 while a.lo stays.
  const double fa = std::max(la - h, 0.05) / la;
  const double fb = std::max(lb - h, 0.05) / lb;
  // Each function scales about the fixed outer edge and then subtracts s, since shift_along
  // expects the difference between new and old projection.
  return {shift_along(s1, u, [&](double s) { return fa * (s - a.lo) + a.lo - s; }),
          shift_along(s2, u, [&](double s) { return fb * (s - b.hi) + b.hi - s; })};
}

}  // namespace kv
