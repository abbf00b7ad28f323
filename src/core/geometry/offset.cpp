// Outline offsets and strokes of open paths.
//
// Both are built here on the integer grid: every ring is replaced by its raw offset contour
// (edges moved by the distance, joins added at the corners where the moved edges part), and
// one positive-winding union of the raw contours resolves where they overlap themselves or
// each other. Round joins and caps advance by at most 0.15 rad; bevelled joins run both moved
// edges on past the corner by |d|*tan(pi/200) and join the ends with a straight edge.
#include <algorithm>
#include <cmath>
#include <numbers>

#include <tbb/parallel_for.h>

#include "core/geometry/clipper_bridge.h"
#include "core/geometry/kernel.h"

namespace kv {

namespace {

namespace cl = clip::cl;

constexpr double kArcStep = 0.15;  // rad, the largest step of round joins and caps
// Convex corners that turn by more than this get a bevel; flatter ones the true mitre point.
constexpr double kBevelTurn = std::numbers::pi / 100.0;

enum class Join { Round, Bevel };

struct Vec {
  double x = 0.0;
  double y = 0.0;
};

// Right-hand unit normal of the edge a -> b: outside for a counter-clockwise ring, away from
// the material for a clockwise hole. A zero-length edge has none.
Vec edge_normal(const cl::IntPoint& a, const cl::IntPoint& b) {
  const double dx = static_cast<double>(b.X - a.X), dy = static_cast<double>(b.Y - a.Y);
  const double len = std::hypot(dx, dy);
  if (len == 0.0) return {};
  return {dy / len, -dx / len};
}

double edge_length(const cl::IntPoint& a, const cl::IntPoint& b) {
  return std::hypot(static_cast<double>(b.X - a.X), static_cast<double>(b.Y - a.Y));
}

class RawContour {
 public:
  RawContour(double delta, Join join)
      : delta_(delta), join_(join), prolong_(std::fabs(delta) * std::tan(kBevelTurn / 2.0)) {}

  // The raw offset of the closed point sequence `src` (no two neighbours equal, at least two
  // points). A corner that turns back on itself gets a half-turn join: the caps at the ends
  // of a stroked path, walked there and back.
  cl::Path build(const cl::Path& src) {
    const std::size_t n = src.size();
    normal_.resize(n);
    length_.resize(n);
    for (std::size_t j = 0; j < n; ++j) {
      normal_[j] = edge_normal(src[j], src[(j + 1) % n]);
      length_[j] = edge_length(src[j], src[(j + 1) % n]);
    }
    crossed_ = false;
    cl::Path out;
    out.reserve(n * 2);
    for (std::size_t j = 0, k = n - 1; j < n; k = j, ++j) corner(src[j], k, j, out);
    return out;
  }

  // The last contour had a corner where the moved edges cross.
  bool crossed() const { return crossed_; }

 private:
  void push(cl::Path& out, const cl::IntPoint& p, double x, double y) const {
    out.emplace_back(p.X + clip::round_half_away(x), p.Y + clip::round_half_away(y));
  }

  // The corner at p between edge k (arriving) and edge j (leaving).
  void corner(const cl::IntPoint& p, std::size_t k, std::size_t j, cl::Path& out) {
    const Vec nk = normal_[k], nj = normal_[j];
    const double d = delta_;
    const double sin_a = nk.x * nj.y - nj.x * nk.y;
    const double cos_a = nk.x * nj.x + nk.y * nj.y;
    const bool reversal = cos_a < 0 && std::fabs(sin_a) * std::fabs(d) < 0.5;
    if (!reversal && std::fabs(sin_a * d) < 1.0 && cos_a > 0) {
      // Practically straight on: one point.
      push(out, p, nk.x * d, nk.y * d);
      return;
    }
    // Turn angle, and whether the moved edges part here (a convex corner for this offset).
    // A full reversal parts them as well: a cap around the end of a path turning back.
    const double turn = reversal ? std::numbers::pi : std::atan2(std::fabs(sin_a), cos_a);
    const bool parting = reversal ? true : sin_a * d > 0;
    if (!parting) {
      crossed_ = true;
      // The moved edges cross. When the crossing lies on both (each may give up at most half
      // its length to this corner), it is the contour point; otherwise go round through the
      // corner itself and let the union remove the loop.
      const double back = std::fabs(d) * std::tan(turn / 2.0);
      if (back <= 0.5 * std::min(length_[k], length_[j])) {
        const double q = d / (1.0 + cos_a);
        push(out, p, (nk.x + nj.x) * q, (nk.y + nj.y) * q);
      } else {
        push(out, p, nk.x * d, nk.y * d);
        out.push_back(p);
        push(out, p, nj.x * d, nj.y * d);
      }
      return;
    }
    if (join_ == Join::Round) {
      // Rotate the moved normal from nk to nj in equal steps of at most kArcStep. The sign
      // of the turn follows the offset side: left for growing, right for shrinking.
      const int steps = std::max(1, static_cast<int>(std::ceil(turn / kArcStep - 1e-9)));
      const double step = (d > 0 ? turn : -turn) / steps;
      const double c = std::cos(step), s = std::sin(step);
      double x = nk.x, y = nk.y;
      for (int i = 0; i < steps; ++i) {
        push(out, p, x * d, y * d);
        const double x2 = x * c - y * s;
        y = x * s + y * c;
        x = x2;
      }
      push(out, p, nj.x * d, nj.y * d);
      return;
    }
    if (turn <= kBevelTurn) {
      const double q = d / (1.0 + cos_a);
      push(out, p, (nk.x + nj.x) * q, (nk.y + nj.y) * q);
      return;
    }
    // Bevel. The direction of an edge is its normal turned a quarter to the left.
    const double t = prolong_;
    push(out, p, nk.x * d - nk.y * t, nk.y * d + nk.x * t);
    push(out, p, nj.x * d + nj.y * t, nj.y * d - nj.x * t);
  }

  double delta_;
  Join join_;
  double prolong_;
  std::vector<Vec> normal_;
  std::vector<double> length_;
  bool crossed_ = false;
};

// Drops repeated neighbours (and a closing repeat of the first point).
cl::Path dedupe(const cl::Path& in, bool closed) {
  cl::Path out;
  out.reserve(in.size());
  for (const cl::IntPoint& p : in)
    if (out.empty() || !(p == out.back())) out.push_back(p);
  if (closed)
    while (out.size() > 1 && out.front() == out.back()) out.pop_back();
  return out;
}

PolygonSet union_positive(const cl::Paths& raw) {
  cl::PolyTree tree;
  clip::execute(cl::ctUnion, raw, {}, tree, cl::pftPositive);
  return flatten_shapes(clip::tree_to_shapes(tree));
}

// Offsets one oriented shape (outer contour first, then its holes).
PolygonSet offset_shape(const Shape& shape, double d, bool round) {
  RawContour raw_builder(d * clip::kScale, round ? Join::Round : Join::Bevel);
  cl::Paths raw;
  raw.reserve(shape.size());
  for (const Ring& r : shape) {
    const cl::Path src = dedupe(clip::to_path(r), true);
    if (src.size() < 3) continue;
    raw.push_back(raw_builder.build(src));
  }
  // A simple outline without holes whose corners all turn outwards, grown: the raw contour
  // is already the simple result (most pads).
  if (raw.size() == 1 && shape.size() == 1 && d > 0 && !raw_builder.crossed()) {
    const cl::Path out = dedupe(raw[0], true);
    if (out.size() >= 3 && cl::Area(out) > 0) return {clip::to_ring(out)};
  }
  return union_positive(raw);
}

}  // namespace

PolygonSet offset_polygons(const PolygonSet& a, double d, bool round) {
  if (std::fabs(d) < 1e-12 || a.empty() || std::isnan(d)) return a;
  d = std::clamp(d, -clip::kMaxMm, clip::kMaxMm);
  const ShapeSet shapes = simplify_shapes(a);
  std::vector<PolygonSet> parts(shapes.size());
  tbb::parallel_for(std::size_t{0}, shapes.size(),
                    [&](std::size_t i) { parts[i] = offset_shape(shapes[i], d, round); });
  PolygonSet out;
  for (PolygonSet& part : parts)
    out.insert(out.end(), std::make_move_iterator(part.begin()),
               std::make_move_iterator(part.end()));
  return out;
}

PolygonSet stroke_round(std::span<const Point> path, double width) {
  if (!(width > 0) || path.empty()) return {};
  if (path.size() == 1 ||
      (path.size() == 2 && std::hypot(path[1].x - path[0].x, path[1].y - path[0].y) < 1e-9))
    return {circle_polygon(path[0].x, path[0].y, width)};
  const cl::Path src = dedupe(clip::to_path(path), false);
  if (src.size() < 2) {
    // Every point on the same grid point (or no valid point at all).
    if (src.empty()) return {};
    return {circle_polygon(clip::to_mm(src[0].X), clip::to_mm(src[0].Y), width)};
  }
  // The path there and back as one closed sequence; its two ends become half-turn caps.
  cl::Path there_and_back = src;
  for (std::size_t i = src.size() - 1; i-- > 1;) there_and_back.push_back(src[i]);
  const double delta = std::min(width, clip::kMaxMm) / 2.0 * clip::kScale;
  RawContour builder(delta, Join::Round);
  return union_positive({builder.build(there_and_back)});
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

PolygonSet stroke_rect(std::span<const Point> path, double width, double height) {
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
