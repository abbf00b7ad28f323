/*
 * Finds arcs and circles in chains of points by guessing a circle from three of them and testing
 * the rest against it. fit_full_circle tests a whole ring at once. fit_arcs walks along the points
 * and lets arc_run judge ever longer runs, turning the longest accepted one into a single bulged
 * vertex. Tolerances and lengths share the unit of the points, and angles are in radians.
 */
#include "output/arc_fit.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kv {

namespace {

constexpr double kPi = std::numbers::pi;
// About 0.413 rad or 23.6°, so the 22.5° chords of a circle cut into 16 pass with a little slack.
constexpr double kMaxStep = kPi / 8 + 0.02;  // largest angle one chord may span
constexpr double kMinRadius = 1e-4;
constexpr double kMaxRadius = 200.0;

double dist(Point a, Point b) { return std::hypot(b.x - a.x, b.y - a.y); }
Point mid(Point a, Point b) { return {(a.x + b.x) * 0.5, (a.y + b.y) * 0.5}; }
double off_circle(Point p, const Circle& c) { return std::abs(dist(p, c.center) - c.radius); }

// One correction is enough, because the difference of two atan2 results lies within a full turn
// either way. From 170° to -170° the raw difference is -340°, which becomes +20°.
double wrap_angle(double a) {
  if (a > kPi) a -= 2 * kPi;
  if (a < -kPi) a += 2 * kPi;
  return a;
}

// The angle swept from a to b about the centre, in [-pi, pi].
double swept(Point a, Point b, Point c) {
  return wrap_angle(std::atan2(b.y - c.y, b.x - c.x) - std::atan2(a.y - c.y, a.x - c.x));
}

std::optional<Circle> circle_in_range(Point a, Point b, Point c) {
  auto circ = circle_through(a, b, c);
  if (!circ || !(circ->radius >= kMinRadius && circ->radius <= kMaxRadius)) return std::nullopt;
  return circ;
}

// The angle swept by the run pts[i..j] when it is one arc, else none.
std::optional<double> arc_run(const std::vector<Point>& pts, std::size_t i, std::size_t j,
                              double tol, std::vector<double>& lengths) {
  // The first, middle and last points fix the circle; the loop below tests the chords between
  // them.
  const auto circ = circle_in_range(pts[i], pts[(i + j) / 2], pts[j]);
  if (!circ) return std::nullopt;
  double sum = 0.0;
  double first_sign = 0.0;
  lengths.clear();
  for (std::size_t k = i; k < j; ++k) {
    const Point a = pts[k];
    const Point b = pts[k + 1];
    // A chord's midpoint lies inside its circle, so this limits how coarse the chords may be. With
    // tol 0.002 the midpoint may be 0.003 off, which at radius 0.5 allows chords of up to about
    // 12.6°.
    if (!(off_circle(mid(a, b), *circ) <= tol + 0.001)) return std::nullopt;
    const double s = swept(a, b, circ->center);
    // Rejects steps that do not move around the centre or turn too far. The negated form also
    // rejects NaN.
    if (!(std::abs(s) >= 1e-9 && std::abs(s) <= kMaxStep)) return std::nullopt;
    const double sign = s > 0 ? 1.0 : -1.0;
    if (k == i) first_sign = sign;
    if (sign != first_sign) return std::nullopt;
    if (!(off_circle(b, *circ) <= tol)) return std::nullopt;
    sum += s;
    lengths.push_back(dist(a, b));
  }
  // The bulge is tan(sum / 4), which grows without limit as the sweep nears a full turn.
  if (!(std::abs(sum) < 2 * kPi - 1e-6)) return std::nullopt;
  // Chords of one arc are of similar length; a long straight edge that happens to end on the
  // circle is not part of it.
  std::sort(lengths.begin(), lengths.end());
  // The middle entry of the sorted lengths is the yardstick. Chords of 0.1, 0.1, 0.1 and 0.25 are
  // refused, since 0.25 exceeds 0.2001.
  if (lengths.back() > 2.0 * lengths[lengths.size() / 2] + 1e-4) return std::nullopt;
  return sum;
}

}  // namespace

std::optional<Circle> circle_through(Point a, Point b, Point c) {
  // Relative to a, for precision far from the origin.
  const double bx = b.x - a.x, by = b.y - a.y;
  const double cx = c.x - a.x, cy = c.y - a.y;
  const double d = 2.0 * (bx * cy - by * cx);
  // `d` is four times the signed area of the triangle, so it vanishes for collinear or coincident
  // points; dividing by it would then fail.
  if (!(std::abs(d) >= 1e-12)) return std::nullopt;
  const double b2 = bx * bx + by * by;
  const double c2 = cx * cx + cy * cy;
  // The offset from a to the centre. For (0,0), (1,0) and (0,1), d is 2 and the offset (0.5, 0.5),
  // giving a radius of about 0.707.
  const double ux = (cy * b2 - by * c2) / d;
  const double uy = (bx * c2 - cx * b2) / d;
  return Circle{{a.x + ux, a.y + uy}, std::hypot(ux, uy)};
}

std::optional<Circle> fit_full_circle(const Ring& ring, double tol) {
  const std::size_t n = ring.size();
  if (n < 12) return std::nullopt;
  // Points a third of the ring apart keep the circle well determined; neighbouring points would
  // magnify rounding errors.
  const auto circ = circle_in_range(ring[0], ring[n / 3], ring[2 * n / 3]);
  if (!circ) return std::nullopt;
  const double max_chord = 2.0 * circ->radius * std::sin(kMaxStep / 2);
  for (std::size_t i = 0; i < n; ++i) {
    const Point a = ring[i];
    const Point b = ring[(i + 1) % n];
    if (!(off_circle(a, *circ) <= tol)) return std::nullopt;
    if (!(off_circle(mid(a, b), *circ) <= tol + 0.001)) return std::nullopt;
    if (!(dist(a, b) <= max_chord)) return std::nullopt;
  }
  return circ;
}

std::vector<BulgeVertex> fit_arcs(const Ring& ring, bool closed, double tol) {
  std::vector<Point> pts;
  pts.reserve(ring.size() + 1);
  for (const Point& p : ring) {
    // Repeated points would give chords without length, which arc_run refuses, cutting an arc in
    // two.
    if (!pts.empty() && dist(pts.back(), p) < 1e-9) continue;
    pts.push_back(p);
  }
  auto plain = [](const std::vector<Point>& v) {
    std::vector<BulgeVertex> out;
    out.reserve(v.size());
    for (const Point& p : v) out.push_back({p.x, p.y, 0.0});
    return out;
  };
  if (closed) {
    if (pts.size() < 2) return plain(pts);
    // The input may or may not repeat its first point; dropping the repeat makes both forms alike.
    if (dist(pts.back(), pts.front()) < 1e-9) pts.pop_back();
    if (pts.size() < 4) return plain(pts);
    // Start after the longest edge, so that it becomes the closing edge and no arc is cut in
    // two by the start point.
    std::size_t longest = 0;
    double best = -1.0;
    for (std::size_t i = 0; i < pts.size(); ++i) {
      const double l = dist(pts[i], pts[(i + 1) % pts.size()]);
      if (l > best) {
        best = l;
        longest = i;
      }
    }
    // If edge 2 of five points is the longest, the order becomes 3, 4, 0, 1, 2. The start is then
    // repeated so that the closing edge is walked too.
    std::rotate(pts.begin(), pts.begin() + static_cast<std::ptrdiff_t>((longest + 1) % pts.size()),
                pts.end());
    pts.push_back(pts.front());
  } else if (pts.size() < 4) {
    return plain(pts);
  }

  std::vector<BulgeVertex> out;
  out.reserve(pts.size());
  std::vector<double> lengths;
  const std::size_t last = pts.size() - 1;
  std::size_t i = 0;
  while (i < last) {
    std::size_t best_end = 0;
    double best_sum = 0.0;
    // An arc needs at least three chords, hence i + 3, and the search stops at the first run that
    // fails. Since j is never 0, a best_end of 0 means that no arc was found.
    for (std::size_t j = i + 3; j <= last; ++j) {
      const auto sum = arc_run(pts, i, j, tol, lengths);
      if (!sum) break;
      // A run below 15° is not recorded but may still grow past it.
      if (std::abs(*sum) >= kPi / 12) {
        best_end = j;
        best_sum = *sum;
      }
    }
    if (best_end != 0) {
      // A quarter turn counter-clockwise gives tan(π/8), about 0.414. The arc's last point is not
      // written here, as it starts the next segment.
      out.push_back({pts[i].x, pts[i].y, std::tan(best_sum / 4)});
      i = best_end;
    } else {
      out.push_back({pts[i].x, pts[i].y, 0.0});
      ++i;
    }
  }
  // For a closed ring the last point is the repeated start, so it is left out.
  if (!closed) out.push_back({pts[last].x, pts[last].y, 0.0});
  return out;
}

}  // namespace kv
