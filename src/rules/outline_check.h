#pragma once
// Whether an outline can be stored as a stencil opening: every coordinate a finite number,
// every ring a real contour (three points or more, an area of at least kMinRingArea), and no
// two edges crossing or running along each other (touching at a vertex is allowed: polygon
// booleans return rings that meet in a point). An empty outline is valid: it means no
// opening. Crossings are judged on the 1 nm grid the polygon booleans work on.
#include <cstdint>
#include <optional>
#include <string>

#include "core/geometry/geometry.h"

namespace kv {

// Smallest ring area that counts as a contour, mm² (1 µm × 1 µm).
inline constexpr double kMinRingArea = 1e-6;

enum class OutlineFault : std::uint8_t {
  NonFinite,         // a coordinate that is not a finite number
  TooFewPoints,      // a ring of fewer than three distinct points
  ZeroArea,          // a ring of (almost) no area
  SelfIntersecting,  // edges crossing, or overlapping along a line
};

// The first fault of the outline, or nothing when it can be stored.
std::optional<OutlineFault> outline_fault(const PolygonSet& outline);

// The fault for a status text: "含无效坐标", "含少于 3 个点的环", "含面积接近零的环",
// "自相交".
std::string outline_fault_text(OutlineFault fault);

}  // namespace kv
