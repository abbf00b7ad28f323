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
    StencilAperture& c = out.emplace_back(a);
    // Dropped at once, so that only one opening's contours are ever copied in vain.
    c.pad.outline = {};
    c.pad.holes = {};
    c.base_outline = {};
  }
  return out;
}

}  // namespace kv
