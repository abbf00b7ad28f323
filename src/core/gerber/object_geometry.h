#pragma once
// Filled geometry of Gerber objects: polygons, boxes, transformed copies and the
// dark-minus-clear composition of a list of objects.
#include <span>

#include "core/gerber/layer.h"

namespace kv {

// The object's filled geometry, uncached. Readers use object_polygon_set instead.
PolygonSet object_polygons(const GerberObject& obj);
// The object's polygons through its once-only cache.
const PolygonSet& object_polygon_set(const GerberObject& obj);
BBox object_bbox(const GerberObject& obj);
// The image of obj under mirror, rotation, scale, then the move by (dx, dy); empty cache.
GerberObject transform_object(const GerberObject& obj, const ObjectTransform& t, double dx,
                              double dy);
// Dark minus clear, in object order.
PolygonSet compose_polarity(std::span<const GerberObject> objects);

}  // namespace kv
