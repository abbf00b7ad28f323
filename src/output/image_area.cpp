#include "output/image_area.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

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

Ring placed_shape(const ImageUnit& u) {
  Ring placed = *u.shape;
  for (Point& q : placed) q = {q.x + u.at.x, q.y + u.at.y};
  return placed;
}

// The box of the placed shape: moving every point moves the box by as much, to the bit.
BBox placed_box(const ImageUnit& u) {
  BBox b = ring_bbox(*u.shape);
  if (!bbox_valid(b)) return b;
  return BBox{b.min_x + u.at.x, b.min_y + u.at.y, b.max_x + u.at.x, b.max_y + u.at.y};
}

double unit_area(const ImageUnit& u) {
  if (u.shape != nullptr) return std::abs(ring_signed_area(placed_shape(u)));
  if (u.clear.empty() && u.dark.size() == 1) return std::abs(ring_signed_area(u.dark[0]));
  const PolygonSet dark = union_polygons(u.dark, {});
  if (u.clear.empty()) return polygons_area(dark);
  return polygons_area(subtract_polygons(dark, union_polygons(u.clear, {})));
}

}  // namespace

namespace {

// Calls pair(i, j) for boxes i != j whose interiors overlap (each pair at least once) until it
// returns true; returns whether one did.
template <class F>
bool visit_overlaps(const std::vector<BBox>& boxes, F&& pair) {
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
    bool stop = false;
    grid.visit(grid.range_of(boxes[i]), [&](std::uint32_t j) {
      if (!stop && j != i && interiors_overlap(boxes[i], boxes[j])) stop = pair(i, j);
    });
    if (stop) return true;
  }
  for (std::uint32_t i : large) {
    for (std::uint32_t j = 0; j < boxes.size(); ++j) {
      if (j != i && bbox_valid(boxes[j]) && interiors_overlap(boxes[i], boxes[j]) && pair(i, j)) {
        return true;
      }
    }
  }
  return false;
}

std::uint32_t find_root(std::vector<std::uint32_t>& parent, std::uint32_t i) {
  while (parent[i] != i) {
    parent[i] = parent[parent[i]];
    i = parent[i];
  }
  return i;
}

// The area of each group, computed in parallel, summed in group order (the same figure on
// every run, whatever the thread count).
template <class F>
double sum_in_order(std::size_t count, F&& area_of) {
  std::vector<double> areas(count, 0.0);
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, 64),
                    [&](const tbb::blocked_range<std::size_t>& r) {
                      for (std::size_t i = r.begin(); i != r.end(); ++i) areas[i] = area_of(i);
                    });
  double sum = 0.0;
  for (const double a : areas) sum += a;
  return sum;
}

}  // namespace

bool any_boxes_overlap(const std::vector<BBox>& boxes) {
  return visit_overlaps(boxes, [](std::uint32_t, std::uint32_t) { return true; });
}

std::vector<std::vector<std::uint32_t>> overlap_groups(const std::vector<BBox>& boxes) {
  std::vector<std::uint32_t> parent(boxes.size());
  for (std::uint32_t i = 0; i < parent.size(); ++i) parent[i] = i;
  visit_overlaps(boxes, [&](std::uint32_t i, std::uint32_t j) {
    const std::uint32_t a = find_root(parent, i), b = find_root(parent, j);
    if (a != b) parent[std::max(a, b)] = std::min(a, b);
    return false;
  });
  // Roots are the smallest member of their group, so walking in order numbers the groups
  // by their first member.
  std::vector<std::vector<std::uint32_t>> groups;
  std::vector<std::uint32_t> group_of(boxes.size());
  for (std::uint32_t i = 0; i < boxes.size(); ++i) {
    const std::uint32_t root = find_root(parent, i);
    if (root == i) {
      group_of[i] = static_cast<std::uint32_t>(groups.size());
      groups.emplace_back();
    }
    groups[group_of[root]].push_back(i);
  }
  return groups;
}

double image_area(const std::vector<ImageUnit>& units) {
  std::vector<BBox> boxes;
  boxes.reserve(units.size());
  for (const ImageUnit& u : units) {
    boxes.push_back(u.shape != nullptr ? placed_box(u) : polygons_bbox(u.dark));
  }
  const auto groups = overlap_groups(boxes);
  return sum_in_order(groups.size(), [&](std::size_t g) {
    const std::vector<std::uint32_t>& members = groups[g];
    if (members.size() == 1) return unit_area(units[members.front()]);
    // Openings whose boxes overlap: the area of their union.
    PolygonSet all;
    for (const std::uint32_t i : members) {
      const ImageUnit& u = units[i];
      if (u.shape != nullptr) {
        all.push_back(placed_shape(u));
      } else if (u.clear.empty()) {
        all.insert(all.end(), u.dark.begin(), u.dark.end());
      } else {
        const PolygonSet piece =
            subtract_polygons(union_polygons(u.dark, {}), union_polygons(u.clear, {}));
        all.insert(all.end(), piece.begin(), piece.end());
      }
    }
    return polygons_area(union_polygons(all, {}));
  });
}

std::vector<double> object_areas(const GerberLayer& layer) {
  std::vector<double> areas(layer.objects.size());
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, areas.size(), 64),
                    [&](const tbb::blocked_range<std::size_t>& r) {
                      for (std::size_t i = r.begin(); i != r.end(); ++i) {
                        areas[i] = polygons_area(object_polygons(layer.objects[i]));
                      }
                    });
  return areas;
}

double layer_image_area(const GerberLayer& layer, std::span<const double> areas) {
  const auto& objects = layer.objects;
  std::vector<BBox> boxes;
  boxes.reserve(objects.size());
  for (const GerberObject& o : objects) boxes.push_back(o.bbox);
  // Objects of different groups share no interior, so the image's area is the sum of each
  // group's dark-minus-clear composition in file order; a lone dark object is its own area
  // and a lone clear one erases nothing.
  const auto groups = overlap_groups(boxes);
  return sum_in_order(groups.size(), [&](std::size_t g) {
    const std::vector<std::uint32_t>& members = groups[g];
    if (members.size() == 1) {
      const std::uint32_t i = members.front();
      return objects[i].polarity == Polarity::Clear ? 0.0 : areas[i];
    }
    std::vector<PolarityItem> items;
    items.reserve(members.size());
    for (const std::uint32_t i : members) {
      items.push_back({&object_polygon_set(objects[i]), objects[i].polarity == Polarity::Clear});
    }
    return polygons_area(compose_dark_clear(items));
  });
}

}  // namespace kv
