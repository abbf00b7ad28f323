#pragma once
// The plain geometry types every subsystem exchanges: points, rings, polygon sets and
// shape sets in millimetres, and axis-aligned boxes.
#include <limits>
#include <vector>

namespace kv {

// Board coordinates in mm, y pointing up.
struct Point {
  double x = 0.0;
  double y = 0.0;
  friend bool operator==(const Point&, const Point&) = default;
};

// One closed contour; the closing edge is implied, the first point is not repeated.
using Ring = std::vector<Point>;
// A list of rings read with the non-zero winding rule: outer rings counter-clockwise,
// holes clockwise.
using PolygonSet = std::vector<Ring>;
// One shape: its outer contour first, then its holes.
using Shape = std::vector<Ring>;
using ShapeSet = std::vector<Shape>;

// Axis-aligned box; the default value is the empty box (+inf, +inf, -inf, -inf).
struct BBox {
  double min_x = std::numeric_limits<double>::infinity();
  double min_y = std::numeric_limits<double>::infinity();
  double max_x = -std::numeric_limits<double>::infinity();
  double max_y = -std::numeric_limits<double>::infinity();
  friend bool operator==(const BBox&, const BBox&) = default;
};

// min <= max on both axes.
inline bool bbox_valid(const BBox& b) { return b.min_x <= b.max_x && b.min_y <= b.max_y; }
// Both boxes valid and intersecting, touching included.
inline bool bbox_overlaps(const BBox& a, const BBox& b) {
  return bbox_valid(a) && bbox_valid(b) && a.min_x <= b.max_x && b.min_x <= a.max_x &&
         a.min_y <= b.max_y && b.min_y <= a.max_y;
}
namespace detail {
// std::fmin / std::fmax (a NaN argument is ignored), without the library call.
inline double nan_min(double a, double b) { return (b < a || a != a) ? b : a; }
inline double nan_max(double a, double b) { return (b > a || a != a) ? b : a; }
}  // namespace detail
// Grows the box by one point; NaN coordinates are ignored.
inline void bbox_add(BBox& b, Point p) {
  b.min_x = detail::nan_min(b.min_x, p.x);
  b.max_x = detail::nan_max(b.max_x, p.x);
  b.min_y = detail::nan_min(b.min_y, p.y);
  b.max_y = detail::nan_max(b.max_y, p.y);
}
// Grows the box by another box (an empty or invalid box changes nothing).
inline void bbox_add(BBox& b, const BBox& other) {
  if (!bbox_valid(other)) return;
  bbox_add(b, Point{other.min_x, other.min_y});
  bbox_add(b, Point{other.max_x, other.max_y});
}
BBox ring_bbox(const Ring& r);
BBox polygons_bbox(const PolygonSet& s);

}  // namespace kv
