#pragma once
// Hand-built pads and openings for the comparison tests.
#include <cstdint>
#include <vector>

#include "core/geometry/geometry.h"
#include "core/pads/pad_record.h"
#include "rules/stencil.h"

namespace kv::test {

inline PadRecord square_pad(std::uint32_t id, Point c, double w, double h) {
  PadRecord p;
  p.outline = {{c.x - w / 2, c.y - h / 2}, {c.x + w / 2, c.y - h / 2}, {c.x + w / 2, c.y + h / 2},
               {c.x - w / 2, c.y + h / 2}};
  p.center = c;
  p.width = w;
  p.height = h;
  p.area = w * h;
  p.perimeter = 2 * (w + h);
  p.id = id;
  p.shape = PadShape::Rectangle;
  p.source = PadSource::Flash;
  return p;
}

// A 1:1 opening of the pad with the given area (the outline is the pad's).
inline StencilAperture opening(const PadRecord& pad, double area) {
  StencilAperture a;
  a.pad = pad;
  a.outline = {pad.outline};
  a.base_outline = a.outline;
  a.area = area;
  a.source = ApertureSource::Manual;
  return a;
}

// An irregular layout: a jittered 2.5-mm grid with mixed pad sizes, no two centres closer
// than 1.5 mm, so that no quarter turn or mirror maps it onto itself.
inline std::vector<PadRecord> irregular_pads(std::size_t n, std::uint32_t seed = 12345) {
  std::uint64_t s = seed;
  auto next = [&s]() {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>((s >> 11) & ((1ull << 53) - 1)) / static_cast<double>(1ull << 53);
  };
  std::vector<PadRecord> pads;
  pads.reserve(n);
  const std::size_t cols = 40;
  for (std::size_t i = 0; i < n; ++i) {
    const double x = 10.0 + static_cast<double>(i % cols) * 2.5 + (next() - 0.5) * 0.9;
    const double y = 5.0 + static_cast<double>(i / cols) * 2.5 + (next() - 0.5) * 0.9;
    const double w = 0.3 + next() * 0.7;
    const double h = 0.3 + next() * 0.7;
    pads.push_back(square_pad(static_cast<std::uint32_t>(i + 1), {x, y}, w, h));
  }
  return pads;
}

inline std::vector<StencilAperture> one_to_one(const std::vector<PadRecord>& pads) {
  std::vector<StencilAperture> out;
  out.reserve(pads.size());
  for (const PadRecord& p : pads) out.push_back(opening(p, p.area));
  return out;
}

}  // namespace kv::test
