#pragma once
// Arithmetic on pixel rectangles (x, y from the top left, width, height; u32 pixels): the
// overlap of two, the smallest rectangle holding two, and what is left of one when another is
// cut out of it. Empty rectangles (a zero side) are valid values and never fail.
#include <vector>

#include "render/gl/gpu_types.h"

namespace kv {

inline bool rect_empty(const PixelRect& r) { return r.width == 0 || r.height == 0; }

// The overlap; an empty rectangle at a's origin when they do not overlap.
PixelRect rect_intersection(const PixelRect& a, const PixelRect& b);

// The smallest rectangle holding both; an empty one is ignored.
PixelRect rect_union(const PixelRect& a, const PixelRect& b);

// `a` without `b`: up to four disjoint rectangles (the band above b, the band below, then
// left and right of b between them), none empty.
std::vector<PixelRect> rect_subtract(const PixelRect& a, const PixelRect& b);

}  // namespace kv
