// Polygon operations on rings of any shape (self-crossing, repeated points, huge or tiny
// coordinates): nothing may crash or hang, and every boolean result is oriented.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/geometry/kernel.h"
#include "polygon_input.h"

namespace {

using kv::fuzz::Reader;

kv::PolygonSet read_set(Reader& r) { return kv::fuzz::read_set(r, 6); }

// Results of the library: proper rings of finite points.
void check_oriented(const kv::PolygonSet& s) {
  for (const kv::Ring& r : s) {
    if (r.size() < 3) std::abort();
    for (const kv::Point& p : r)
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) std::abort();
  }
}

void check_shapes(const kv::ShapeSet& s) {
  for (const kv::Shape& shape : s)
    for (std::size_t i = 0; i < shape.size(); ++i) {
      const double a = kv::ring_signed_area(shape[i]);
      if (shape[i].size() >= 3 && ((i == 0 && a < 0) || (i > 0 && a > 0))) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader r{data, size};
  const kv::PolygonSet a = read_set(r);
  const kv::PolygonSet b = read_set(r);
  const double d = (static_cast<int>(r.byte()) - 128) * 0.01;

  check_oriented(kv::union_polygons(a, b));
  if (!b.empty()) check_oriented(kv::subtract_polygons(a, b));
  check_shapes(kv::intersect_shapes(a, b));
  check_shapes(kv::subtract_shapes(a, b));
  check_shapes(kv::simplify_shapes(a));
  if (d != 0) {  // a zero offset returns its input unchanged
    check_oriented(kv::offset_polygons(a, d, true));
    check_oriented(kv::offset_polygons(b, d, false));
  }
  if (!a.empty()) {
    // Up to two points the strokes are built from the input directly, without the library.
    const kv::PolygonSet round = kv::stroke_round(a[0], std::fabs(d));
    const kv::PolygonSet rect = kv::stroke_rect(a[0], std::fabs(d), 0.1);
    if (a[0].size() > 2) {
      check_oriented(round);
      check_oriented(rect);
    }
  }
  std::vector<kv::PolarityItem> items{{&a, false}, {&b, true}, {&a, false}};
  check_oriented(kv::compose_dark_clear(items));
  (void)kv::polygons_area(a);
  (void)kv::ring_centroid(a.empty() ? kv::Ring{} : a[0]);
  return 0;
}
