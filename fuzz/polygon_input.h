#pragma once
// Fuzz input read as polygon sets: rings of any shape (self-crossing, repeated points, huge or
// tiny coordinates), for the targets of the polygon library and of the opening checks. Past
// the end of the input every byte reads as 0.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/geometry/geometry.h"

namespace kv::fuzz {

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

// Fewer than `ring_limit` rings of fewer than 24 points each.
inline PolygonSet read_set(Reader& r, std::uint8_t ring_limit) {
  PolygonSet s(r.byte() % ring_limit);
  for (Ring& ring : s) {
    ring.resize(r.byte() % 24);
    for (Point& p : ring) p = {r.coord(), r.coord()};
  }
  return s;
}

}  // namespace kv::fuzz
