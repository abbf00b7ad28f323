#pragma once
// Round, obround and free-form pads and openings for the layout and writer tests, next to the
// rectangular ones of stencil_builders.h.
#include <cmath>
#include <string>
#include <vector>

#include "core/geometry/kernel.h"
#include "rules/stencil.h"
#include "support/stencil_builders.h"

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
  p.object_count = 1;
  return p;
}

inline PadRecord rect_pad_at(Point c, double w, double h, std::uint32_t id = 1) {
  return rect_pad(id, c.x, c.y, w, h);
}
inline PadRecord round_pad(Point c, double d, std::uint32_t id = 1) {
  return make_pad(PadShape::Circle, c, d, d, circle_polygon(c.x, c.y, d), id);
}
inline PadRecord obround_pad(Point c, double w, double h, std::uint32_t id = 1) {
  return make_pad(PadShape::Obround, c, w, h, obround_ring(c.x, c.y, w, h), id);
}

// An opening of the pad with the given outline, measured by the real constructor.
inline StencilAperture opening(const PadRecord& pad, PolygonSet outline,
                               ApertureSource source = ApertureSource::Rule) {
  PolygonSet base = outline;
  return build_stencil_aperture({.pad = pad,
                                 .outline = std::move(outline),
                                 .base_outline = std::move(base),
                                 .source = source},
                                StencilSpec{});
}

// The 1:1 opening of a pad, holes included.
inline StencilAperture one_to_one(const PadRecord& pad) {
  PolygonSet outline{pad.outline};
  for (const Ring& h : pad.holes) outline.push_back(h);
  return opening(pad, std::move(outline));
}

}  // namespace kv::test
