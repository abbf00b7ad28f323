// The per-opening measures of the DFM review on outlines and mask objects of any shape
// (self-crossing, repeated points, huge or tiny coordinates): the opening's narrowest width,
// how far it reaches beyond the mask pieces, the gap between two openings and a via's overlap.
// Nothing may crash or hang; a width is never negative, an overhang never below the
// tolerance, a gap never above its cap.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/geometry/kernel.h"
#include "dfm/mask_overhang.h"
#include "dfm/shape_distance.h"
#include "polygon_input.h"
#include "rules/opening_width.h"

namespace {

using kv::fuzz::Reader;

kv::PolygonSet read_set(Reader& r) { return kv::fuzz::read_set(r, 4); }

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
