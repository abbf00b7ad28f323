#pragma once
// Roundings of stored sizes.
#include <cmath>

namespace kv {

// x rounded to 0.001 with halves away from zero (0.0625 -> 0.063).
inline double round_to_micron(double x) { return std::round(x * 1000.0) / 1000.0; }

}  // namespace kv
