#pragma once
// Orientation and position of a reference stencil relative to the own openings. A reference
// point p is placed as: mirrored (x -> -x) when `mirror`, then turned counter-clockwise by
// `quarter_turns` x 90° about the origin, then moved by (dx, dy).
#include <cstddef>
#include <span>
#include <vector>

#include "core/geometry/geometry.h"
#include "core/pads/pad_record.h"

namespace kv {

struct ReferenceAlignment {
  int quarter_turns = 0;  // 0..3
  bool mirror = false;
  double dx = 0.0;
  double dy = 0.0;
  std::size_t matched = 0;  // reference pads that land within the radius of an anchor
};

Point align_reference_point(Point p, int quarter_turns, bool mirror);

// Copies of the pads mirrored, turned and moved as `a` says, rings kept counter-clockwise
// (holes clockwise); centre, box size and rotation follow the outline.
std::vector<PadRecord> transform_reference_pads(std::span<const PadRecord> pads,
                                                const ReferenceAlignment& a);

// Tries the eight orientations, estimates the translation of each (estimate_reference_offset)
// and keeps the one under which most reference pads land within `match_radius` of an anchor
// point; among equals the earlier of: no turn, 1, 2, 3 quarter turns, then the same mirrored.
ReferenceAlignment estimate_reference_alignment(const BBox& anchor_box,
                                                std::span<const Point> anchors,
                                                std::span<const PadRecord> reference,
                                                double match_radius);

}  // namespace kv
