// Outline offsets and strokes of open paths.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/geometry/clipper_bridge.h"
#include "core/geometry/kernel.h"

namespace kv {

namespace {

namespace cl = clip::cl;

constexpr double kArcStep = 0.15;  // rad, the angular step of round joins and caps
// Corners that turn by more than this get a bevel; flatter ones keep the true mitre point.
constexpr double kBevelTurn = std::numbers::pi / 100.0;

// The library draws round joins with a step of 2*acos(1 - tol/|delta|); this tolerance makes
// that step exactly kArcStep for the given offset distance (in integer steps).
double arc_tolerance(double delta) { return std::fabs(delta) * (1.0 - std::cos(kArcStep / 2.0)); }

struct Unit {
  double x = 0.0;
  double y = 0.0;
};

// Outward unit normal of the edge a -> b (right-hand side of the direction, which is outside
// for a counter-clockwise ring and inside a clockwise hole).
Unit edge_normal(const cl::IntPoint& a, const cl::IntPoint& b) {
  const double dx = static_cast<double>(b.X - a.X), dy = static_cast<double>(b.Y - a.Y);
  const double len = std::hypot(dx, dy);
  if (len == 0.0) return {};
  return {dy / len, -dx / len};
}

cl::IntPoint at(const cl::IntPoint& p, double x, double y) {
  return {p.X + static_cast<cl::cInt>(std::llround(x)),
          p.Y + static_cast<cl::cInt>(std::llround(y))};
}

// The raw bevelled offset of one closed, oriented ring; self-overlaps are resolved by the
// positive-winding union that follows.
cl::Path bevel_ring(const cl::Path& in, double delta) {
  cl::Path src;
  src.reserve(in.size());
  for (const cl::IntPoint& p : in)
    if (src.empty() || !(p == src.back())) src.push_back(p);
  while (src.size() > 1 && src.front() == src.back()) src.pop_back();
  const std::size_t n = src.size();
  if (n < 3) return {};

  std::vector<Unit> normal(n);
  for (std::size_t j = 0; j < n; ++j) normal[j] = edge_normal(src[j], src[(j + 1) % n]);

  const double prolong = std::fabs(delta) * std::tan(kBevelTurn / 2.0);
  cl::Path out;
  out.reserve(n * 2);
  std::size_t k = n - 1;
  for (std::size_t j = 0; j < n; ++j) {
    const Unit nk = normal[k], nj = normal[j];
    const cl::IntPoint& p = src[j];
    double sin_a = nk.x * nj.y - nj.x * nk.y;
    const double cos_a = nk.x * nj.x + nk.y * nj.y;
    if (std::fabs(sin_a * delta) < 1.0 && cos_a > 0) {
      // Practically collinear: one point.
      out.push_back(at(p, nk.x * delta, nk.y * delta));
      k = j;
      continue;
    }
    sin_a = std::clamp(sin_a, -1.0, 1.0);
    if (sin_a * delta < 0) {
      // Concave for this offset: the offset edges cross; the union removes the loop.
      out.push_back(at(p, nk.x * delta, nk.y * delta));
      out.push_back(p);
      out.push_back(at(p, nj.x * delta, nj.y * delta));
    } else if (std::atan2(std::fabs(sin_a), cos_a) <= kBevelTurn) {
      // Slight turn: the intersection of the two offset edges.
      const double q = delta / (1.0 + cos_a);
      out.push_back(at(p, (nk.x + nj.x) * q, (nk.y + nj.y) * q));
    } else {
      // Bevel: each offset edge runs on past the corner by `prolong` along its own
      // direction; a straight edge joins the two ends. Direction of an edge = normal
      // turned a quarter counter-clockwise.
      out.push_back(at(p, nk.x * delta - nk.y * prolong, nk.y * delta + nk.x * prolong));
      out.push_back(at(p, nj.x * delta + nj.y * prolong, nj.y * delta - nj.x * prolong));
    }
    k = j;
  }
  return out;
}

// Offsets one oriented shape (outer contour and holes) and flattens the result.
void offset_shape(const Shape& shape, double d, bool round, PolygonSet& out) {
  cl::Paths paths;
  clip::append_paths(paths, shape);
  const double delta = d * clip::kScale;
  cl::PolyTree tree;
  try {
    if (round) {
      cl::ClipperOffset co(2.0, arc_tolerance(delta));
      co.AddPaths(paths, cl::jtRound, cl::etClosedPolygon);
      co.Execute(tree, delta);
    } else {
      cl::Paths raw;
      raw.reserve(paths.size());
      for (const cl::Path& p : paths) {
        cl::Path r = bevel_ring(p, delta);
        if (!r.empty()) raw.push_back(std::move(r));
      }
      clip::execute(cl::ctUnion, raw, {}, tree, cl::pftPositive);
    }
  } catch (...) {
    return;
  }
  PolygonSet flat = flatten_shapes(clip::tree_to_shapes(tree));
  out.insert(out.end(), std::make_move_iterator(flat.begin()), std::make_move_iterator(flat.end()));
}

}  // namespace

PolygonSet offset_polygons(const PolygonSet& a, double d, bool round) {
  if (std::fabs(d) < 1e-12 || a.empty() || std::isnan(d)) return a;
  const ShapeSet shapes = simplify_shapes(a);
  PolygonSet out;
  for (const Shape& s : shapes) offset_shape(s, d, round, out);
  return out;
}

PolygonSet stroke_round(const Ring& path, double width) {
  if (!(width > 0) || path.empty()) return {};
  if (path.size() == 1 ||
      (path.size() == 2 && std::hypot(path[1].x - path[0].x, path[1].y - path[0].y) < 1e-9))
    return {circle_polygon(path[0].x, path[0].y, width)};
  const double delta = width / 2.0 * clip::kScale;
  cl::PolyTree tree;
  try {
    cl::ClipperOffset co(2.0, arc_tolerance(delta));
    co.AddPath(clip::to_path(path), cl::jtRound, cl::etOpenRound);
    co.Execute(tree, delta);
  } catch (...) {
    return {};
  }
  return flatten_shapes(clip::tree_to_shapes(tree));
}

namespace {

// The area swept by an axis-aligned hw x hh half-size rectangle moved from p to q.
Ring segment_hull(Point p, Point q, double hw, double hh) {
  if (std::fabs(q.x - p.x) < 1e-9 || std::fabs(q.y - p.y) < 1e-9) {
    const double x0 = std::min(p.x, q.x), x1 = std::max(p.x, q.x);
    const double y0 = std::min(p.y, q.y), y1 = std::max(p.y, q.y);
    return {{x0 - hw, y0 - hh}, {x1 + hw, y0 - hh}, {x1 + hw, y1 + hh}, {x0 - hw, y1 + hh}};
  }
  if (q.x < p.x) std::swap(p, q);
  if (p.y <= q.y)
    return {{p.x - hw, p.y - hh}, {p.x + hw, p.y - hh}, {q.x + hw, q.y - hh},
            {q.x + hw, q.y + hh}, {q.x - hw, q.y + hh}, {p.x - hw, p.y + hh}};
  return {{p.x - hw, p.y - hh}, {q.x - hw, q.y - hh}, {q.x + hw, q.y - hh},
          {q.x + hw, q.y + hh}, {p.x + hw, p.y + hh}, {p.x - hw, p.y + hh}};
}

}  // namespace

PolygonSet stroke_rect(const Ring& path, double width, double height) {
  if (!(width > 0) || !(height > 0) || path.empty()) return {};
  const double hw = width / 2.0, hh = height / 2.0;
  if (path.size() == 1) {
    const Point p = path[0];
    return {
        {{p.x - hw, p.y - hh}, {p.x + hw, p.y - hh}, {p.x + hw, p.y + hh}, {p.x - hw, p.y + hh}}};
  }
  if (path.size() == 2) return {segment_hull(path[0], path[1], hw, hh)};
  PolygonSet hulls;
  hulls.reserve(path.size() - 1);
  for (std::size_t i = 0; i + 1 < path.size(); ++i)
    hulls.push_back(segment_hull(path[i], path[i + 1], hw, hh));
  return union_polygons(hulls, {});
}

}  // namespace kv
