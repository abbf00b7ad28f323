#include "rules/aperture_list.h"

namespace kv {

PolygonSet translate_rings(const PolygonSet& rings, double dx, double dy) {
  PolygonSet out;
  out.reserve(rings.size());
  for (const Ring& r : rings) {
    Ring o;
    o.reserve(r.size());
    for (Point p : r) o.push_back({p.x + dx, p.y + dy});
    out.push_back(std::move(o));
  }
  return out;
}

std::vector<StencilAperture> clone_aperture_list(const std::vector<StencilAperture>& list) {
  // Apertures are values; a copy duplicates outlines, warnings and rule ids and shares the
  // pads' read-only source apertures.
  return list;
}

std::vector<StencilAperture> export_aperture_list(const std::vector<StencilAperture>& list) {
  std::vector<StencilAperture> out;
  out.reserve(list.size());
  for (const StencilAperture& a : list) {
    StencilAperture& c = out.emplace_back();
    c.pad.component = a.pad.component;
    c.pad.pin = a.pad.pin;
    c.pad.net = a.pad.net;
    c.pad.center = a.pad.center;
    c.pad.width = a.pad.width;
    c.pad.height = a.pad.height;
    c.pad.rotation_deg = a.pad.rotation_deg;
    c.pad.area = a.pad.area;
    c.pad.perimeter = a.pad.perimeter;
    c.pad.aperture = a.pad.aperture;
    c.pad.corner_radius = a.pad.corner_radius;
    c.pad.object_count = a.pad.object_count;
    c.pad.id = a.pad.id;
    c.pad.side = a.pad.side;
    c.pad.source = a.pad.source;
    c.pad.shape = a.pad.shape;
    c.outline = a.outline;
    c.warnings = a.warnings;
    c.rule_id = a.rule_id;
    c.area = a.area;
    c.area_ratio = a.area_ratio;
    c.aspect_ratio = a.aspect_ratio;
    c.needs_review = a.needs_review;
    c.source = a.source;
    c.action = a.action;
  }
  return out;
}

}  // namespace kv
