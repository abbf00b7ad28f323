#include "core/pads/paste_pads.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>
#include <tuple>

#include <tbb/parallel_for.h>

#include "core/geometry/kernel.h"
#include "core/gerber/object_geometry.h"
#include "core/pads/cell_index.h"
#include "core/pads/pad_filters.h"
#include "core/pads/pad_geometry.h"

namespace kv {
namespace {

constexpr double kCellFactor = 0.5;  // 2-mm cells
constexpr std::int64_t kMaxObjectSpan = 200;
// Bigger objects and shapes are kept out of the cell indexes and compared with all.
constexpr std::uint64_t kMaxGroupCells = 1024;
constexpr std::uint64_t kMaxCellsPerObject = 256;
// Vertices this close to a shape's border belong to it (far above the kernel's rounding).
constexpr double kOnBorder = 1e-5;
// Above this product of point counts the vertex tests give way to a boolean operation.
constexpr std::size_t kMaxVertexTest = 1u << 14;

int winding_number(Point p, const PolygonSet& set) {
  int w = 0;
  for (const Ring& r : set) {
    const std::size_t n = r.size();
    if (n < 3) continue;
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
      const Point& a = r[j];
      const Point& b = r[i];
      const double c = (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y);
      if (a.y <= p.y) {
        if (b.y > p.y && c > 0) ++w;
      } else if (b.y <= p.y && c < 0) {
        --w;
      }
    }
  }
  return w;
}

// Within kOnBorder of one of the ring's edges.
bool on_ring(Point p, const Ring& r) {
  const std::size_t n = r.size();
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    const Point& a = r[j];
    const Point& b = r[i];
    if (p.x < std::min(a.x, b.x) - kOnBorder || p.x > std::max(a.x, b.x) + kOnBorder ||
        p.y < std::min(a.y, b.y) - kOnBorder || p.y > std::max(a.y, b.y) + kOnBorder)
      continue;
    if (distance_to_segment(p, a, b) <= kOnBorder) return true;
  }
  return false;
}

bool in_or_on_shape(Point p, const Shape& shape) {
  bool inside = false;
  for (const Ring& r : shape) {
    if (r.size() < 3) continue;
    if (on_ring(p, r)) return true;
    if (point_in_ring(p, r)) inside = !inside;
  }
  return inside;
}

// Whether the object's filled area is part of the shape: one of its vertices lies in or on
// the shape, or one of the shape's vertices lies inside the object. A box overlap alone is
// not enough: the boxes of neighbouring turned pads overlap without the pads touching.
bool object_in_shape(const PolygonSet& polys, const Shape& shape, const BBox& shape_box) {
  std::size_t object_points = 0, shape_points = 0;
  for (const Ring& r : polys) object_points += r.size();
  for (const Ring& r : shape) shape_points += r.size();
  if (object_points * shape_points > kMaxVertexTest) {
    // Big outlines: whether the two share area, by one boolean operation.
    PolygonSet s(shape.begin(), shape.end());
    for (const Shape& common : intersect_shapes(polys, s))
      if (!common.empty() && std::abs(ring_signed_area(common.front())) > 1e-12) return true;
    return false;
  }
  for (const Ring& r : polys)
    for (const Point& p : r) {
      if (p.x < shape_box.min_x - kOnBorder || p.x > shape_box.max_x + kOnBorder ||
          p.y < shape_box.min_y - kOnBorder || p.y > shape_box.max_y + kOnBorder)
        continue;
      if (in_or_on_shape(p, shape)) return true;
    }
  for (const Point& p : shape.front())
    if (winding_number(p, polys) != 0) return true;
  return false;
}

const std::string* find_attribute(const GerberObject& o, const char* name) {
  if (!o.attributes) return nullptr;
  auto it = o.attributes->find(name);
  return it == o.attributes->end() ? nullptr : &it->second;
}

PadShape shape_of_aperture(const ApertureRef& ap) {
  if (!ap) return PadShape::Custom;
  switch (ap->shape) {
    case ApertureShape::Circle:
      return PadShape::Circle;
    case ApertureShape::Rectangle:
      return PadShape::Rectangle;
    case ApertureShape::Obround:
      return PadShape::Obround;
    case ApertureShape::Polygon:
      return PadShape::Polygon;
    case ApertureShape::RoundedRectangle:
      return PadShape::RoundedRectangle;
    case ApertureShape::Macro:
    case ApertureShape::Block:
      return PadShape::Custom;
  }
  return PadShape::Custom;
}

// The dark objects that can match a shape: those spanning at most 200 cells of 2 mm on
// each axis. Small ones are found through their cells, wider ones are compared directly.
struct ObjectIndex {
  std::vector<std::uint32_t> dark;  // dark object number -> index into layer.objects
  std::vector<bool> indexed;        // can match a shape
  std::vector<CellRange> ranges;    // the cells each object covers
  CellIndex cells{kCellFactor};     // objects of at most kMaxCellsPerObject cells
  std::vector<std::uint32_t> wide;  // the other indexed objects
};

ObjectIndex index_dark_objects(const GerberLayer& layer) {
  ObjectIndex idx;
  for (std::size_t i = 0; i < layer.objects.size(); ++i) {
    const GerberObject& o = layer.objects[i];
    if (o.polarity != Polarity::Dark) continue;
    const auto n = static_cast<std::uint32_t>(idx.dark.size());
    idx.dark.push_back(static_cast<std::uint32_t>(i));
    idx.indexed.push_back(false);
    idx.ranges.push_back(idx.cells.range_of(o.bbox));
    if (!bbox_valid(o.bbox)) continue;
    const CellRange& r = idx.ranges.back();
    if (static_cast<std::int64_t>(r.x1) - r.x0 > kMaxObjectSpan ||
        static_cast<std::int64_t>(r.y1) - r.y0 > kMaxObjectSpan)
      continue;
    idx.indexed[n] = true;
    if (!idx.cells.insert_box(n, o.bbox, kMaxCellsPerObject)) idx.wide.push_back(n);
  }
  idx.cells.finish();
  return idx;
}

// Objects whose boxes overlap, directly or through others; each group in ascending object
// order, the groups by their first object. Objects without a valid box have no geometry.
std::vector<std::vector<std::uint32_t>> overlap_groups(const std::vector<GerberObject>& objects) {
  const auto n = static_cast<std::uint32_t>(objects.size());
  std::vector<std::uint32_t> parent(n);
  std::iota(parent.begin(), parent.end(), 0u);
  auto find = [&](std::uint32_t x) {
    while (parent[x] != x) x = parent[x] = parent[parent[x]];
    return x;
  };
  auto join = [&](std::uint32_t a, std::uint32_t b) {
    const std::uint32_t ra = find(a), rb = find(b);
    if (ra != rb) parent[std::max(ra, rb)] = std::min(ra, rb);
  };
  CellIndex cells{kCellFactor};
  std::vector<std::uint32_t> wide;  // too many cells for the index: compared with all
  for (std::uint32_t i = 0; i < n; ++i) {
    if (!bbox_valid(objects[i].bbox)) continue;
    if (!cells.insert_box(i, objects[i].bbox, kMaxGroupCells)) wide.push_back(i);
  }
  cells.finish();
  for (std::uint32_t a = 0; a < n; ++a) {
    if (!bbox_valid(objects[a].bbox)) continue;
    visit_box(cells, objects[a].bbox, [&](std::uint32_t b) {
      if (b > a && bbox_overlaps(objects[a].bbox, objects[b].bbox)) join(a, b);
    });
  }
  for (std::uint32_t w : wide)
    for (std::uint32_t b = 0; b < n; ++b)
      if (b != w && bbox_overlaps(objects[w].bbox, objects[b].bbox)) join(w, b);
  std::vector<std::vector<std::uint32_t>> groups;
  std::vector<std::int64_t> group_of(n, -1);
  for (std::uint32_t i = 0; i < n; ++i) {
    if (!bbox_valid(objects[i].bbox)) continue;
    const std::uint32_t r = find(i);
    if (group_of[r] < 0) {
      group_of[r] = static_cast<std::int64_t>(groups.size());
      groups.emplace_back();
    }
    groups[static_cast<std::size_t>(group_of[r])].push_back(i);
  }
  return groups;
}

// Dark minus clear over some objects of a layer, in their order: one union or one
// subtraction per run of equal polarity.
PolygonSet compose_group(const std::vector<GerberObject>& objects,
                         const std::vector<std::uint32_t>& group) {
  PolygonSet result, batch;
  Polarity current = Polarity::Dark;
  auto flush = [&] {
    if (batch.empty()) return;
    if (current == Polarity::Dark)
      result = union_polygons(result, batch);
    else if (!result.empty())
      result = subtract_polygons(result, union_polygons(batch, {}));
    batch.clear();
  };
  for (std::uint32_t i : group) {
    if (objects[i].polarity != current) {
      flush();
      current = objects[i].polarity;
    }
    const PolygonSet& p = object_polygon_set(objects[i]);
    batch.insert(batch.end(), p.begin(), p.end());
  }
  flush();
  return result;
}

// The layer's image split into shapes (outer contour, then holes). Objects that cannot
// touch are composed apart, group by group in parallel, instead of in one union of the
// whole layer; the image is the same.
ShapeSet layer_shapes(const GerberLayer& layer) {
  const auto& objects = layer.objects;
  const std::vector<std::vector<std::uint32_t>> groups = overlap_groups(objects);
  std::vector<ShapeSet> parts(groups.size());
  tbb::parallel_for(std::size_t{0}, groups.size(), [&](std::size_t g) {
    const auto& group = groups[g];
    const bool clear = std::any_of(group.begin(), group.end(), [&](std::uint32_t i) {
      return objects[i].polarity == Polarity::Clear;
    });
    if (clear) {
      parts[g] = simplify_shapes(compose_group(objects, group));
      return;
    }
    PolygonSet image;
    for (std::uint32_t i : group) {
      const PolygonSet& p = object_polygon_set(objects[i]);
      image.insert(image.end(), p.begin(), p.end());
    }
    parts[g] = simplify_shapes(image);
  });
  ShapeSet shapes;
  for (ShapeSet& part : parts)
    for (Shape& s : part) shapes.push_back(std::move(s));
  return shapes;
}

// The rings of one object's polygons by their boxes, for an object with many rings that
// meets many shapes (a macro flash of thousands of primitives): each shape is then tested
// against the rings near it only. A ring whose box misses the shape's box adds nothing to
// the winding number there, so the answer is the same as with all rings.
class RingIndex {
 public:
  explicit RingIndex(const PolygonSet& polys)
      : polys_(polys), cells_(cell_factor(polys)), boxes_(polys.size()) {
    for (std::uint32_t i = 0; i < polys.size(); ++i) {
      boxes_[i] = ring_bbox(polys[i]);
      if (bbox_valid(boxes_[i]) && !cells_.insert_box(i, boxes_[i], kMaxCellsPerObject))
        wide_.push_back(i);
    }
    cells_.finish();
  }

  // The rings whose boxes meet the box grown by kOnBorder, in their order.
  PolygonSet near(const BBox& box) const {
    const BBox grown{box.min_x - kOnBorder, box.min_y - kOnBorder, box.max_x + kOnBorder,
                     box.max_y + kOnBorder};
    std::vector<std::uint32_t> found;
    auto take = [&](std::uint32_t i) {
      if (bbox_overlaps(boxes_[i], grown)) found.push_back(i);
    };
    visit_box(cells_, grown, take);
    for (std::uint32_t i : wide_) take(i);
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    PolygonSet out;
    out.reserve(found.size());
    for (std::uint32_t i : found) out.push_back(polys_[i]);
    return out;
  }

 private:
  // Cells about as large as the object's extent over the square root of its ring count.
  static double cell_factor(const PolygonSet& polys) {
    const BBox b = polygons_bbox(polys);
    if (!bbox_valid(b)) return 1.0;
    const double extent = std::max(b.max_x - b.min_x, b.max_y - b.min_y);
    const double per_axis = std::ceil(std::sqrt(static_cast<double>(polys.size())));
    const double size = extent / per_axis;
    return size > 1e-6 && std::isfinite(size) ? 1.0 / size : 1.0;
  }

  const PolygonSet& polys_;
  CellIndex cells_;
  std::vector<BBox> boxes_;
  std::vector<std::uint32_t> wide_;
};

// Objects with at least this many rings meeting more than one shape are tested through a
// RingIndex.
constexpr std::size_t kRingIndexMin = 16;

// For every indexed dark object, the shapes its filled area is part of, in ascending order.
// An object whose box meets a single shape belongs to it (without clear objects nothing can
// take its area away); otherwise each shape its box meets is tested geometrically.
std::vector<std::vector<std::uint32_t>> object_shapes(const GerberLayer& layer,
                                                      const ObjectIndex& idx,
                                                      const ShapeSet& shapes,
                                                      const std::vector<BBox>& boxes,
                                                      bool any_clear) {
  CellIndex cells{kCellFactor};
  std::vector<std::uint32_t> wide;
  for (std::uint32_t i = 0; i < shapes.size(); ++i)
    if (bbox_valid(boxes[i]) && !cells.insert_box(i, boxes[i], kMaxGroupCells)) wide.push_back(i);
  cells.finish();
  std::vector<std::vector<std::uint32_t>> out(idx.dark.size());
  tbb::parallel_for(std::size_t{0}, idx.dark.size(), [&](std::size_t n) {
    if (!idx.indexed[n]) return;
    const GerberObject& o = layer.objects[idx.dark[n]];
    std::vector<std::uint32_t> near;
    auto consider = [&](std::uint32_t i) {
      if (bbox_overlaps(boxes[i], o.bbox)) near.push_back(i);
    };
    visit_box(cells, o.bbox, consider);
    for (std::uint32_t i : wide) consider(i);
    std::sort(near.begin(), near.end());
    near.erase(std::unique(near.begin(), near.end()), near.end());
    if (near.size() == 1 && !any_clear) {
      out[n] = std::move(near);
      return;
    }
    const PolygonSet& polys = object_polygon_set(o);
    if (polys.size() < kRingIndexMin || near.size() < 2) {
      for (std::uint32_t i : near)
        if (object_in_shape(polys, shapes[i], boxes[i])) out[n].push_back(i);
      return;
    }
    const RingIndex rings(polys);
    for (std::uint32_t i : near)
      if (object_in_shape(rings.near(boxes[i]), shapes[i], boxes[i])) out[n].push_back(i);
  });
  return out;
}

std::optional<PadRecord> pad_of_shape(const GerberLayer& layer, const ObjectIndex& idx,
                                      const std::vector<std::vector<std::uint32_t>>& belongs,
                                      Shape& shape, std::uint32_t number, const BBox& box,
                                      LayerSide side, double min_area, double max_area) {
  if (shape.empty()) return std::nullopt;
  double net = std::abs(ring_signed_area(shape.front()));
  for (std::size_t i = 1; i < shape.size(); ++i) net -= std::abs(ring_signed_area(shape[i]));
  net = std::max(net, 0.0);
  if (!(net >= min_area && net <= max_area)) return std::nullopt;

  // The objects of the shape in the order a walk over the shape's cells meets them (x outer,
  // y inner, each cell's objects in layer order): by the first shared cell, then number.
  std::vector<std::uint32_t> near;
  auto consider = [&](std::uint32_t n) {
    const auto& b = belongs[n];
    if (std::binary_search(b.begin(), b.end(), number)) near.push_back(n);
  };
  visit_box(idx.cells, box, consider);
  for (std::uint32_t n : idx.wide)
    if (bbox_overlaps(layer.objects[idx.dark[n]].bbox, box)) consider(n);
  const CellRange sr = idx.cells.range_of(box);
  auto first_cell = [&](std::uint32_t n) {
    const CellRange& r = idx.ranges[n];
    return std::tuple(std::max(r.x0, sr.x0), std::max(r.y0, sr.y0), n);
  };
  std::sort(near.begin(), near.end(),
            [&](std::uint32_t a, std::uint32_t b) { return first_cell(a) < first_cell(b); });
  near.erase(std::unique(near.begin(), near.end()), near.end());
  std::vector<const GerberObject*> matched;
  matched.reserve(near.size());
  for (std::uint32_t n : near) matched.push_back(&layer.objects[idx.dark[n]]);

  PadRecord pad;
  pad.outline = std::move(shape.front());
  pad.holes.assign(std::make_move_iterator(shape.begin() + 1),
                   std::make_move_iterator(shape.end()));
  pad.side = side;
  pad.area = net;
  pad.object_count = matched.size();

  std::size_t flashes = 0, draws = 0, regions = 0;
  const Flash* first_flash = nullptr;
  for (const GerberObject* o : matched) {
    if (const auto* f = std::get_if<Flash>(&o->kind)) {
      ++flashes;
      if (!first_flash) first_flash = f;
    } else if (std::holds_alternative<Draw>(o->kind)) {
      ++draws;
    } else {
      ++regions;
    }
  }
  for (const GerberObject* o : matched) {
    if (!pad.component)
      if (const auto* v = find_attribute(*o, ".C")) pad.component = *v;
    if (!pad.pin)
      if (const auto* v = find_attribute(*o, ".P")) pad.pin = *v;
    if (!pad.net)
      if (const auto* v = find_attribute(*o, ".N")) pad.net = *v;
  }
  if (matched.empty()) {
    pad.source = PadSource::Composite;
  } else if (flashes == 1 && draws == 0 && regions == 0) {
    pad.source = PadSource::Flash;
    pad.shape = shape_of_aperture(first_flash->aperture);
    if (first_flash->aperture) pad.corner_radius = first_flash->aperture->corner_radius;
  } else if (regions > 0) {
    pad.source = flashes == 0 && draws == 0 ? PadSource::Region : PadSource::Composite;
  } else if (draws > 0) {
    pad.source = flashes == 0 ? PadSource::Draw : PadSource::Composite;
  } else {
    pad.source = PadSource::MergedFlash;
  }
  if (first_flash) pad.aperture = first_flash->aperture;

  pad.center = ring_centroid(pad.outline);
  pad.perimeter = ring_perimeter(pad.outline);
  for (const Ring& h : pad.holes) pad.perimeter += ring_perimeter(h);
  const BBox ob = ring_bbox(pad.outline);
  pad.width = bbox_valid(ob) ? ob.max_x - ob.min_x : 0.0;
  pad.height = bbox_valid(ob) ? ob.max_y - ob.min_y : 0.0;
  set_pad_frame(pad, first_flash ? first_flash->rotation : 0.0);
  return pad;
}

}  // namespace

std::size_t count_overlap_groups(const GerberLayer& layer) {
  return overlap_groups(layer.objects).size();
}

void set_pad_frame(PadRecord& pad, double flash_rotation) {
  const BBox ob = ring_bbox(pad.outline);
  if (!bbox_valid(ob)) {
    pad.width = pad.height = pad.rotation_deg = 0.0;
    return;
  }
  const double axis_w = ob.max_x - ob.min_x, axis_h = ob.max_y - ob.min_y;
  const std::optional<PadRect> rect = measure_pad_rect(pad.outline);
  // A frame is taken when its box is within 2 % of the tightest one.
  const double limit = rect ? rect->width * rect->height * 1.02 + 1e-12 : 0.0;
  if (std::isfinite(flash_rotation) && flash_rotation != 0.0) {
    const FrameExtent e = ring_extent_in_frame(pad.outline, flash_rotation);
    if (!rect || e.width * e.height <= limit) {
      pad.width = e.width;
      pad.height = e.height;
      pad.rotation_deg = flash_rotation;
      return;
    }
  }
  if (!rect || axis_w * axis_h <= limit) {
    pad.width = axis_w;
    pad.height = axis_h;
    pad.rotation_deg = 0.0;
    return;
  }
  pad.width = rect->width;
  pad.height = rect->height;
  pad.rotation_deg = rect->rotation_deg;
}

void sort_and_number_pads(std::vector<PadRecord>& pads) {
  auto less = [](const PadRecord& a, const PadRecord& b) {
    const std::int64_t ra = saturating_round(a.center.y * 1000.0);
    const std::int64_t rb = saturating_round(b.center.y * 1000.0);
    if (ra != rb) return ra < rb;
    const auto xa = total_order_key(a.center.x), xb = total_order_key(b.center.x);
    if (xa != xb) return xa < xb;
    // Ties (concentric or coincident pads): a fixed geometric order.
    const auto ya = total_order_key(a.center.y), yb = total_order_key(b.center.y);
    if (ya != yb) return ya < yb;
    const auto aa = total_order_key(a.area), ab = total_order_key(b.area);
    if (aa != ab) return aa < ab;
    const BBox ba = ring_bbox(a.outline), bb = ring_bbox(b.outline);
    for (auto [u, v] : {std::pair{ba.min_x, bb.min_x}, std::pair{ba.min_y, bb.min_y},
                        std::pair{ba.max_x, bb.max_x}, std::pair{ba.max_y, bb.max_y}}) {
      if (total_order_key(u) != total_order_key(v)) return total_order_key(u) < total_order_key(v);
    }
    return a.outline.size() < b.outline.size();
  };
  std::stable_sort(pads.begin(), pads.end(), less);
  for (std::size_t i = 0; i < pads.size(); ++i) pads[i].id = static_cast<std::uint32_t>(i + 1);
}

std::vector<PadRecord> extract_pads_from_regions(const GerberLayer& layer, LayerSide side,
                                                 double min_area, double max_area) {
  const auto& objects = layer.objects;
  if (objects.empty()) return {};
  // Object polygons are computed once, in parallel, into their caches.
  tbb::parallel_for(std::size_t{0}, objects.size(),
                    [&](std::size_t i) { (void)object_polygon_set(objects[i]); });

  ShapeSet shapes = layer_shapes(layer);

  const ObjectIndex idx = index_dark_objects(layer);
  std::vector<BBox> boxes(shapes.size());
  for (std::size_t i = 0; i < shapes.size(); ++i)
    if (!shapes[i].empty()) boxes[i] = ring_bbox(shapes[i].front());
  const bool any_clear = std::any_of(objects.begin(), objects.end(), [](const GerberObject& o) {
    return o.polarity == Polarity::Clear;
  });
  const auto belongs = object_shapes(layer, idx, shapes, boxes, any_clear);
  std::vector<std::optional<PadRecord>> found(shapes.size());
  tbb::parallel_for(std::size_t{0}, shapes.size(), [&](std::size_t i) {
    found[i] = pad_of_shape(layer, idx, belongs, shapes[i], static_cast<std::uint32_t>(i), boxes[i],
                            side, min_area, max_area);
  });
  std::vector<PadRecord> pads;
  pads.reserve(found.size());
  for (auto& p : found)
    if (p) pads.push_back(std::move(*p));
  sort_and_number_pads(pads);
  return pads;
}

}  // namespace kv
