#pragma once
// Hand-built pads and openings for the comparison tests.
#include <cstdint>
#include <vector>

#include "core/geometry/geometry.h"
#include "core/pads/pad_record.h"
#include "rules/stencil.h"
#include "support/stencil_builders.h"

namespace kv::test {

// An upright w x h pad centred on c.
inline PadRecord square_pad(std::uint32_t id, Point c, double w, double h) {
  return rect_pad(id, c.x, c.y, w, h);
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
  return copy_openings(pads);
}

}  // namespace kv::test
