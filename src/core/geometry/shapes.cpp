// Discretised circles, obrounds, regular polygons and rectangles.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/geometry/kernel.h"

namespace kv {

namespace {

// Largest gap allowed between a chord and its arc; it sets the vertex counts below, within fixed
// limits.
constexpr double kChordError = 0.0005;  // mm

// Half the angle subtended by a chord whose sagitta is kChordError on radius r.
double half_step_angle(double r) { return std::acos(std::clamp(1.0 - kChordError / r, -1.0, 1.0)); }

}  // namespace

Ring circle_polygon(double cx, double cy, double diameter) {
  const double r = diameter / 2.0;
  int n = 8;
  // Smaller radii, zero included, keep 8 points, so half_step_angle is not asked to divide by
  // zero.
  if (r > kChordError) {
    // Diameter 1: the half angle is acos(0.999), about 0.0447, so 70.2 steps round up to 71.
    const double steps = std::ceil(2.0 * std::numbers::pi / (2.0 * half_step_angle(r)));
    // From a radius of roughly 52 mm the cap of 720 decides the count, not the chord error.
    n = static_cast<int>(std::clamp(steps, 16.0, 720.0));
  }
  Ring ring;
  ring.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const double a = 2.0 * std::numbers::pi * i / n;
    ring.push_back(Point{cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  return ring;
}

Ring obround_ring(double cx, double cy, double width, double height) {
  // Equal sides would put both caps on one centre and repeat the points where they meet.
  if (std::fabs(width - height) < 1e-12) return circle_polygon(cx, cy, width);
  const double r = std::min(width, height) / 2.0;
  const double s = (std::max(width, height) - 2.0 * r) / 2.0;
  int n = 4;
  if (r > kChordError) {
    const double steps = std::ceil(std::numbers::pi / (2.0 * half_step_angle(r)));
    n = static_cast<int>(std::clamp(steps, 8.0, 720.0));
  }
  Ring ring;
  ring.reserve(static_cast<std::size_t>(2 * n + 2));
  auto half = [&](double ox, double oy, double start) {
    // Both ends of the half turn are included, n + 1 points per cap; the straight sides are the
    // edges joining the caps.
    for (int k = 0; k <= n; ++k) {
      const double a = start + k * std::numbers::pi / n;
      ring.push_back(Point{ox + r * std::cos(a), oy + r * std::sin(a)});
    }
  };
  // Either way the caps follow each other counter-clockwise: right then left, or top then bottom.
  if (width > height) {
    half(cx + s, cy, -std::numbers::pi / 2.0);
    half(cx - s, cy, std::numbers::pi / 2.0);
  } else {
    half(cx, cy + s, 0.0);
    half(cx, cy - s, std::numbers::pi);
  }
  return ring;
}

Ring regular_polygon(double cx, double cy, double diameter, int vertex_count, double rotation_deg) {
  // Counts below 3 give a triangle.
  const int m = vertex_count >= 3 ? vertex_count : 3;
  const double r = diameter / 2.0;
  const double rot = rotation_deg * std::numbers::pi / 180.0;
  Ring ring;
  ring.reserve(static_cast<std::size_t>(m));
  for (int i = 0; i < m; ++i) {
    // Vertices lie on the circle of the given diameter, the first at the rotation angle.
    const double a = 2.0 * std::numbers::pi * i / m + rot;
    ring.push_back(Point{cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  return ring;
}

Ring rect_ring(double cx, double cy, double width, double height) {
  const double hw = width / 2.0, hh = height / 2.0;
  // Counter-clockwise from the lower left while both sizes are positive.
  return {{cx - hw, cy - hh}, {cx + hw, cy - hh}, {cx + hw, cy + hh}, {cx - hw, cy + hh}};
}

}  // namespace kv
