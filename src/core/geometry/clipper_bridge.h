#pragma once
// The one place where millimetre geometry meets the integer polygon library. Coordinates are
// fixed-point nanometres: kScale integer steps per mm. At that scale a board of up to about
// 1073 mm from the origin stays inside the library's fast 64-bit range; larger coordinates
// still work (the library switches to 128-bit products), only slower.
#include <cmath>
#include <functional>
#include <span>

#include <polyclipping/clipper.hpp>

#include "core/geometry/geometry.h"
#include "core/geometry/kernel.h"

namespace kv::clip {

namespace cl = ClipperLib;

inline constexpr double kScale = kGridStepsPerMm;  // integer steps per mm (1 step = 1 nm)
// Coordinates are clamped to +-kMaxMm before conversion so that garbage input (huge or
// infinite values) cannot leave the library's range.
inline constexpr double kMaxMm = 1e9;

cl::cInt to_int(double mm);

// std::llround (halves away from zero) without the library call, for |v| < 2^53: the cut of
// the fraction is exact there. Other values, NaN included, go to std::llround.
inline cl::cInt round_half_away(double v) {
  if (!(std::fabs(v) < 9007199254740992.0)) return static_cast<cl::cInt>(std::llround(v));
  const auto whole = static_cast<cl::cInt>(v);
  const double fraction = v - static_cast<double>(whole);
  return whole + (fraction >= 0.5) - (fraction <= -0.5);
}
inline double to_mm(cl::cInt v) { return static_cast<double>(v) / kScale; }

// Points with a NaN coordinate are dropped.
cl::Path to_path(std::span<const Point> r);
void append_paths(cl::Paths& out, const PolygonSet& s);
Ring to_ring(const cl::Path& p);

// Walks the tree into shapes (outer contour first, then its holes) and applies the orientation
// rule: outer counter-clockwise, holes clockwise. Which ring is an outer contour and which
// outer contour a hole belongs to are taken from the rings' geometry (nesting.h), not from the
// library's tree, whose marks can be wrong; where the tree is right, the shapes come in its
// order.
ShapeSet tree_to_shapes(const cl::PolyTree& tree);

// One boolean call under the non-zero rule; an internal library failure gives an empty
// result (the kernel never throws). Path results are oriented by their nesting: outer rings
// counter-clockwise, holes clockwise. A tree result is read through tree_to_shapes.
void execute(cl::ClipType op, const cl::Paths& subject, const cl::Paths& clip, cl::PolyTree& out,
             cl::PolyFillType fill = cl::pftNonZero);
void execute(cl::ClipType op, const cl::Paths& subject, const cl::Paths& clip, cl::Paths& out,
             cl::PolyFillType fill = cl::pftNonZero);
// The same with the operands put into the library by `add` (AddPath with ptSubject or
// ptClip), for callers that pass a selection of rings without copying them.
using AddOperands = std::function<void(cl::Clipper&)>;
void execute(cl::ClipType op, const AddOperands& add, cl::PolyTree& out,
             cl::PolyFillType fill = cl::pftNonZero);
void execute(cl::ClipType op, const AddOperands& add, cl::Paths& out,
             cl::PolyFillType fill = cl::pftNonZero);

// Orientation rule of one shape, in place.
void orient_shape(Shape& s);

}  // namespace kv::clip
