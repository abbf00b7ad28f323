#pragma once
// Nesting of the rings of a boolean result, and the orientation that follows from it.
//
// The rings one library call returns bound its filled set: they never cross (they may touch
// at points and along edges), and a point is filled exactly when it lies inside an odd number
// of them. The library also marks every ring as an outer contour or a hole and orients it by
// that mark, but the mark comes from the order of edges in its sweep, and where several rings
// start on one line with coincident edges of opposite direction (as the pieces of a tile cut
// do along the cut) that order is arbitrary: a hole can come back as a second
// counter-clockwise ring inside its outer contour, and the non-zero rule then fills it. So the
// kernel never takes the mark from the library: a ring inside an even number of others is an
// outer contour (counter-clockwise), inside an odd number a hole (clockwise).
//
// All arithmetic is exact (128-bit products of grid coordinates); nothing here fails.
#include <cstdint>
#include <span>
#include <vector>

#include "core/geometry/clipper_bridge.h"

namespace kv::clip {

struct RingNesting {
  std::vector<std::int32_t> parent;  // the smallest ring holding each ring, -1 for none
  std::vector<std::uint32_t> depth;  // how many rings hold it
  std::vector<double> area;          // signed area as given (> 0 counter-clockwise)

  bool hole(std::size_t i) const { return depth[i] % 2 == 1; }
  // Whether ring i runs the wrong way for its depth.
  bool turn(std::size_t i) const { return hole(i) ? area[i] > 0 : area[i] < 0; }
};

// The nesting of rings that do not cross each other.
RingNesting nesting_of(std::span<const cl::Path* const> rings);

// Orients every ring by its nesting depth, in place; true when a ring had to be turned.
bool orient_by_nesting(cl::Paths& rings);

}  // namespace kv::clip
