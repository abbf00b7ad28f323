/*
 * Shrinks openings for the laser spot and splits a ring set into outer rings and holes by the sign
 * of their area.
 */
#include "output/kerf.h"

#include <cmath>

#include "core/geometry/kernel.h"

namespace kv {

PolygonSet shrink_for_kerf(const PolygonSet& set, double kerf) {
  // Written as a negation so that a NaN kerf also returns the copy.
  if (!(kerf > 0.0) || set.empty()) return set;
  PolygonSet shrunk = offset_polygons(set, -kerf * 0.5, true);
  // Signed areas let holes subtract, so the sum is the open area left.
  double area = 0.0;
  for (const Ring& r : shrunk) area += ring_signed_area(r);
  if (std::abs(area) >= 1e-6) return shrunk;
  return set;
}

namespace {
PolygonSet collect_by_sign(const PolygonSet& set, bool positive) {
  PolygonSet out;
  for (const Ring& r : set) {
    if (r.size() < 3) continue;
    const double a = ring_signed_area(r);
    if (positive ? a > 0.0 : a < 0.0) out.push_back(r);
  }
  return out;
}
}  // namespace

PolygonSet collect_outer_rings(const PolygonSet& set) { return collect_by_sign(set, true); }
PolygonSet collect_hole_rings(const PolygonSet& set) { return collect_by_sign(set, false); }

}  // namespace kv
