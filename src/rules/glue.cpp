/*
 * Finds pairs of small neighbouring openings and sets a glue dot between the two pads of each.
 * build_glue_context prepares what the clearance checks share: the opening boxes, a grid of chip
 * candidates and the holes, with those too large for the grid in a separate list. place_glue_dots
 * first forms the pairs one after another, then sizes and places the dots in parallel, only
 * reading that context. A dot that conflicts midway is tried at four sideways shifts; if none is
 * free, it stays in the middle and carries the conflict texts.
 */
#include "rules/glue.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include <fmt/format.h>
#include <tbb/parallel_for.h>

#include "core/geometry/kernel.h"

namespace kv {

namespace {

constexpr double kChipCellFactor = 0.2857142857142857;  // 3.5-mm cells

// Calls f for every entry of the cell of (x, y) and of its eight neighbours, x offset outer.
template <class F>
void visit_around(const CellGrid& grid, double x, double y, F&& f) {
  const std::int64_t cx = CellGrid::cell_of(x, kChipCellFactor);
  const std::int64_t cy = CellGrid::cell_of(y, kChipCellFactor);
  for (std::int64_t ox = -1; ox <= 1; ++ox) {
    for (std::int64_t oy = -1; oy <= 1; ++oy) {
      // The sums are 64 bits wide, so a neighbour beyond the 32-bit range is recognised and
      // skipped instead of wrapping in the cast below.
      const std::int64_t gx = cx + ox, gy = cy + oy;
      if (gx < std::numeric_limits<std::int32_t>::min() ||
          gx > std::numeric_limits<std::int32_t>::max() ||
          gy < std::numeric_limits<std::int32_t>::min() ||
          gy > std::numeric_limits<std::int32_t>::max())
        continue;
      // A false from f ends the whole visit, not just this cell.
      for (std::uint32_t k :
           grid.cell(static_cast<std::int32_t>(gx), static_cast<std::int32_t>(gy)))
        if (!f(k)) return;
    }
  }
}

// Limit handed to insert_box. A hole it does not take goes to large_holes, which find_conflicts
// walks in full for the dot it checks.
constexpr std::uint64_t kMaxHoleCells = 64;

// The X2 component name of a pad; empty when it has none.
std::string_view component_of(const PadRecord& p) {
  return p.component ? std::string_view(*p.component) : std::string_view();
}

}  // namespace

// The sides are ordered first so that orientation does not matter: 0.3 x 0.6 and 0.6 x 0.3 both
// pass, while 0.3 x 0.3 fails on the longer side.
bool glue_chip_candidate(const StencilAperture& a) {
  if (a.outline.empty()) return false;
  const double s = std::min(a.pad.width, a.pad.height);
  const double l = std::max(a.pad.width, a.pad.height);
  return s >= 0.25 && s <= 2.2 && l >= 0.35 && l <= 2.8;
}

GluePlacementContext build_glue_context(const Board& board,
                                        const std::vector<StencilAperture>& openings,
                                        LayerSide side, const std::vector<StepRegion>& step_regions,
                                        const GlueSettings& settings) {
  GluePlacementContext ctx(board, settings, step_regions, side, openings);
  ctx.boxes.resize(openings.size());
  // The vector already has its final size, and each task writes only its own element, so no
  // locking is needed.
  tbb::parallel_for(std::size_t{0}, openings.size(),
                    [&](std::size_t i) { ctx.boxes[i] = polygons_bbox(openings[i].outline); });
  for (std::size_t i = 0; i < openings.size(); ++i) {
    if (glue_chip_candidate(openings[i]))
      ctx.chips.insert_point(static_cast<std::uint32_t>(i), openings[i].pad.center);
  }
  ctx.chips.finish();
  for (std::size_t h = 0; h < board.holes.size(); ++h) {
    const Hole& hole = board.holes[h];
    // A negative diameter would turn the box inside out; for the index such a hole counts as a
    // point.
    const double r = std::max(hole.diameter / 2.0, 0.0);
    const BBox box{hole.x - r, hole.y - r, hole.x + r, hole.y + r};
    if (!bbox_valid(box)) continue;  // NaN: a hole without a usable position never conflicts
    if (!ctx.holes.insert_box(static_cast<std::uint32_t>(h), box, kMaxHoleCells))
      ctx.large_holes.push_back(static_cast<std::uint32_t>(h));
  }
  ctx.holes.finish();
  return ctx;
}

namespace {

// The conflicts of a dot at (cx, cy): their texts appended to `texts` when given; without
// texts the check only answers whether there is any and stops at the first.
bool find_conflicts(const GluePlacementContext& ctx, double cx, double cy, double radius,
                    std::size_t a, std::size_t b, std::vector<std::string>* texts) {
  const GlueSettings& s = ctx.settings;
  // Holes, step borders and neighbouring openings are checked in this order, and each kind adds at
  // most one text.
  bool any = false;

  // The first hole in list order that is too close. Only holes whose box reaches the dot's
  // box grown by the clearance can be, so the index gives the candidates.
  std::optional<std::uint32_t> hole;
  double hole_d = 0.0;
  auto test_hole = [&](std::uint32_t k) {
    // The grid need not deliver holes in list order, so a lower index replaces a higher one. The
    // reported hole then does not depend on how the grid is laid out.
    if (hole && *hole < k) return;
    const Hole& h = ctx.board.holes[k];
    const double hx = cx - h.x, hy = cy - h.y;
    // Edge to edge distance: centres 0.7 apart, dot radius 0.4 and hole diameter 0.3 leave 0.15, a
    // conflict when the clearance is 0.2.
    const double d = std::sqrt(hx * hx + hy * hy) - radius - h.diameter / 2.0;
    if (d < s.via_clearance) {
      hole = k;
      hole_d = d;
    }
  };
  // |dot - hole| < radius + clearance + hole radius needs the boxes to meet (signs included).
  const double reach = std::max(radius + s.via_clearance, 0.0);
  ctx.holes.visit(ctx.holes.range_of({cx - reach, cy - reach, cx + reach, cy + reach}), test_hole);
  for (std::uint32_t k : ctx.large_holes) test_hole(k);
  if (hole) {
    if (!texts) return true;
    texts->push_back(fmt::format("距过孔过近 ({:.2f}mm < {:.2f}mm)", hole_d, s.via_clearance));
    any = true;
  }

  for (const StepRegion& r : ctx.step_regions) {
    if (r.side != ctx.side) continue;
    const BBox& bb = r.bbox;
    if (!(cx >= bb.min_x - 2.0 && cx <= bb.max_x + 2.0 && cy >= bb.min_y - 2.0 &&
          cy <= bb.max_y + 2.0))
      continue;
    // Measures to the border lines and not to the area, so a dot deep inside a region is free. In
    // a box from 0 to 10 with radius 0.4, a dot at (5, 5) is 4.6 away, one at (5, 0.6) only 0.2.
    const double d = std::min({std::abs(cx - bb.min_x), std::abs(cx - bb.max_x),
                               std::abs(cy - bb.min_y), std::abs(cy - bb.max_y)}) -
                     radius;
    if (d < s.step_clearance) {
      if (!texts) return true;
      texts->push_back(
          fmt::format("距阶梯边界过近 ({:.2f}mm < {:.2f}mm)", std::max(d, 0.0), s.step_clearance));
      any = true;
      break;
    }
  }

  visit_around(ctx.chips, cx, cy, [&](std::uint32_t k) {
    // The dot lies between the two openings of its own pair, so these do not count as neighbours.
    if (k == a || k == b) return true;
    const BBox& box = ctx.boxes[k];
    if (!bbox_valid(box)) return true;
    // dx and dy are 0 where the centre lies within the box's range on that axis, which makes the
    // root the distance to the nearest point of the box. For a centre inside the box, d becomes
    // -radius.
    const double dx = std::max({box.min_x - cx, cx - box.max_x, 0.0});
    const double dy = std::max({box.min_y - cy, cy - box.max_y, 0.0});
    const double d = std::sqrt(dx * dx + dy * dy) - radius;
    if (d < s.paste_clearance) {
      if (texts)
        texts->push_back(
            fmt::format("距邻近锡膏孔 #{} 过近 ({:.2f}mm)", ctx.openings[k].pad.id, d));
      any = true;
      return false;
    }
    return true;
  });
  return any;
}

}  // namespace

std::vector<std::string> check_glue_dot_conflicts(const GluePlacementContext& ctx, double cx,
                                                  double cy, double radius, std::size_t a,
                                                  std::size_t b) {
  std::vector<std::string> out;
  find_conflicts(ctx, cx, cy, radius, a, b, &out);
  return out;
}

std::vector<GlueDot> place_glue_dots(const Board& board,
                                     const std::vector<StencilAperture>& openings, LayerSide side,
                                     const std::vector<StepRegion>& step_regions,
                                     const GlueSettings& settings) {
  std::vector<GlueDot> dots;
  if (openings.size() < 2 || !settings.enabled) return dots;

  const GluePlacementContext ctx =
      build_glue_context(board, openings, side, step_regions, settings);
  const CellGrid& chips = ctx.chips;

  struct Pair {
    std::size_t i, j;
    double distance;
  };
  std::vector<Pair> pairs;
  std::vector<char> paired(openings.size(), 0);
  // Runs in one thread because each choice depends on the earlier ones: an opening taken as a
  // partner is skipped from then on. Only higher indices are considered as partners, so no pair
  // comes up twice.
  for (std::size_t i = 0; i < openings.size(); ++i) {
    if (paired[i] || !glue_chip_candidate(openings[i])) continue;
    const PadRecord& pi = openings[i].pad;
    const double si = std::min(pi.width, pi.height);

    std::optional<std::size_t> partner;
    double best = std::numeric_limits<double>::infinity();
    visit_around(chips, pi.center.x, pi.center.y, [&](std::uint32_t j) {
      if (j <= i || paired[j]) return true;
      const PadRecord& pj = openings[j].pad;
      // A pad named by its component pairs only within that component; unnamed pads pair by
      // their geometry alone.
      if (component_of(pi) != component_of(pj)) return true;
      if (!(std::abs(pi.width - pj.width) <= 0.15 && std::abs(pi.height - pj.height) <= 0.15))
        return true;
      const double dx = pj.center.x - pi.center.x;
      const double dy = pj.center.y - pi.center.y;
      const double n = std::sqrt(dx * dx + dy * dy);
      // The lower bound grows with the short side: pads 0.5 mm across need centres at least 0.575
      // mm apart. The negated form also rejects a NaN distance.
      if (!(1.15 * si <= n && n <= 3.6)) return true;
      // The pads must lie nearly along one board axis. An offset of (1.0, 0.15) passes with 0.15
      // against about 0.20; (1.0, 0.3) fails against about 0.21.
      if (!(std::min(std::abs(dx), std::abs(dy)) <= 0.2 * n)) return true;
      // On equal distances the candidate visited first stays.
      if (n < best) {
        best = n;
        partner = j;
      }
      return true;
    });
    if (!partner) continue;
    paired[i] = paired[*partner] = 1;
    pairs.push_back({i, *partner, best});
  }

  // The pairs are fixed; each dot's size, position and conflicts depend on its pair alone.
  dots.resize(pairs.size());
  tbb::parallel_for(std::size_t{0}, pairs.size(), [&](std::size_t k) {
    const auto [i, j, n] = pairs[k];
    const PadRecord& pi = openings[i].pad;
    const PadRecord& pj = openings[j].pad;
    const double si = std::min(pi.width, pi.height);
    // n - si stands for the free space between the pads and counts as at least 0.25. With n = 1.0,
    // si = 0.5 and a dot_ratio of 0.6 the dot gets 0.3 mm; results are held between 0.22 and 1.1.
    const double diameter =
        std::min(1.1, std::max(0.22, std::max(n - si, 0.25) * settings.dot_ratio));
    const double r = diameter / 2.0;
    const Point mid{(pi.center.x + pj.center.x) / 2.0, (pi.center.y + pj.center.y) / 2.0};
    Point pos = mid;
    std::vector<std::string> conflicts;
    if (find_conflicts(ctx, mid.x, mid.y, r, i, j, nullptr)) {
      // Unit vector across the line between the pads, so a shift moves the dot sideways and keeps
      // it equally far from both pad centres. n cannot be zero here: pairing required at least
      // 1.15 times a short side of 0.25 or more.
      const Point normal{-(pj.center.y - pi.center.y) / n, (pj.center.x - pi.center.x) / n};
      bool moved = false;
      // The smaller shift is tried on both sides before the larger one, so the dot moves no
      // further than needed among these four.
      for (double shift : {0.15, -0.15, 0.25, -0.25}) {
        const Point p{mid.x + shift * normal.x, mid.y + shift * normal.y};
        if (!find_conflicts(ctx, p.x, p.y, r, i, j, nullptr)) {
          pos = p;
          moved = true;
          break;
        }
      }
      // The texts are gathered only now, for the middle position where the dot stays; the earlier
      // checks passed no list and could stop at the first conflict.
      if (!moved) conflicts = check_glue_dot_conflicts(ctx, mid.x, mid.y, r, i, j);
    }
    GlueDot& dot = dots[k];
    // Numbered from the pair's position, so the ids do not depend on the order in which the
    // parallel tasks finish.
    dot.id = static_cast<std::uint32_t>(k + 1);
    dot.center = pos;
    dot.diameter = diameter;
    dot.outline = {circle_polygon(pos.x, pos.y, diameter)};
    dot.conflicts = std::move(conflicts);
  });
  return dots;
}

}  // namespace kv
