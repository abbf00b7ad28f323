#pragma once
// Exact proximity questions on openings (polygon sets read with the non-zero rule), used after
// a box pre-filter has found the candidates.
#include "core/geometry/geometry.h"

namespace kv {

// Whether the point lies in the covered area of the set (non-zero winding; on an edge counts).
bool point_covered(const PolygonSet& set, Point p);

// Whether a disc of radius r about c shares area with the covered area of the set: the centre
// is covered, or an edge of the set passes closer than r.
bool disc_overlaps(const PolygonSet& set, Point c, double r);

// The distance between the covered areas of two sets (0 when they touch or overlap), capped:
// any value not below `cap` comes back as `cap`. Rings of fewer than three points enclose
// nothing and are ignored.
double polygon_gap(const PolygonSet& a, const PolygonSet& b, double cap);
// The same with the boxes of both sets already known.
double polygon_gap(const PolygonSet& a, const BBox& abox, const PolygonSet& b, const BBox& bbox,
                   double cap);

}  // namespace kv
