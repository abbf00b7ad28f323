#pragma once
// A synthetic one-side pad list in the mix of a dense board: ball-grid arrays of three ball
// sizes, two-pad chip passives with designators, and QFN packages with large thermal pads.
#include <cmath>
#include <string>
#include <vector>

#include "core/geometry/kernel.h"
#include "core/pads/pad_record.h"

namespace kv::bench {

inline PadRecord make_pad(Ring outline, PadShape shape, double w, double h, double rot,
                          std::optional<std::string> component) {
  PadRecord p;
  p.center = ring_centroid(outline);
  p.area = polygons_area({outline});
  p.perimeter = ring_perimeter(outline);
  p.outline = std::move(outline);
  p.width = w;
  p.height = h;
  p.rotation_deg = rot;
  p.shape = shape;
  p.source = PadSource::Flash;
  p.object_count = 1;
  p.component = std::move(component);
  return p;
}

inline Ring turned_rect(double cx, double cy, double w, double h, double rot) {
  const double a = rot * 3.141592653589793 / 180.0;
  const double c = rot == 0.0 ? 1.0 : std::cos(a), s = rot == 0.0 ? 0.0 : std::sin(a);
  Ring r;
  for (auto [x, y] : {std::pair{-w / 2, -h / 2}, {w / 2, -h / 2}, {w / 2, h / 2}, {-w / 2, h / 2}})
    r.push_back({cx + c * x - s * y, cy + s * x + c * y});
  return r;
}

// About `target` pads (a multiple of the block of 10,000 is exact), ids 1..n in row order.
inline std::vector<PadRecord> synthetic_side(std::size_t target) {
  std::vector<PadRecord> pads;
  int comp = 0;
  const std::size_t blocks = std::max<std::size_t>(1, (target + 9999) / 10000);
  for (std::size_t blk = 0; blk < blocks; ++blk) {
    const double ox = static_cast<double>(blk) * 120.0;
    // Three BGAs of 35 × 35 balls (0.25 / 0.30 / 0.35 mm balls at 0.5 / 0.65 / 0.8 mm pitch).
    const double balls[3] = {0.25, 0.30, 0.35};
    const double pitch[3] = {0.5, 0.65, 0.8};
    for (int b = 0; b < 3; ++b) {
      const double bx = ox + 5 + b * 32.0, by = 5;
      for (int i = 0; i < 35; ++i)
        for (int j = 0; j < 35; ++j)
          pads.push_back(make_pad(circle_polygon(bx + i * pitch[b], by + j * pitch[b], balls[b]),
                                  PadShape::Circle, balls[b], balls[b], 0,
                                  "U" + std::to_string(b + 10 * blk)));
    }
    // Twelve QFN-48 packages with 4.5 × 4.5 thermal pads (bridged) and 0.25 × 0.8 leads.
    for (int q = 0; q < 12; ++q) {
      const double qx = ox + 8 + q * 9.0, qy = 40;
      const std::string name = "Q" + std::to_string(q + 100 * blk);
      pads.push_back(
          make_pad(turned_rect(qx, qy, 4.5, 4.5, 0), PadShape::Rectangle, 4.5, 4.5, 0, name));
      for (int side = 0; side < 4; ++side)
        for (int k = 0; k < 12; ++k) {
          const double t = (k - 5.5) * 0.5;
          const double d = 3.2;
          const double rot = side % 2 ? 90.0 : 0.0;
          const double x = side == 0 ? qx + t : side == 1 ? qx + d : side == 2 ? qx + t : qx - d;
          const double y = side == 0 ? qy - d : side == 1 ? qy + t : side == 2 ? qy + d : qy + t;
          pads.push_back(make_pad(turned_rect(x, y, 0.25, 0.8, rot), PadShape::Rectangle, 0.25, 0.8,
                                  rot, name));
        }
    }
    // Chip passives (0402 / 0603 / 0805), pairs along x, some turned by 90° and by 45°, filling
    // the rest of the block.
    const double sizes[3][3] = {{0.5, 0.6, 1.0}, {0.8, 0.9, 1.6}, {1.0, 1.3, 2.0}};  // w, h, pitch
    const std::size_t block_end = (blk + 1) * 10000;
    int n = 0;
    while (pads.size() + 2 <= block_end) {
      const auto& s = sizes[n % 3];
      const double cx = ox + 2 + (n % 40) * 2.8, cy = 50 + (n / 40) * 2.4;
      const double rot = n % 7 == 0 ? 90.0 : n % 11 == 0 ? 45.0 : 0.0;
      const double a = rot * 3.141592653589793 / 180.0;
      const double dx = s[2] / 2 * std::cos(a), dy = s[2] / 2 * std::sin(a);
      const std::string name = "C" + std::to_string(comp++);
      for (double sg : {-1.0, 1.0})
        pads.push_back(make_pad(turned_rect(cx + sg * dx, cy + sg * dy, s[0], s[1], rot),
                                PadShape::Rectangle, s[0], s[1], rot, name));
      ++n;
    }
  }
  for (std::size_t i = 0; i < pads.size(); ++i) pads[i].id = static_cast<std::uint32_t>(i + 1);
  return pads;
}

// Vias between the BGA balls and next to the chips.
inline std::vector<Hole> synthetic_vias(const std::vector<PadRecord>& pads) {
  std::vector<Hole> holes;
  for (std::size_t i = 0; i < pads.size(); i += 5) {
    Hole h;
    h.x = pads[i].center.x + 0.25;
    h.y = pads[i].center.y + 0.25;
    h.diameter = 0.2;
    holes.push_back(h);
  }
  return holes;
}

}  // namespace kv::bench
