/*
 * Intersects, joins and subtracts pixel rectangles by turning origin and size into edges, with the
 * right and bottom edges exclusive. rect_subtract builds on rect_intersection to find the part to
 * cut out.
 */
#include "render/gl/pixel_rect.h"

#include <algorithm>

namespace kv {
namespace {

// The sum is 32-bit and wraps, so x + width must fit; the same holds for bottom.
std::uint32_t right(const PixelRect& r) { return r.x + r.width; }
std::uint32_t bottom(const PixelRect& r) { return r.y + r.height; }

}  // namespace

PixelRect rect_intersection(const PixelRect& a, const PixelRect& b) {
  const std::uint32_t x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const std::uint32_t x1 = std::min(right(a), right(b)), y1 = std::min(bottom(a), bottom(b));
  // Rectangles that merely touch, such as x 0 to 10 and 10 to 20, count as disjoint.
  if (x1 <= x0 || y1 <= y0) return {a.x, a.y, 0, 0};
  return {x0, y0, x1 - x0, y1 - y0};
}

PixelRect rect_union(const PixelRect& a, const PixelRect& b) {
  // An empty rectangle would otherwise stretch the union to its origin.
  if (rect_empty(a)) return b;
  if (rect_empty(b)) return a;
  const std::uint32_t x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  const std::uint32_t x1 = std::max(right(a), right(b)), y1 = std::max(bottom(a), bottom(b));
  return {x0, y0, x1 - x0, y1 - y0};
}

std::vector<PixelRect> rect_subtract(const PixelRect& a, const PixelRect& b) {
  if (rect_empty(a)) return {};
  const PixelRect cut = rect_intersection(a, b);
  if (rect_empty(cut)) return {a};
  std::vector<PixelRect> out;
  const auto push = [&](std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1) {
    if (x1 > x0 && y1 > y0) out.push_back({x0, y0, x1 - x0, y1 - y0});
  };
  // Full-width strips above and below the cut, then its left and right sides, so no pieces
  // overlap. Cutting 2x2 at (4, 4) from 10x10 at (0, 0) leaves 40 + 40 + 8 + 8 = 96 pixels.
  push(a.x, a.y, right(a), cut.y);
  push(a.x, bottom(cut), right(a), bottom(a));
  push(a.x, cut.y, cut.x, bottom(cut));
  push(right(cut), cut.y, right(a), bottom(cut));
  return out;
}

}  // namespace kv
