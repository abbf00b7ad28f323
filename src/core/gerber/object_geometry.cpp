/*
 * Turns flashes, draws and regions into filled polygons and bounding boxes, makes moved or
 * transformed copies of them, and merges a list by polarity. A flash maps its aperture's outline
 * through Placement, a draw strokes its path, and a region unites its contours. Transforming
 * rewrites an object's parameters or points, not its polygons, so a copy's polygons are built when
 * first asked for. Polygons are read through the object's cache, which the composition fills in
 * parallel before it merges in list order.
 */
#include "core/gerber/object_geometry.h"

#include <algorithm>
#include <cmath>

#include <tbb/parallel_for.h>
#include "core/geometry/kernel.h"

namespace kv {

namespace {

// Mirror, rotation, scale, then the move; the one map every object operation uses.
struct Placement {
  Mirror mirror = Mirror::None;
  double rotation = 0.0;
  double scale = 1.0;
  double ox = 0.0;
  double oy = 0.0;
  bool identity = true;  // only the move applies
  double cos_r = 1.0;
  double sin_r = 0.0;

  // A zero scale is taken as 1, so the map cannot collapse a shape to a point. The identity test
  // comes after this replacement and looks at the stored values.
  Placement(Mirror m, double rotation_deg, double s, double dx, double dy)
      : mirror(m), rotation(rotation_deg), scale(s == 0.0 ? 1.0 : s), ox(dx), oy(dy) {
    identity = mirror == Mirror::None && rotation == 0.0 && scale == 1.0;
    if (rotation != 0.0) {
      const double r = rotation * 0.017453292519943295;
      cos_r = std::cos(r);
      sin_r = std::sin(r);
    }
  }

  // The order of the steps matters. With an X mirror, 90 degrees, scale 2 and a move of (10, 0),
  // the point (1, 0) goes to (-1, 0), then (0, -1), then (10, -2).
  Point operator()(Point p) const {
    if (identity) return {p.x + ox, p.y + oy};
    const auto bits = static_cast<unsigned>(mirror);
    if (bits & 1u) p.x = -p.x;
    if (bits & 2u) p.y = -p.y;
    if (rotation != 0.0) p = {p.x * cos_r - p.y * sin_r, p.x * sin_r + p.y * cos_r};
    return {p.x * scale + ox, p.y * scale + oy};
  }
};

// Mirroring one axis reverses the winding of a ring; mirroring both equals a half turn and keeps
// it.
bool one_axis(Mirror m) { return m == Mirror::X || m == Mirror::Y; }

PolygonSet flash_polygons(const Flash& f) {
  if (!f.aperture) return {};
  const Placement map(f.mirror, f.rotation, f.scale, f.x, f.y);
  PolygonSet out = f.aperture->polygons;
  for (Ring& r : out) {
    for (Point& p : r) p = map(p);
    // Puts back the winding that a one-axis mirror reversed, so outlines and holes keep their
    // sense.
    if (one_axis(f.mirror) && r.size() >= 2) std::reverse(r.begin(), r.end());
  }
  return out;
}

// Shapes other than circles and rectangles are stroked round, as wide as their larger extent.
// draw_half_extent makes the same choice in the same order; change both together, or boxes and
// polygons disagree.
PolygonSet draw_polygons(const Draw& d) {
  if (!d.aperture) return {};
  const GerberAperture& a = *d.aperture;
  if (a.circle_diameter) return stroke_round(d.path, *a.circle_diameter);
  if (a.shape == ApertureShape::Rectangle) return stroke_rect(d.path, a.size_x, a.size_y);
  return stroke_round(d.path, std::max(a.size_x, a.size_y));
}

PolygonSet region_polygons(const Region& r) {
  if (r.contours.size() < 2) return union_polygons(r.contours, {});
  // Every contour is filled by itself: make them all counter-clockwise so that none cuts a
  // hole into another under the non-zero rule.
  PolygonSet contours = r.contours;
  // Left as they are, a clockwise contour over a counter-clockwise one would sum to winding 1 - 1
  // = 0 there and leave a gap.
  for (Ring& c : contours)
    if (c.size() > 2 && ring_signed_area(c) < 0) std::reverse(c.begin(), c.end());
  return union_polygons(contours, {});
}

// Half the extent a draw's aperture adds on each side, per axis.
Point draw_half_extent(const GerberAperture& a) {
  if (a.circle_diameter) return {*a.circle_diameter / 2.0, *a.circle_diameter / 2.0};
  if (a.shape == ApertureShape::Rectangle) return {a.size_x / 2.0, a.size_y / 2.0};
  const double m = std::max(a.size_x, a.size_y) / 2.0;
  return {m, m};
}

BBox moved_box(const BBox& b, double dx, double dy) {
  if (!bbox_valid(b)) return BBox{};
  return {b.min_x + dx, b.min_y + dy, b.max_x + dx, b.max_y + dy};
}

}  // namespace

PolygonSet object_polygons(const GerberObject& obj) {
  if (const auto* f = std::get_if<Flash>(&obj.kind)) return flash_polygons(*f);
  if (const auto* d = std::get_if<Draw>(&obj.kind)) return draw_polygons(*d);
  return region_polygons(std::get<Region>(obj.kind));
}

// The reference comes out of the object's own cache, so it must not be kept longer than the
// object.
const PolygonSet& object_polygon_set(const GerberObject& obj) {
  return obj.polygon_cache.get([&obj] { return object_polygons(obj); });
}

BBox object_bbox(const GerberObject& obj) {
  BBox b;
  if (const auto* f = std::get_if<Flash>(&obj.kind)) {
    if (!f->aperture) return b;
    const GerberAperture& a = *f->aperture;
    if (!a.polygons.empty()) {
      const Placement map(f->mirror, f->rotation, f->scale, f->x, f->y);
      if (f->rotation == 0.0 && bbox_valid(a.polygons_box)) {
        // Without a turn each axis maps on its own and monotonically (rounding included),
        // so the two mapped corners of the outline's box give exactly the vertices' box.
        bbox_add(b, map(Point{a.polygons_box.min_x, a.polygons_box.min_y}));
        bbox_add(b, map(Point{a.polygons_box.max_x, a.polygons_box.max_y}));
        return b;
      }
      // A turned outline needs each vertex: at 45 degrees the corners (-1, -1) and (1, 1) of a
      // square both land on x = 0, which would give a box without width.
      for (const Ring& r : a.polygons)
        for (const Point& p : r) bbox_add(b, map(p));
      return b;
    }
    // No outline: a square of the aperture's larger extent. The magnitude of the scale is
    // used so that a negative scale still gives a valid box.
    const double s = f->scale == 0.0 ? 1.0 : std::fabs(f->scale);
    // For example, extents 2 and 1 at scale -3 give h = 2 / 2 * 3 = 3.
    const double h = std::max(a.size_x, a.size_y) / 2.0 * s;
    bbox_add(b, Point{f->x - h, f->y - h});
    bbox_add(b, Point{f->x + h, f->y + h});
    return b;
  }
  if (const auto* d = std::get_if<Draw>(&obj.kind)) {
    for (const Point& p : d->path) bbox_add(b, p);
    // An empty path leaves the box invalid, and it is returned before any widening.
    if (!bbox_valid(b) || !d->aperture) return b;
    const Point h = draw_half_extent(*d->aperture);
    return {b.min_x - h.x, b.min_y - h.y, b.max_x + h.x, b.max_y + h.y};
  }
  for (const Ring& c : std::get<Region>(obj.kind).contours)
    for (const Point& p : c) bbox_add(b, p);
  return b;
}

GerberObject transform_object(const GerberObject& obj, const ObjectTransform& t, double dx,
                              double dy) {
  GerberObject out;
  out.attributes = obj.attributes;
  out.source_line = obj.source_line;
  out.polarity = obj.polarity;
  const Placement map(t.mirror, t.rotation, t.scale, dx, dy);

  // For a pure move the stored box is shifted, not computed again, so obj.bbox must already match
  // the object's geometry.
  if (map.identity) {
    out.kind = obj.kind;
    if (auto* f = std::get_if<Flash>(&out.kind)) {
      f->x += dx;
      f->y += dy;
    } else if (auto* d = std::get_if<Draw>(&out.kind)) {
      for (Point& p : d->path) p = {p.x + dx, p.y + dy};
    } else {
      for (Ring& c : std::get<Region>(out.kind).contours)
        for (Point& p : c) p = {p.x + dx, p.y + dy};
    }
    out.bbox = moved_box(obj.bbox, dx, dy);
    return out;
  }

  if (const auto* f = std::get_if<Flash>(&obj.kind)) {
    Flash g = *f;
    const Point pos = map(Point{f->x, f->y});
    g.x = pos.x;
    g.y = pos.y;
    // The mirror bits combine by exclusive or: two X mirrors cancel, while X and Y together mirror
    // both axes.
    g.mirror =
        static_cast<Mirror>(static_cast<unsigned>(t.mirror) ^ static_cast<unsigned>(f->mirror));
    // A one-axis mirror turns the flash's own rotation the other way. A flash at 30 degrees,
    // mirrored in X and then turned by 90, ends at 90 - 30 = 60.
    g.rotation = one_axis(t.mirror) ? t.rotation - f->rotation : t.rotation + f->rotation;
    g.scale = (f->scale == 0.0 ? 1.0 : f->scale) * map.scale;
    out.kind = std::move(g);
  } else if (const auto* d = std::get_if<Draw>(&obj.kind)) {
    Draw g = *d;
    for (Point& p : g.path) p = map(p);
    out.kind = std::move(g);
  } else {
    Region g = std::get<Region>(obj.kind);
    for (Ring& c : g.contours)
      for (Point& p : c) p = map(p);
    out.kind = std::move(g);
  }
  // Taken from the new geometry, since the old box turned by an angle would not fit it tightly.
  out.bbox = object_bbox(out);
  return out;
}

PolygonSet compose_polarity(std::span<const GerberObject> objects) {
  // Fill the caches in parallel first; the composition then reads them.
  tbb::parallel_for(std::size_t{0}, objects.size(),
                    [&](std::size_t i) { object_polygon_set(objects[i]); });
  // The items hold pointers into the objects' caches, so the objects must stay in place until the
  // composition returns. They are filled by index because a clear object affects only what comes
  // before it.
  std::vector<PolarityItem> items(objects.size());
  for (std::size_t i = 0; i < objects.size(); ++i)
    items[i] = {&object_polygon_set(objects[i]), objects[i].polarity == Polarity::Clear};
  return compose_dark_clear(items);
}

}  // namespace kv
