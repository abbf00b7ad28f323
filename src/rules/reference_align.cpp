/*
 * Finds how a reference stencil must be mirrored, turned and moved to fit a set of anchor points,
 * and applies such an alignment to pads. The estimate tries each orientation on the pad centres,
 * asks for an offset, and scores the result by counting centres near an anchor through a cell
 * grid. Placement uses the same point transform as the search, so the two must keep the same order
 * of mirror, turn and move.
 */
#include "rules/reference_align.h"

#include <algorithm>
#include <cmath>

#include "core/geometry/point_cells.h"
#include "rules/compare.h"

namespace kv {
namespace {

// The % operator keeps the sign of its left side, so -1 needs the added 4 to become 3.
int normal_turns(int q) { return ((q % 4) + 4) % 4; }

Point place(Point p, const ReferenceAlignment& a) {
  const Point q = align_reference_point(p, a.quarter_turns, a.mirror);
  return {q.x + a.dx, q.y + a.dy};
}

Ring place_ring(const Ring& r, const ReferenceAlignment& a) {
  Ring out;
  out.reserve(r.size());
  for (const Point& p : r) out.push_back(place(p, a));
  // A mirror reverses the winding; reverse the points to keep the orientation.
  if (a.mirror && out.size() > 1) std::reverse(out.begin(), out.end());
  return out;
}

// Placed reference centres that have an anchor point within the radius.
std::size_t count_hits(const CellGrid& grid, double reach, std::span<const Point> anchors,
                       std::span<const Point> placed, double r2) {
  std::size_t hits = 0;
  for (const Point& p : placed) {
    bool hit = false;
    grid.visit(cells_within(grid, p, reach), [&](std::uint32_t idx) {
      const double dx = anchors[idx].x - p.x;
      const double dy = anchors[idx].y - p.y;
      // The grid only narrows the candidates; this test decides, and a distance equal to the
      // radius counts. A placed point scores at most once, but several may share one anchor.
      hit = hit || dx * dx + dy * dy <= r2;
    });
    hits += hit ? 1 : 0;
  }
  return hits;
}

}  // namespace

Point align_reference_point(Point p, int quarter_turns, bool mirror) {
  // Mirroring comes before the turn: (2, 1) mirrored with one quarter turn goes to (-2, 1) and
  // then (-1, -2).
  if (mirror) p.x = -p.x;
  switch (normal_turns(quarter_turns)) {
    case 1:
      return {-p.y, p.x};
    case 2:
      return {-p.x, -p.y};
    case 3:
      return {p.y, -p.x};
    default:
      return p;
  }
}

std::vector<PadRecord> transform_reference_pads(std::span<const PadRecord> pads,
                                                const ReferenceAlignment& a) {
  std::vector<PadRecord> out;
  out.reserve(pads.size());
  for (const PadRecord& pad : pads) {
    PadRecord p = pad;
    p.outline = place_ring(pad.outline, a);
    for (Ring& h : p.holes) h = place_ring(h, a);
    p.center = place(pad.center, a);
    const BBox box = ring_bbox(p.outline);
    // The sides are measured along the board axes after placement; an outline without a valid box
    // gives 0.
    p.width = bbox_valid(box) ? box.max_x - box.min_x : 0.0;
    p.height = bbox_valid(box) ? box.max_y - box.min_y : 0.0;
    if (a.mirror || normal_turns(a.quarter_turns) != 0) {
      // A mirror reverses the sense of rotation, so the angle is negated before the turns are
      // added. A pad at 30 degrees, mirrored with one quarter turn, ends at 60; with no turn, -30
      // is brought up to 330.
      double rot =
          (a.mirror ? -pad.rotation_deg : pad.rotation_deg) + 90.0 * normal_turns(a.quarter_turns);
      rot = std::fmod(rot, 360.0);
      if (rot < 0) rot += 360.0;
      p.rotation_deg = rot == 0.0 ? 0.0 : rot;  // never -0
    }
    out.push_back(std::move(p));
  }
  return out;
}

ReferenceAlignment estimate_reference_alignment(const BBox& anchor_box,
                                                std::span<const Point> anchors,
                                                std::span<const PadRecord> reference,
                                                double match_radius) {
  ReferenceAlignment best;
  if (reference.empty()) return best;
  // A negative or NaN radius becomes 0, so only coinciding points match.
  const double rad = match_radius > 0.0 ? match_radius : 0.0;
  // The floor of 0.5 keeps the cell size above zero when the radius is 0.
  const CellGrid grid = point_cell_grid(anchors, 1.0 / std::max(4.0 * rad, 0.5));
  std::vector<Point> turned(reference.size());
  std::vector<Point> placed(reference.size());
  bool first = true;
  for (bool mirror : {false, true}) {
    for (int q = 0; q < 4; ++q) {
      for (std::size_t i = 0; i < reference.size(); ++i)
        turned[i] = align_reference_point(reference[i].center, q, mirror);
      const Offset2 off = estimate_reference_offset(anchor_box, anchors, turned);
      for (std::size_t i = 0; i < turned.size(); ++i)
        placed[i] = {turned[i].x + off.dx, turned[i].y + off.dy};
      const std::size_t hits = count_hits(grid, rad, anchors, placed, rad * rad);
      // The strict comparison keeps the earlier orientation on a tie. The flag lets the first one
      // in even with no hits, so its offset is still returned.
      if (first || hits > best.matched) {
        best = {q, mirror, off.dx, off.dy, hits};
        first = false;
      }
    }
  }
  return best;
}

}  // namespace kv
