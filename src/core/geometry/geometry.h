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
bool bbox_valid(const BBox& b);
// Both boxes valid and intersecting, touching included.
bool bbox_overlaps(const BBox& a, const BBox& b);
// Grows the box by one point; NaN coordinates are ignored.
void bbox_add(BBox& b, Point p);
// Grows the box by another box (an empty or invalid box changes nothing).
void bbox_add(BBox& b, const BBox& other);
BBox ring_bbox(const Ring& r);
BBox polygons_bbox(const PolygonSet& s);

}  // namespace kv
