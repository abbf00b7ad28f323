#pragma once
// Small geometric helpers shared by the pad extraction steps.
#include <bit>
#include <cstdint>

#include "core/geometry/geometry.h"

namespace kv {

// IEEE total order of doubles as an integer key (-NaN < -inf < ... < -0 < +0 < ... < NaN).
inline std::int64_t total_order_key(double v) {
  const auto bits = std::bit_cast<std::int64_t>(v);
  return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
}

// round(v) half away from zero as a 64-bit integer; NaN gives 0, out-of-range saturates.
std::int64_t saturating_round(double v);

// Crossing-rule point-in-ring test (borders undecided).
bool point_in_ring(Point p, const Ring& ring);
// Distance from p to the closed ring's nearest edge.
double distance_to_ring(Point p, const Ring& ring);
// Distance from p to the segment a-b (a point when a and b coincide).
double distance_to_segment(Point p, Point a, Point b);
Point nearest_on_segment(Point p, Point a, Point b);

// Extents of the ring's points along the axes of a frame turned counter-clockwise by `deg`.
struct FrameExtent {
  double width = 0.0;
  double height = 0.0;
};
FrameExtent ring_extent_in_frame(const Ring& ring, double deg);

}  // namespace kv
