/*
 * Builds apertures and complete Gerber objects in memory, without parsing any text. An aperture
 * builder fills in shape, sizes and outline before it calls set_aperture_box, and its shared
 * pointer then goes into a flash or a draw. The object builders set the kind first and end in
 * finish, which adds polarity, attributes and the bounding box.
 */
#pragma once
// Hand-built Gerber objects for the tests of object geometry and polarity.
#include <memory>
#include <utility>

#include "core/geometry/kernel.h"
#include "core/gerber/layer.h"
#include "core/gerber/object_geometry.h"

namespace kv::test {

inline ApertureRef circle_aperture(double diameter) {
  auto a = std::make_shared<GerberAperture>();
  a->shape = ApertureShape::Circle;
  a->size_x = a->size_y = diameter;
  a->circle_diameter = diameter;
  a->polygons = {circle_polygon(0, 0, diameter)};
  set_aperture_box(*a);
  return a;
}

inline ApertureRef rect_aperture(double w, double h) {
  auto a = std::make_shared<GerberAperture>();
  a->shape = ApertureShape::Rectangle;
  a->size_x = w;
  a->size_y = h;
  a->polygons = {rect_ring(0, 0, w, h)};
  set_aperture_box(*a);
  return a;
}

// An aperture of the given outline (a macro aperture, say).
inline ApertureRef outline_aperture(PolygonSet polygons,
                                    ApertureShape shape = ApertureShape::Macro) {
  auto a = std::make_shared<GerberAperture>();
  a->shape = shape;
  // Measured before the polygons are moved away below. If the outline has no valid box, size_x and
  // size_y keep their defaults.
  const BBox b = polygons_bbox(polygons);
  if (bbox_valid(b)) {
    a->size_x = b.max_x - b.min_x;
    a->size_y = b.max_y - b.min_y;
  }
  a->polygons = std::move(polygons);
  set_aperture_box(*a);
  return a;
}

inline GerberObject finish(GerberObject o, Polarity polarity) {
  o.polarity = polarity;
  // A fresh empty map for each object, so a test can tell by the pointer whether a copy shares it.
  o.attributes = std::make_shared<const AttributeMap>();
  // The kind must be set by now, because the box is worked out from it.
  o.bbox = object_bbox(o);
  return o;
}

inline GerberObject flash(ApertureRef a, double x, double y, Polarity p = Polarity::Dark,
                          double rotation = 0, double scale = 1, Mirror mirror = Mirror::None) {
  GerberObject o;
  o.kind = Flash{x, y, std::move(a), rotation, scale, mirror};
  return finish(std::move(o), p);
}

inline GerberObject draw(ApertureRef a, std::vector<Point> path, Polarity p = Polarity::Dark) {
  GerberObject o;
  o.kind = Draw{std::move(path), std::move(a), false};
  return finish(std::move(o), p);
}

inline GerberObject region(std::vector<Ring> contours, Polarity p = Polarity::Dark) {
  GerberObject o;
  o.kind = Region{std::move(contours)};
  return finish(std::move(o), p);
}

}  // namespace kv::test
