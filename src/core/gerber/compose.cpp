/*
 * Gathers consecutive objects of one polarity into a batch and applies it to the running result
 * when the polarity changes, so a clear run cuts only what was drawn before it.
 */
#include "core/gerber/compose.h"

#include "core/geometry/kernel.h"
#include "core/gerber/object_geometry.h"

namespace kv {

namespace {

void flush_polarity_batch(PolygonSet& result, PolygonSet& batch, Polarity polarity) {
  // Happens when the first object is clear, as the run starts out dark, or when there are no
  // objects.
  if (batch.empty()) return;
  if (polarity == Polarity::Dark) {
    result = union_polygons(result, batch);
  } else if (!result.empty()) {
    result = subtract_polygons(result, union_polygons(batch, {}));
  }
  batch.clear();
}

}  // namespace

PolygonSet compose_polarity_sequential(std::span<const GerberObject> objects) {
  PolygonSet result, batch;
  Polarity current = Polarity::Dark;
  for (const GerberObject& obj : objects) {
    if (obj.polarity != current) {
      flush_polarity_batch(result, batch, current);
      current = obj.polarity;
    }
    const PolygonSet& polys = object_polygon_set(obj);
    batch.insert(batch.end(), polys.begin(), polys.end());
  }
  // No polarity change follows the last run, so without this its polygons would be lost.
  flush_polarity_batch(result, batch, current);
  return result;
}

}  // namespace kv
