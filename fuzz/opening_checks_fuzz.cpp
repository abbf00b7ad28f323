// The per-opening measures of the DFM review on outlines and mask objects of any shape
// (self-crossing, repeated points, huge or tiny coordinates): the opening's narrowest width,
// how far it reaches beyond the mask pieces, the gap between two openings and a via's overlap.
// Nothing may crash or hang; a width is never negative, an overhang never below the
// tolerance, a gap never above its cap.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/geometry/kernel.h"
#include "dfm/mask_overhang.h"
#include "dfm/shape_distance.h"
#include "rules/opening_width.h"

namespace {

struct Reader {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t pos = 0;
  std::uint8_t byte() { return pos < size ? data[pos++] : 0; }
  // Mostly small board coordinates on a coarse grid (so that edges meet and overlap), now
  // and then an arbitrary double.
  double coord() {
    const std::uint8_t kind = byte();
    if (kind < 240) return (static_cast<int>(byte()) - 128) * 0.05 + (kind % 4) * 1e-7;
    double v = 0;
    std::uint8_t raw[8];
    for (std::uint8_t& b : raw) b = byte();
    std::memcpy(&v, raw, sizeof v);
    return v;
  }
};

kv::PolygonSet read_set(Reader& r) {
  kv::PolygonSet s(r.byte() % 4);
  for (kv::Ring& ring : s) {
    ring.resize(r.byte() % 24);
    for (kv::Point& p : ring) p = {r.coord(), r.coord()};
  }
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader r{data, size};
  const kv::PolygonSet opening = read_set(r);
  const kv::PolygonSet other = read_set(r);
  std::vector<kv::PolygonSet> mask(r.byte() % 4);
  std::vector<kv::MaskPiece> pieces;
  for (kv::PolygonSet& m : mask) m = read_set(r);
  for (const kv::PolygonSet& m : mask) pieces.push_back({&m, (r.byte() & 3) == 0, {}});
  const double tol = r.byte() * 0.001;

  if (!(kv::opening_width(opening) >= 0.0)) std::abort();
  for (const kv::Ring& ring : opening) {
    (void)kv::ring_convex_orientation(ring);
    if (!(kv::ring_narrowest_width(ring) >= 0.0)) std::abort();
  }
  if (const auto over = kv::mask_overhang(opening, pieces, tol); over && !(*over > tol))
    std::abort();
  const double cap = 0.14;
  if (!(kv::polygon_gap(opening, other, cap) <= cap)) std::abort();
  const kv::Point c{r.coord(), r.coord()};
  (void)kv::disc_overlaps(opening, c, r.byte() * 0.005);
  (void)kv::point_covered(opening, c);
  return 0;
}
