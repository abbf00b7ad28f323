#pragma once
// Hand-built pads and openings for the writer and layout tests.
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "core/geometry/kernel.h"
#include "rules/stencil.h"

namespace kv::test {

inline PadRecord make_pad(PadShape shape, Point center, double w, double h, Ring outline,
                          std::uint32_t id = 1, double rotation = 0.0) {
  PadRecord p;
  p.outline = std::move(outline);
  p.center = center;
  p.width = w;
  p.height = h;
  p.rotation_deg = rotation;
  p.area = ring_signed_area(p.outline);
  p.perimeter = ring_perimeter(p.outline);
  p.id = id;
  p.shape = shape;
  p.source = PadSource::Flash;
  return p;
}

inline PadRecord rect_pad(Point c, double w, double h, std::uint32_t id = 1) {
  return make_pad(PadShape::Rectangle, c, w, h, rect_ring(c.x, c.y, w, h), id);
}
inline PadRecord round_pad(Point c, double d, std::uint32_t id = 1) {
  return make_pad(PadShape::Circle, c, d, d, circle_polygon(c.x, c.y, d), id);
}
inline PadRecord obround_pad(Point c, double w, double h, std::uint32_t id = 1) {
  return make_pad(PadShape::Obround, c, w, h, obround_ring(c.x, c.y, w, h), id);
}

// An opening with the given outline; measures as the real constructor does (area, ratios
// for a 0.12 mm foil) without raising warnings.
inline StencilAperture opening(const PadRecord& pad, PolygonSet outline,
                               ApertureSource source = ApertureSource::Rule) {
  StencilAperture a;
  a.pad = pad;
  a.outline = std::move(outline);
  a.base_outline = a.outline;
  double area = 0.0, perimeter = 0.0;
  for (const Ring& r : a.outline) {
    area += ring_signed_area(r);
    perimeter += ring_perimeter(r);
  }
  a.area = std::abs(area);
  a.area_ratio = perimeter > 0.0 ? a.area / (perimeter * 0.12) : 0.0;
  a.aspect_ratio = std::min(pad.width, pad.height) / 0.12;
  a.source = source;
  return a;
}

// The 1:1 opening of a pad.
inline StencilAperture one_to_one(const PadRecord& pad) {
  PolygonSet outline{pad.outline};
  for (const Ring& h : pad.holes) outline.push_back(h);
  return opening(pad, std::move(outline));
}

inline PolygonSet moved(PolygonSet s, double dx, double dy) {
  for (Ring& r : s)
    for (Point& p : r) p = {p.x + dx, p.y + dy};
  return s;
}

}  // namespace kv::test
