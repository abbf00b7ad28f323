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

}  // namespace kv
