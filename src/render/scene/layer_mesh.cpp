/*
 * Converts a Gerber layer into tiles of flat triangles and pad instances. The layer is cut into
 * runs of equal polarity, and each run becomes one group, kept in object order because a later run
 * acts on what lies before it. Within a run each object goes to one bucket, chosen by its box on a
 * grid shared by the whole layer. Simple flashes and straight strokes become instances, other
 * shapes triangles. Long runs are meshed in parallel chunks, whose buckets are then merged index
 * by index.
 */
#include "render/scene/layer_mesh.h"

#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>
#include <variant>

#include "core/geometry/geometry.h"
#include "core/geometry/kernel.h"
#include "core/gerber/object_geometry.h"
#include "render/scene/ring_prep.h"

namespace kv {

namespace {

constexpr float kDegToRad = 0.017453292f;
constexpr std::size_t kTiledFromObjects = 400;
constexpr std::size_t kParallelRunLength = 1024;

Box4f narrow_box(const BBox& b) {
  return {to_f32(b.min_x), to_f32(b.min_y), to_f32(b.max_x), to_f32(b.max_y)};
}

// Cell of a coordinate along one axis, clamped to 0 .. n-1 (NaN and negatives give 0).
std::uint32_t cell_of(float v, float origin, float cell, std::uint32_t n) {
  const float c = std::floor((v - origin) / cell);
  if (!(c > 0.0f)) return 0;
  // The upper clamp comes before the cast, since casting a float out of range is undefined. With
  // origin 0, cell 10 and n 4, 25 gives cell 2 and 40 gives cell 3.
  if (c >= static_cast<float>(n - 1)) return n - 1;
  return static_cast<std::uint32_t>(c);
}

void push_flat_instance(TileBucket& b, Vec2f center, Vec2f half, float radius, float rotation) {
  b.flat_instances.push_back({center, half, {radius, rotation}});
}

void push_circle(TileBucket& b, Vec2f p, float r) { push_flat_instance(b, p, {r, r}, r, 0.0f); }

// A pair of strip positions p - n·s, p + n·s; returns the index of the first.
std::uint32_t push_pair(FlatMesh& m, Vec2f p, Vec2f n, float s) {
  // With the normals used here, the first position lies right of the direction of travel and the
  // second left; push_quad relies on this order.
  const std::uint32_t a = vertex_base(m.positions.size());
  m.positions.push_back({p[0] - n[0] * s, p[1] - n[1] * s});
  m.positions.push_back({p[0] + n[0] * s, p[1] + n[1] * s});
  return a;
}

// Takes the first index of two pairs and joins them with two triangles that share the diagonal
// from a to b + 1.
void push_quad(FlatMesh& m, std::uint32_t a, std::uint32_t b) {
  m.indices.insert(m.indices.end(), {a, a + 1, b + 1, a, b + 1, b});
}

// A rounded rectangle is known from its macro's description; the instance (the rounded
// rectangle of the macro's box, centred on the flash) draws it only when the macro is not
// turned by other than quarter turns nor moved off its centre: the box must be centred and
// hold the shape's area.
bool rounded_rect_is_its_box(const GerberAperture& ap) {
  const BBox box = polygons_bbox(ap.polygons);
  if (!bbox_valid(box)) return false;
  const double w = box.max_x - box.min_x, h = box.max_y - box.min_y;
  const double r = std::min(ap.corner_radius.value_or(0.0), std::min(w, h) / 2);
  // Each rounded corner removes (1 - π/4)·r² from the full box. A 2 × 1 shape with r 0.25 gives
  // about 1.946. Turned by 45 degrees, its box is about 1.91 square and the expected area 3.61,
  // far from the real one, so it is refused.
  const double expected = w * h - (4.0 - std::numbers::pi) * r * r;
  const double tolerance = 1e-6 + 0.02 * expected;
  // The sum of the two edges is twice the offset of the centre from the origin.
  return std::abs(box.min_x + box.max_x) <= 1e-4 + 1e-3 * w &&
         std::abs(box.min_y + box.max_y) <= 1e-4 + 1e-3 * h &&
         std::abs(polygons_area(ap.polygons) - expected) <= tolerance;
}

void flash_geometry(const GerberObject& obj, const Flash& f, TileBucket& bucket,
                    TriangleList& triangles) {
  const GerberAperture* ap = f.aperture.get();
  if (ap == nullptr) return;
  // A hole, a polygon, a macro or a block cannot be expressed as one rounded rectangle, so the
  // object's full outline is tessellated instead.
  if (ap->center_hole_diameter || ap->shape == ApertureShape::Polygon ||
      ap->shape == ApertureShape::Macro || ap->shape == ApertureShape::Block ||
      (ap->shape == ApertureShape::RoundedRectangle && !rounded_rect_is_its_box(*ap))) {
    tessellate_polygon(bucket.flat, object_polygon_set(obj), triangles);
    return;
  }
  if (!meshable(f.x, f.y)) return;
  // A scale of zero counts as unscaled.
  const double s = f.scale == 0.0 ? 1.0 : f.scale;
  const float hx = to_f32(s * ap->size_x / 2), hy = to_f32(s * ap->size_y / 2);
  // Stays 0 for a plain rectangle, which gives sharp corners. An obround of 2 × 1 gets half sizes
  // 1 and 0.5 and radius 0.5, a capsule.
  float radius = 0.0f;
  switch (ap->shape) {
    case ApertureShape::Circle:
      radius = to_f32(s * ap->size_x / 2);
      break;
    case ApertureShape::Obround:
      radius = to_f32(s * std::min(ap->size_x, ap->size_y) / 2);
      break;
    case ApertureShape::RoundedRectangle:
      radius = to_f32(s * ap->corner_radius.value_or(0.0));
      break;
    default:
      break;
  }
  push_flat_instance(bucket, {to_f32(f.x), to_f32(f.y)}, {hx, hy}, radius,
                     to_f32(f.rotation) * kDegToRad);
}

// A stroke with an axis-aligned rectangle that is never turned along the path.
void rect_stroke(std::span<const Point> path, float hx, float hy, TileBucket& bucket) {
  std::vector<Vec2f> pts;
  pts.reserve(path.size());
  for (const Point& p : path)
    if (meshable(p.x, p.y)) pts.push_back({static_cast<float>(p.x), static_cast<float>(p.y)});
  // A single usable point is a dot of the aperture's size; with none, the loop below adds nothing.
  if (pts.size() == 1) {
    push_flat_instance(bucket, pts[0], {hx, hy}, 0.0f, 0.0f);
    return;
  }
  FlatMesh& m = bucket.flat;
  for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
    const Vec2f a = pts[i], b = pts[i + 1];
    // A segment along an axis sweeps a plain rectangle, so one instance covers it. From (0, 0) to
    // (3, 0) with hx 0.1 and hy 0.2, the centre is (1.5, 0) and the half sizes are 1.6 and 0.2.
    if (std::abs(b[0] - a[0]) < 1e-5f || std::abs(b[1] - a[1]) < 1e-5f) {
      const float x0 = std::min(a[0], b[0]) - hx, x1 = std::max(a[0], b[0]) + hx;
      const float y0 = std::min(a[1], b[1]) - hy, y1 = std::max(a[1], b[1]) + hy;
      push_flat_instance(bucket, {(x0 + x1) / 2, (y0 + y1) / 2}, {(x1 - x0) / 2, (y1 - y0) / 2},
                         0.0f, 0.0f);
      continue;
    }
    // Ordering the ends from left to right leaves two cases, rising and falling. Each lists the
    // six outer corners of the swept shape counter-clockwise.
    const Vec2f l = a[0] <= b[0] ? a : b, r = a[0] <= b[0] ? b : a;
    const std::uint32_t v = vertex_base(m.positions.size());
    if (r[1] >= l[1])
      m.positions.insert(
          m.positions.end(),
          {Vec2f{l[0] - hx, l[1] - hy}, Vec2f{l[0] + hx, l[1] - hy}, Vec2f{r[0] + hx, r[1] - hy},
           Vec2f{r[0] + hx, r[1] + hy}, Vec2f{r[0] - hx, r[1] + hy}, Vec2f{l[0] - hx, l[1] + hy}});
    else
      m.positions.insert(
          m.positions.end(),
          {Vec2f{l[0] - hx, l[1] - hy}, Vec2f{r[0] - hx, r[1] - hy}, Vec2f{r[0] + hx, r[1] - hy},
           Vec2f{r[0] + hx, r[1] + hy}, Vec2f{l[0] + hx, l[1] + hy}, Vec2f{l[0] - hx, l[1] + hy}});
    // The hexagon is convex, so a fan of four triangles from its first corner fills it.
    m.indices.insert(m.indices.end(),
                     {v, v + 1, v + 2, v, v + 2, v + 3, v, v + 3, v + 4, v, v + 4, v + 5});
  }
}

// Unit normal to the left of the direction a to b: (0, 0) to (2, 0) gives (0, 1). The lower bound
// on the length prevents a division by zero.
Vec2f segment_normal(Vec2f a, Vec2f b) {
  const float dx = b[0] - a[0], dy = b[1] - a[1];
  const float len = std::max(std::hypot(dx, dy), 1e-6f);
  return {-dy / len, dx / len};
}

// A stroke with a round aperture of radius r: instances for dots and single segments, a
// strip with mitred or round joins for longer paths.
void round_stroke(std::span<const Point> path, float r, TileBucket& bucket) {
  std::vector<Vec2f> p;
  p.reserve(path.size());
  for (const Point& q : path) {
    if (!meshable(q.x, q.y)) continue;
    const Vec2f v{static_cast<float>(q.x), static_cast<float>(q.y)};
    if (!p.empty()) {
      const float dx = v[0] - p.back()[0], dy = v[1] - p.back()[1];
      // Drops points within 0.00001 mm of the last one kept, so each remaining segment has a
      // direction. The negated test also drops a NaN distance.
      if (!(dx * dx + dy * dy > 1e-10f)) continue;
    }
    p.push_back(v);
  }
  const std::size_t m = p.size();
  if (m == 0) return;
  if (m == 1) {
    push_circle(bucket, p[0], r);
    return;
  }
  if (m == 2) {
    const float dx = p[1][0] - p[0][0], dy = p[1][1] - p[0][1];
    const float len = std::hypot(dx, dy);
    // Two points make a capsule whose caps reach r beyond the ends. From (0, 0) to (3, 4) with r
    // 0.5, the centre is (1.5, 2), the half sizes are 3 and 0.5, and the turn is 0.927 radians.
    push_flat_instance(bucket, {(p[0][0] + p[1][0]) / 2, (p[0][1] + p[1][1]) / 2}, {r + len / 2, r},
                       r, std::atan2(dy, dx));
    return;
  }

  FlatMesh& mesh = bucket.flat;
  // Below 0.04 mm no circles are added: all joins are mitred and the ends stay flat.
  const bool round_joins = r >= 0.04f;
  if (round_joins) push_circle(bucket, p[0], r);
  Vec2f n_prev = segment_normal(p[0], p[1]);
  std::uint32_t prev = push_pair(mesh, p[0], n_prev, r);
  for (std::size_t i = 1; i + 1 < m; ++i) {
    const Vec2f n = segment_normal(p[i], p[i + 1]);
    // The cosine of the turn between two segments; 0.99 is about 8 degrees.
    const float d = n_prev[0] * n[0] + n_prev[1] * n[1];
    if (d >= 0.99f || !round_joins) {
      const Vec2f sum{n_prev[0] + n[0], n_prev[1] + n[1]};
      const float len = std::max(std::hypot(sum[0], sum[1]), 1e-6f);
      const Vec2f b{sum[0] / len, sum[1] / len};
      const float k = round_joins ? 0.95f : 0.72f;
      // A mitre along the bisector needs r divided by the cosine of half the turn: 1.155 r for a
      // 60 degree turn. The limits stop sharp turns in thin strokes from growing spikes; at 90
      // degrees the result is capped at 1.38 r.
      const float s = std::min(r / std::max(n_prev[0] * b[0] + n_prev[1] * b[1], k), 1.38f * r);
      const std::uint32_t cur = push_pair(mesh, p[i], b, s);
      push_quad(mesh, prev, cur);
      prev = cur;
    } else {
      // At a sharper turn the strip ends square at the corner and a new one starts with the next
      // normal. The circle fills the open wedge between them.
      const std::uint32_t cur = push_pair(mesh, p[i], n_prev, r);
      push_quad(mesh, prev, cur);
      push_circle(bucket, p[i], r);
      prev = push_pair(mesh, p[i], n, r);
    }
    n_prev = n;
  }
  const std::uint32_t last = push_pair(mesh, p[m - 1], n_prev, r);
  push_quad(mesh, prev, last);
  if (round_joins) push_circle(bucket, p[m - 1], r);
}

// A circle diameter takes precedence over the shape. Minimum half widths keep a zero-size aperture
// drawable, 0.02 mm for round strokes. Shapes other than rectangles are stroked as round, with the
// larger side as diameter.
void draw_geometry(const Draw& d, TileBucket& bucket) {
  const GerberAperture* ap = d.aperture.get();
  if (ap == nullptr) return;
  if (ap->circle_diameter) {
    round_stroke(d.path, std::max(to_f32(*ap->circle_diameter / 2), 0.02f), bucket);
  } else if (ap->shape == ApertureShape::Rectangle) {
    rect_stroke(d.path, std::max(to_f32(ap->size_x / 2), 0.005f),
                std::max(to_f32(ap->size_y / 2), 0.005f), bucket);
  } else {
    round_stroke(d.path, std::max(to_f32(std::max(ap->size_x, ap->size_y) / 2), 0.02f), bucket);
  }
}

std::size_t pool_threads() {
  const auto arena = static_cast<std::size_t>(tbb::this_task_arena::max_concurrency());
  const std::size_t limit =
      tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism);
  return std::max<std::size_t>(1, std::min(arena, limit));
}

// One run of equal polarity, in one piece or in parallel chunks merged in chunk order.
std::vector<TileBucket> mesh_run(std::span<const GerberObject> run, const LayerGrid& grid) {
  // From here on the run has at least 1024 objects, so there is at least one chunk and parts[0]
  // exists.
  if (run.size() < kParallelRunLength) return mesh_primitive_chunk(run, grid);
  const std::size_t c = mesh_chunk_size(run.size(), pool_threads());
  const std::size_t chunks = (run.size() + c - 1) / c;
  std::vector<std::vector<TileBucket>> parts(chunks);
  tbb::parallel_for(std::size_t{0}, chunks, [&](std::size_t i) {
    const std::size_t b = i * c;
    // Each task writes its own slot, so no lock is needed. The merge below runs in chunk order,
    // which keeps object order whatever the timing of the tasks.
    parts[i] = mesh_primitive_chunk(run.subspan(b, std::min(c, run.size() - b)), grid);
  });
  std::vector<TileBucket> acc = std::move(parts[0]);
  for (std::size_t i = 1; i < chunks; ++i)
    for (std::size_t k = 0; k < acc.size(); ++k) merge_mesh_chunks(acc[k], std::move(parts[i][k]));
  return acc;
}

}  // namespace

bool bucket_is_empty(const TileBucket& b) {
  // Indices decide, not vertices: positions without triangles draw nothing.
  return b.mesh.indices.empty() && b.sdf_instances.empty() && b.flat.indices.empty() &&
         b.flat_instances.empty();
}

LayerGrid layer_grid(std::span<const GerberObject> objects) {
  LayerGrid g;
  for (const GerberObject& o : objects) {
    // Objects without a valid box do not shape the grid, but they are still meshed.
    if (!bbox_valid(o.bbox)) continue;
    const Box4f b = narrow_box(o.bbox);
    box_grow(g.box, b[0], b[1], b[2], b[3]);
  }
  const bool empty = box_is_empty(g.box);
  // At least 1 mm per axis, so cells never have zero size, even for a layer that is a single line.
  g.size = {empty ? 1.0f : std::max(g.box[2] - g.box[0], 1.0f),
            empty ? 1.0f : std::max(g.box[3] - g.box[1], 1.0f)};
  // 399 objects stay in one bucket, 400 give a 4 × 4 grid and 2000 give 8 × 8.
  g.n = empty || objects.size() < kTiledFromObjects ? 1 : objects.size() < 2000 ? 4 : 8;
  g.cell = {g.size[0] / static_cast<float>(g.n), g.size[1] / static_cast<float>(g.n)};
  return g;
}

std::vector<TileBucket> mesh_primitive_chunk(std::span<const GerberObject> objects,
                                             const LayerGrid& grid) {
  const std::uint32_t n = grid.n;
  // The cells come first, then four quadrants, then one bucket for the whole layer. With n 4 these
  // are 0 to 15, 16 to 19 and 20.
  std::vector<TileBucket> buckets(n == 1 ? 1 : n * n + 5);
  if (n == 1) {
    buckets[0].bbox = grid.box;
    buckets[0].always_visible = true;
  } else {
    buckets[n * n + 4].always_visible = true;
  }

  TriangleList triangles;
  for (const GerberObject& obj : objects) {
    std::size_t index = 0;
    const bool valid = bbox_valid(obj.bbox);
    const Box4f b = narrow_box(obj.bbox);
    if (valid && n > 1) {
      const float w = b[2] - b[0], h = b[3] - b[1];
      const float cx = (b[0] + b[2]) / 2, cy = (b[1] + b[3]) / 2;
      // An object somewhat larger than a cell still goes to the cell of its centre; the bucket's
      // box grows to cover the overhang. Larger ones go to a quadrant, or to the last bucket when
      // they span over 0.58 of the layer.
      if (w <= 1.5f * grid.cell[0] && h <= 1.5f * grid.cell[1]) {
        index = cell_of(cy, grid.box[1], grid.cell[1], n) * n +
                cell_of(cx, grid.box[0], grid.cell[0], n);
      } else if (w > 0.58f * grid.size[0] || h > 0.58f * grid.size[1]) {
        index = n * n + 4;
      } else {
        const std::size_t qx = cx >= grid.box[0] + 0.5f * grid.size[0] ? 1 : 0;
        const std::size_t qy = cy >= grid.box[1] + 0.5f * grid.size[1] ? 1 : 0;
        index = n * n + qx + 2 * qy;
      }
    }
    TileBucket& bucket = buckets[index];
    // The half millimetre leaves room for strokes drawn slightly beyond the object's own box.
    if (valid) box_grow(bucket.bbox, b[0] - 0.5f, b[1] - 0.5f, b[2] + 0.5f, b[3] + 0.5f);

    if (const auto* f = std::get_if<Flash>(&obj.kind)) {
      flash_geometry(obj, *f, bucket, triangles);
    } else if (const auto* d = std::get_if<Draw>(&obj.kind)) {
      draw_geometry(*d, bucket);
    } else {
      tessellate_polygon(bucket.flat, object_polygon_set(obj), triangles);
    }
  }
  return buckets;
}

void merge_mesh_chunks(TileBucket& into, TileBucket&& from) {
  if (!box_is_empty(from.bbox))
    box_grow(into.bbox, from.bbox[0], from.bbox[1], from.bbox[2], from.bbox[3]);
  if (!from.mesh.indices.empty()) {
    // The base must be read before the append. With 100 vertices already present, index 3 of the
    // incoming mesh becomes 103.
    const std::uint32_t base = vertex_base(into.mesh.vertices.size());
    into.mesh.vertices.insert(into.mesh.vertices.end(), from.mesh.vertices.begin(),
                              from.mesh.vertices.end());
    for (std::uint32_t i : from.mesh.indices) into.mesh.indices.push_back(base + i);
  }
  into.sdf_instances.insert(into.sdf_instances.end(), from.sdf_instances.begin(),
                            from.sdf_instances.end());
  if (!from.flat.indices.empty()) {
    const std::uint32_t base = vertex_base(into.flat.positions.size());
    into.flat.positions.insert(into.flat.positions.end(), from.flat.positions.begin(),
                               from.flat.positions.end());
    for (std::uint32_t i : from.flat.indices) into.flat.indices.push_back(base + i);
  }
  into.flat_instances.insert(into.flat_instances.end(), from.flat_instances.begin(),
                             from.flat_instances.end());
  // Leaves the source empty and lets its storage go while the other chunks are still being merged.
  from = TileBucket{};
}

std::size_t mesh_chunk_size(std::size_t run_length, std::size_t threads) {
  // Aims at two chunks per thread within fixed bounds. 10000 objects on 8 threads give chunks of
  // 625; 1024 objects give 64, raised to 512.
  return std::clamp<std::size_t>(run_length / (2 * std::max<std::size_t>(threads, 1)), 512, 4096);
}

LayerMesh mesh_layer_primitives_tiled(const GerberLayer& layer, const Rgba& color) {
  const std::span<const GerberObject> objects(layer.objects);
  const LayerGrid grid = layer_grid(objects);
  LayerMesh mesh;
  mesh.bbox = grid.box;
  mesh.color = color;
  std::size_t begin = 0;
  while (begin < objects.size()) {
    const Polarity polarity = objects[begin].polarity;
    std::size_t end = begin + 1;
    while (end < objects.size() && objects[end].polarity == polarity) ++end;
    std::vector<TileBucket> buckets = mesh_run(objects.subspan(begin, end - begin), grid);
    MeshGroup group;
    group.polarity = polarity;
    // Empty buckets are dropped, so a tile's position in the group is not its grid index.
    for (TileBucket& b : buckets)
      if (!bucket_is_empty(b)) group.tiles.push_back(std::move(b));
    mesh.groups.push_back(std::move(group));
    begin = end;
  }
  return mesh;
}

}  // namespace kv
