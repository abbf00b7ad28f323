#pragma once
// Small hand-made rings for the kernel tests.
#include <algorithm>

#include "core/geometry/geometry.h"

namespace kv::test {

// Counter-clockwise square with its lower-left corner at (x0, y0).
inline Ring square(double x0, double y0, double side) {
  return {{x0, y0}, {x0 + side, y0}, {x0 + side, y0 + side}, {x0, y0 + side}};
}

inline Ring reversed(Ring r) {
  std::reverse(r.begin(), r.end());
  return r;
}

}  // namespace kv::test
