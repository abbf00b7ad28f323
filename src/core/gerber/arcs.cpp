/*
 * Turns one circular arc into a chain of straight segments. The centre is settled first, then the
 * signed sweep about it, then the segment count from radius and sweep; the points are stepped out
 * by angle last. Nothing is kept between calls.
 */
#include "core/gerber/arcs.h"

#include <algorithm>
#include <cmath>

namespace kv {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kQuarterSweepLimit = 1.5717963267948964;  // pi/2 + 0.001
constexpr double kChordError = 0.0005;

double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The sweep from start to end about c, normalised into (0, 2pi] counter-clockwise or
// [-2pi, 0) clockwise; 0 when start and end coincide.
double sweep_about(Point s, Point e, Point c, bool clockwise) {
  if (distance(s, e) < 1e-9) return 0.0;
  const double as = std::atan2(s.y - c.y, s.x - c.x);
  const double ae = std::atan2(e.y - c.y, e.x - c.x);
  double d = ae - as;
  if (!std::isfinite(d)) return 0.0;
  // atan2 differences lie in [-2pi, 2pi], so each loop runs at most twice.
  if (clockwise) {
    while (d >= 0.0) d -= kTwoPi;
    while (d < -kTwoPi) d += kTwoPi;
  } else {
    while (d <= 0.0) d += kTwoPi;
    while (d > kTwoPi) d -= kTwoPi;
  }
  return d;
}

}  // namespace

std::vector<Point> interpolate_arc(Point start, Point end, double i, double j, bool clockwise,
                                   bool multi_quadrant) {
  Point c{start.x + i, start.y + j};
  // The signs of the offsets are ignored here: of the four centres that allow about a quarter turn
  // or less, the one with the best matching radii wins. From (1, 0) to (0, 1) counter-clockwise
  // with i = 1, j = 0, centre (2, 0) would sweep about 5.82 and is skipped; (0, 0) sweeps pi/2. If
  // none qualifies, the signed offsets stand.
  if (!multi_quadrant) {
    const double ai = std::abs(i), aj = std::abs(j);
    constexpr int kSigns[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    bool found = false;
    double best = 0.0;
    for (const auto& sg : kSigns) {
      const Point cand{start.x + sg[0] * ai, start.y + sg[1] * aj};
      if (std::abs(sweep_about(start, end, cand, clockwise)) > kQuarterSweepLimit) continue;
      const double diff = std::abs(distance(start, cand) - distance(end, cand));
      if (!found || diff < best) {
        found = true;
        best = diff;
        c = cand;
      }
    }
  }
  double sweep;
  if (distance(start, end) < 1e-9) {
    sweep = multi_quadrant ? (clockwise ? -kTwoPi : kTwoPi) : 0.0;
  } else {
    sweep = sweep_about(start, end, c, clockwise);
  }
  // The two radii may differ, so their mean is used; the first point then has the start's angle
  // but may lie slightly off the start.
  const double r = (distance(start, c) + distance(end, c)) / 2.0;
  const double abs_sweep = std::abs(sweep);
  std::size_t n;
  // A chord spanning 2 * alpha strays from the circle by the chord error. Radius 1 gives alpha of
  // about 0.0316, so a full turn takes 100 segments.
  if (r > kChordError) {
    const double alpha = std::acos(std::clamp(1.0 - kChordError / r, -1.0, 1.0));
    const double n_min = std::max(2.0, std::ceil(16.0 * abs_sweep / kTwoPi));
    double raw = std::ceil(abs_sweep / (2.0 * alpha));
    if (!std::isfinite(raw)) raw = 720.0;
    n = static_cast<std::size_t>(std::clamp(raw, n_min, 720.0));
  } else {
    n = static_cast<std::size_t>(std::max(4.0, std::ceil(8.0 * abs_sweep / kTwoPi)));
  }
  if (!std::isfinite(r)) n = 2;  // degenerate offsets: a bent line through the start
  const double as = std::atan2(start.y - c.y, start.x - c.x);
  std::vector<Point> out;
  out.reserve(n + 1);
  for (std::size_t k = 0; k < n; ++k) {
    const double t = as + sweep * static_cast<double>(k) / static_cast<double>(n);
    out.push_back(Point{c.x + r * std::cos(t), c.y + r * std::sin(t)});
  }
  out.push_back(end);
  return out;
}

}  // namespace kv
