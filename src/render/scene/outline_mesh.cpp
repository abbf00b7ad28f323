/*
 * Strokes the edges of a layer's dark objects into coloured bands. A first pass unites the valid
 * object boxes, which fixes the grid cells, so it has to finish before a bucket can be chosen. The
 * second pass picks one bucket per object from its box and strokes into it: a Draw as an open
 * path, other kinds ring by ring.
 */
#include "render/scene/outline_mesh.h"

#include <cmath>
#include <variant>

#include "core/gerber/object_geometry.h"
#include "render/scene/ring_prep.h"
#include "render/scene/stroke.h"

namespace kv {

namespace {

constexpr std::uint32_t kGrid = 4;
constexpr std::size_t kSpill = kGrid * kGrid;

// Clamps to 0..3: with origin 0 and cell 25, v = 60 gives 2, and v = 100, on the far edge, gives 3
// instead of 4. The negated test also sends NaN to 0 before the cast.
std::uint32_t cell_of(float v, float origin, float cell) {
  const float c = std::floor((v - origin) / cell);
  if (!(c > 0.0f)) return 0;
  if (c >= static_cast<float>(kGrid - 1)) return kGrid - 1;
  return static_cast<std::uint32_t>(c);
}

// A further ring of a shape is a hole when it runs clockwise after cleaning.
bool is_hole_ring(const Ring& ring) {
  const FlatRing r = simplify_ring(ring, 1e-5f);
  return r.size() >= 3 && signed_area_f32(r) < 0;
}

}  // namespace

LayerMesh stroke_outlines(const GerberLayer& layer, const Rgba& color, float width) {
  Box4f box = kEmptyBox4f;
  for (const GerberObject& o : layer.objects)
    if (bbox_valid(o.bbox))
      box_grow(box, to_f32(o.bbox.min_x), to_f32(o.bbox.min_y), to_f32(o.bbox.max_x),
               to_f32(o.bbox.max_y));
  const bool empty_x = !(box[0] <= box[2]);
  const bool empty_y = !(box[1] <= box[3]);
  const bool tiled = layer.objects.size() >= 400 && !empty_x;
  const float cell_x = empty_x ? 0.25f : std::max(box[2] - box[0], 1.0f) * 0.25f;
  const float cell_y = empty_y ? 0.25f : std::max(box[3] - box[1], 1.0f) * 0.25f;
  const float w = width >= 0.002f ? width : 0.002f;  // also for NaN

  std::vector<TileBucket> buckets(tiled ? kSpill + 1 : 1);
  if (tiled) {
    buckets[kSpill].always_visible = true;
  } else {
    buckets[0].bbox = box;
    buckets[0].always_visible = true;
  }

  for (const GerberObject& obj : layer.objects) {
    if (obj.polarity == Polarity::Clear || !bbox_valid(obj.bbox)) continue;
    const float x0 = to_f32(obj.bbox.min_x), y0 = to_f32(obj.bbox.min_y);
    const float x1 = to_f32(obj.bbox.max_x), y1 = to_f32(obj.bbox.max_y);
    std::size_t index = 0;
    if (tiled) {
      // With 25 mm cells, an object wider than 37.5 mm goes to the spill bucket, so that it does
      // not stretch the box of one cell.
      if (x1 - x0 > 1.5f * cell_x || y1 - y0 > 1.5f * cell_y)
        index = kSpill;
      else
        index =
            cell_of((y0 + y1) / 2, box[1], cell_y) * kGrid + cell_of((x0 + x1) / 2, box[0], cell_x);
    }
    TileBucket& bucket = buckets[index];
    // The half millimetre on each side leaves room for bands that reach past the object's own box.
    box_grow(bucket.bbox, x0 - 0.5f, y0 - 0.5f, x1 + 0.5f, y1 + 0.5f);

    if (const auto* d = std::get_if<Draw>(&obj.kind)) {
      stroke_polyline(color, bucket.mesh, d->path, false, w, false);
      continue;
    }
    const PolygonSet& rings = object_polygon_set(obj);
    // The first ring is never taken for a hole, whichever way it runs.
    for (std::size_t k = 0; k < rings.size(); ++k)
      stroke_polyline(color, bucket.mesh, rings[k], true, w, k > 0 && is_hole_ring(rings[k]));
  }

  LayerMesh mesh;
  mesh.groups.push_back({std::move(buckets), Polarity::Dark});
  mesh.bbox = box;
  mesh.color = color;
  mesh.is_outline = true;
  return mesh;
}

}  // namespace kv
