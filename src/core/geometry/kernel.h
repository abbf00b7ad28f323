#pragma once
// Polygon operations over the plain geometry types. All functions are pure; lengths are mm,
// angles degrees. Booleans, offsets and strokes run on the integer polygon library behind
// one fixed scale of 1e6 steps per mm (results lie on a 1 nm grid; see clipper_bridge.h);
// nothing outside this folder sees the library. Large inputs are split into independent
// groups and tiles and computed in parallel; results do not depend on the scheduling.
#include <span>

#include "core/geometry/geometry.h"

namespace kv {

// Integer steps per mm of the booleans, offsets and strokes: their new vertices lie on a grid
// of 1 / kGridStepsPerMm mm.
inline constexpr double kGridStepsPerMm = 1e6;

// Booleans (non-zero fill rule). Every result is oriented: outer rings counter-clockwise,
// holes clockwise.
PolygonSet union_polygons(const PolygonSet& a, const PolygonSet& b);
PolygonSet subtract_polygons(const PolygonSet& a, const PolygonSet& b);  // a - b
ShapeSet intersect_shapes(const PolygonSet& a, const PolygonSet& b);
ShapeSet subtract_shapes(const PolygonSet& a, const PolygonSet& b);
ShapeSet simplify_shapes(const PolygonSet& a);
PolygonSet flatten_shapes(const ShapeSet& s);

// One item of a dark/clear sequence: the polygons of one object and whether it clears.
struct PolarityItem {
  const PolygonSet* polygons = nullptr;
  bool clear = false;
};
// Dark minus clear in sequence order: each run of dark items is united into the result, each
// run of clear items is subtracted from it; clear items before any dark one remove nothing.
// Large inputs are computed tile by tile in parallel, so alternating thousands of times costs
// about as much as the area touched, not the whole result per change. The result is
// oriented but not grouped by shape. Items are expected in the form booleans return (every
// ring set covering with winding 0 or 1); a large item is then cut to tiles by itself.
PolygonSet compose_dark_clear(std::span<const PolarityItem> items);

// Offset by d (positive grows); round joins with a 0.15-rad step, else bevelled joins.
PolygonSet offset_polygons(const PolygonSet& a, double d, bool round);

// Strokes of an open polyline with a round aperture of the given width, or with an
// axis-aligned rectangular aperture that is never turned along the path.
PolygonSet stroke_round(std::span<const Point> path, double width);
PolygonSet stroke_rect(std::span<const Point> path, double width, double height);
inline PolygonSet stroke_round(const Ring& path, double width) {
  return stroke_round(std::span<const Point>(path), width);
}
inline PolygonSet stroke_rect(const Ring& path, double width, double height) {
  return stroke_rect(std::span<const Point>(path), width, height);
}

// Shape generators. Circles and obrounds hold the chord error to 0.0005 mm.
Ring circle_polygon(double cx, double cy, double diameter);
Ring obround_ring(double cx, double cy, double width, double height);
Ring regular_polygon(double cx, double cy, double diameter, int vertex_count, double rotation_deg);
Ring rect_ring(double cx, double cy, double width, double height);

// Measures.
double ring_signed_area(const Ring& r);     // > 0 counter-clockwise; < 3 points: 0
double polygons_area(const PolygonSet& a);  // |sum of signed areas|
Point ring_centroid(const Ring& r);
double ring_perimeter(const Ring& r);

}  // namespace kv
