#include "output/image_area.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_reduce.h>

#include <algorithm>
#include <cmath>

#include "core/geometry/cell_grid.h"
#include "core/geometry/kernel.h"
#include "core/gerber/object_geometry.h"

namespace kv {

namespace {

bool interiors_overlap(const BBox& a, const BBox& b) {
  return a.min_x < b.max_x && b.min_x < a.max_x && a.min_y < b.max_y && b.min_y < a.max_y;
}

double unit_area(const ImageUnit& u) {
  if (u.clear.empty() && u.dark.size() == 1) return std::abs(ring_signed_area(u.dark[0]));
  const PolygonSet dark = union_polygons(u.dark, {});
  if (u.clear.empty()) return polygons_area(dark);
  return polygons_area(subtract_polygons(dark, union_polygons(u.clear, {})));
}

}  // namespace

bool any_boxes_overlap(const std::vector<BBox>& boxes) {
  if (boxes.size() < 2) return false;
  // Cells about twice the typical box, so that most boxes fall into one to four cells.
  std::vector<double> sizes;
  sizes.reserve(boxes.size());
  for (const BBox& b : boxes) {
    if (bbox_valid(b)) sizes.push_back(std::max(b.max_x - b.min_x, b.max_y - b.min_y));
  }
  if (sizes.empty()) return false;
  std::nth_element(sizes.begin(), sizes.begin() + sizes.size() / 2, sizes.end());
  const double cell = std::max(2.0 * sizes[sizes.size() / 2], 1e-3);
  CellGrid grid(1.0 / cell);
  std::vector<std::uint32_t> large;
  for (std::uint32_t i = 0; i < boxes.size(); ++i) {
    if (!bbox_valid(boxes[i])) continue;
    if (!grid.insert_box(i, boxes[i], 64)) large.push_back(i);
  }
  grid.finish();
  for (std::uint32_t i = 0; i < boxes.size(); ++i) {
    if (!bbox_valid(boxes[i])) continue;
    bool hit = false;
    grid.visit(grid.range_of(boxes[i]), [&](std::uint32_t j) {
      if (j != i && interiors_overlap(boxes[i], boxes[j])) hit = true;
    });
    if (hit) return true;
  }
  for (std::uint32_t i : large) {
    for (std::uint32_t j = 0; j < boxes.size(); ++j) {
      if (j != i && bbox_valid(boxes[j]) && interiors_overlap(boxes[i], boxes[j])) return true;
    }
  }
  return false;
}

double image_area(const std::vector<ImageUnit>& units) {
  std::vector<BBox> boxes;
  boxes.reserve(units.size());
  for (const ImageUnit& u : units) boxes.push_back(polygons_bbox(u.dark));
  if (!any_boxes_overlap(boxes)) {
    return tbb::parallel_reduce(
        tbb::blocked_range<std::size_t>(0, units.size(), 256), 0.0,
        [&](const tbb::blocked_range<std::size_t>& r, double acc) {
          for (std::size_t i = r.begin(); i != r.end(); ++i) acc += unit_area(units[i]);
          return acc;
        },
        [](double a, double b) { return a + b; });
  }
  PolygonSet all;
  for (const ImageUnit& u : units) {
    if (u.clear.empty()) {
      all.insert(all.end(), u.dark.begin(), u.dark.end());
    } else {
      const PolygonSet piece =
          subtract_polygons(union_polygons(u.dark, {}), union_polygons(u.clear, {}));
      all.insert(all.end(), piece.begin(), piece.end());
    }
  }
  return polygons_area(union_polygons(all, {}));
}

double layer_image_area(const GerberLayer& layer) {
  const auto& objects = layer.objects;
  bool clear = false;
  std::vector<BBox> boxes;
  boxes.reserve(objects.size());
  for (const GerberObject& o : objects) {
    if (o.polarity == Polarity::Clear) clear = true;
    boxes.push_back(o.bbox);
  }
  if (clear || any_boxes_overlap(boxes)) return polygons_area(compose_polarity(objects));
  // Disjoint dark objects: the union's area is the sum of their own areas.
  return tbb::parallel_reduce(
      tbb::blocked_range<std::size_t>(0, objects.size(), 256), 0.0,
      [&](const tbb::blocked_range<std::size_t>& r, double acc) {
        for (std::size_t i = r.begin(); i != r.end(); ++i) {
          acc += polygons_area(object_polygon_set(objects[i]));
        }
        return acc;
      },
      [](double a, double b) { return a + b; });
}

}  // namespace kv
