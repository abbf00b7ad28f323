#pragma once
// Recognises circular arcs in discretised rings so that the DXF for the laser cutter carries
// true arcs (polyline bulges) and whole circles instead of chord chains.
#include <optional>
#include <vector>

#include "core/geometry/geometry.h"

namespace kv {

struct Circle {
  Point center;
  double radius = 0.0;
};

// A polyline vertex; `bulge` is the tangent of a quarter of the signed included angle of the
// arc that starts here (positive counter-clockwise; 0 for a straight segment).
struct BulgeVertex {
  double x = 0.0;
  double y = 0.0;
  double bulge = 0.0;
};

// The circle through three points; none when they are (nearly) collinear.
std::optional<Circle> circle_through(Point a, Point b, Point c);

// The centre and radius when the closed ring (at least 12 points) is a whole circle within
// `tol`, else none.
std::optional<Circle> fit_full_circle(const Ring& ring, double tol);

// The ring's vertices with runs of points on a common circle (at least 15° of arc) folded
// into one bulged vertex each. A closed ring starts after its longest edge and does not
// repeat its first point.
std::vector<BulgeVertex> fit_arcs(const Ring& ring, bool closed, double tol);

}  // namespace kv
