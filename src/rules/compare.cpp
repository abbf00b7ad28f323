/*
 * Aligns a reference pad list with the own openings and reports how the two differ. The offset
 * estimate goes from coarse to fine: it lines up the middles of both point sets, lets pairs of
 * points vote for the remaining shift, then averages the small residuals, and falls back to the
 * previous stage when too few points agree. The comparison is a separate step that pairs each
 * opening with the nearest free reference pad, classifies the pair by area and distance, then
 * lists the reference pads left over. Both use a cell grid to avoid testing every pair.
 */
#include "rules/compare.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include <fmt/format.h>

#include "core/geometry/point_cells.h"

namespace kv {
namespace {

// Total order of doubles: negative NaN < -inf < ... < -0 < +0 < ... < +inf < NaN.
std::int64_t total_order_key(double v) {
  const auto bits = std::bit_cast<std::int64_t>(v);
  // Flipping all bits but the sign reverses the order of the negative values, so that larger
  // magnitudes sort lower: -0 becomes -1, just below +0 at 0. A plain < on doubles would break the
  // sort's ordering rules if a NaN were present.
  return bits < 0 ? bits ^ std::numeric_limits<std::int64_t>::max() : bits;
}

// Mid-range of the values after trimming the outer twentieth at each end (none below ten).
double trimmed_mid_range(std::vector<double> v) {
  std::sort(v.begin(), v.end(),
            [](double a, double b) { return total_order_key(a) < total_order_key(b); });
  const std::size_t n = v.size();
  // Needs at least one value, as n - 1 would wrap at zero. With 40 values k is 2, and the result
  // is the mean of the sorted values at 2 and 37; a few stray pads at the edge thus do not move
  // it.
  const std::size_t k = n < 10 ? 0 : std::max<std::size_t>(1, n / 20);
  const std::size_t lo = std::min(n - 1, k);
  const std::size_t hi = std::max(n - 1 - k, lo);
  return (v[lo] + v[hi]) / 2.0;
}

// The axes are trimmed independently, so the result need not lie on or near an actual point.
Point trimmed_middle(std::span<const Point> pts) {
  std::vector<double> xs(pts.size());
  std::vector<double> ys(pts.size());
  for (std::size_t i = 0; i < pts.size(); ++i) {
    xs[i] = pts[i].x;
    ys[i] = pts[i].y;
  }
  return {trimmed_mid_range(std::move(xs)), trimmed_mid_range(std::move(ys))};
}

constexpr double kAnchorInvCell = 0.25;  // 4-mm cells
constexpr double kVoteWindow = 20.0;     // mm
constexpr int kBinRange = 100;           // 20 mm in 0.2-mm bins
constexpr double kBinSize = 0.2;
// A bin reaches 0.1 mm to each side of its centre, hence 0.141 mm to its corner. The snap radius
// of 0.15 mm, kept squared here, therefore covers a whole bin.
constexpr double kSnap2 = 0.15 * 0.15;

// Rounded to the nearest integer, halves away from zero.
int vote_bin(double v) { return static_cast<int>(std::round(v / kBinSize)); }

// Sort key of a finding's |difference|; a NaN sorts as no difference.
double diff_magnitude(double v) { return std::isnan(v) ? 0.0 : std::fabs(v); }

}  // namespace

std::string_view compare_kind_label(CompareKind k) {
  switch (k) {
    case CompareKind::Consistent:
      return "一致";
    case CompareKind::AreaDiff:
      return "面积差异";
    case CompareKind::OnlyOurs:
      return "仅本软件多开";
    case CompareKind::MissingHere:
      return "参考漏开孔";
  }
  return "";
}

Offset2 estimate_reference_offset(const BBox& anchor_box, std::span<const Point> anchors,
                                  std::span<const PadRecord> reference) {
  std::vector<Point> centres(reference.size());
  for (std::size_t i = 0; i < reference.size(); ++i) centres[i] = reference[i].center;
  return estimate_reference_offset(anchor_box, anchors, centres);
}

Offset2 estimate_reference_offset(const BBox& anchor_box, std::span<const Point> anchors,
                                  std::span<const Point> ref) {
  // Without reference points, or with an inverted box, there is nothing to align and the offset is
  // zero. This also guards trimmed_middle against an empty list.
  if (ref.empty() || anchor_box.min_x > anchor_box.max_x || anchor_box.max_y < anchor_box.min_y)
    return {};
  const Point r_mid = trimmed_middle(ref);
  const Point o_mid = anchors.size() < 10 ? Point{(anchor_box.min_x + anchor_box.max_x) / 2.0,
                                                  (anchor_box.min_y + anchor_box.max_y) / 2.0}
                                          : trimmed_middle(anchors);
  const Offset2 coarse{o_mid.x - r_mid.x, o_mid.y - r_mid.y};
  if (anchors.empty()) return coarse;

  const CellGrid grid = point_cell_grid(anchors, kAnchorInvCell);
  // Large lists are thinned to bound the work: 900 points give a step of 10 and 90 samples. Lists
  // below 180 points are used in full.
  const std::size_t step = std::max<std::size_t>(1, ref.size() / 90);

  // Votes for the residual shift, in 0.2-mm bins within ±20 mm.
  constexpr int side = 2 * kBinRange + 1;
  // The true shift collects votes from many pads in one bin, while accidental pairs scatter. If
  // the coarse offset is 1.33 mm short in x, matching pairs vote for bin 7, that is 1.4 mm.
  std::vector<std::uint32_t> votes(static_cast<std::size_t>(side) * side, 0);
  for (std::size_t s = 0; s < ref.size(); s += step) {
    const Point p{ref[s].x + coarse.dx, ref[s].y + coarse.dy};
    grid.visit(cells_within(grid, p, kVoteWindow), [&](std::uint32_t idx) {
      const double ddx = anchors[idx].x - p.x;
      const double ddy = anchors[idx].y - p.y;
      // The grid hands out whole cells, so points beyond the window must be dropped here. Written
      // as a negated test, it also drops NaN distances, which must not reach the conversion to
      // int.
      if (!(std::fabs(ddx) <= kVoteWindow && std::fabs(ddy) <= kVoteWindow)) return;
      // The clamp keeps the table index valid whatever rounding does at the edge of the window.
      const int bx = std::clamp(vote_bin(ddx), -kBinRange, kBinRange);
      const int by = std::clamp(vote_bin(ddy), -kBinRange, kBinRange);
      ++votes[static_cast<std::size_t>(bx + kBinRange) * side +
              static_cast<std::size_t>(by + kBinRange)];
    });
  }
  // The most votes win; among equals the bin nearest to no shift, so that the result does not
  // depend on anything but the input.
  std::uint32_t best = 0;
  int best_x = 0;
  int best_y = 0;
  for (int bx = -kBinRange; bx <= kBinRange; ++bx) {
    for (int by = -kBinRange; by <= kBinRange; ++by) {
      const std::uint32_t v = votes[static_cast<std::size_t>(bx + kBinRange) * side +
                                    static_cast<std::size_t>(by + kBinRange)];
      // With equal votes, bin (-2, 0) beats (5, 0) because 4 < 25. At equal distance the bin
      // scanned first stays.
      if (v > best ||
          (v == best && v > 0 && bx * bx + by * by < best_x * best_x + best_y * best_y)) {
        best = v;
        best_x = bx;
        best_y = by;
      }
    }
  }
  // One or two agreeing pairs can be chance, so the vote needs three to overrule the coarse
  // offset.
  if (best < 3) return coarse;

  const Offset2 shifted{coarse.dx + best_x * kBinSize, coarse.dy + best_y * kBinSize};
  double sum_x = 0.0;
  double sum_y = 0.0;
  std::size_t count = 0;
  // The same samples are moved by the winning bin, and the mean distance to their nearest anchors
  // removes the bin rounding: in the example above, -0.07 mm turns 1.4 into 1.33.
  for (std::size_t s = 0; s < ref.size(); s += step) {
    const Point p{ref[s].x + shifted.dx, ref[s].y + shifted.dy};
    double nearest = kSnap2;
    const Point* found = nullptr;
    grid.visit(cells_within(grid, p, 0.15), [&](std::uint32_t idx) {
      const double ddx = anchors[idx].x - p.x;
      const double ddy = anchors[idx].y - p.y;
      const double d2 = ddx * ddx + ddy * ddy;
      if (d2 < nearest) {
        nearest = d2;
        found = &anchors[idx];
      }
    });
    if (found) {
      sum_x += found->x - p.x;
      sum_y += found->y - p.y;
      ++count;
    }
  }
  if (count < 3) return shifted;
  return {shifted.dx + sum_x / static_cast<double>(count),
          shifted.dy + sum_y / static_cast<double>(count)};
}

// No offset is applied here, so both lists must already share one coordinate frame. Pairing is
// greedy in the order of `own`: a reference pad taken by one opening is no longer available to
// later ones.
CompareResult compare_with_reference(std::span<const StencilAperture> own,
                                     std::span<const PadRecord> reference, double radius,
                                     double tolerance) {
  CompareResult result;
  // A negative radius reaches nothing beyond the centre itself.
  const double rad = radius > 0.0 ? radius : 0.0;
  const double r2 = rad * rad;
  // Cells at least four radii wide, so that the 3 x 3 neighbourhood covers the radius.
  const double cell = std::max(4.0 * rad, 0.5);
  std::vector<Point> centres(reference.size());
  for (std::size_t i = 0; i < reference.size(); ++i) centres[i] = reference[i].center;
  const CellGrid grid = point_cell_grid(centres, 1.0 / cell);
  std::vector<char> matched(reference.size(), 0);
  result.findings.reserve(own.size() + reference.size());

  for (const StencilAperture& a : own) {
    // An opening without an outline yields no finding and takes no reference pad, so a pad at that
    // place is listed as missing unless another opening claims it.
    if (a.outline.empty()) continue;
    const Point g = a.pad.center;
    const auto pad_id = static_cast<std::int32_t>(a.pad.id);
    double best = r2;
    std::optional<std::uint32_t> hit;
    grid.visit(cells_within(grid, g, rad), [&](std::uint32_t idx) {
      if (matched[idx]) return;
      const double ddx = centres[idx].x - g.x;
      const double ddy = centres[idx].y - g.y;
      const double d2 = ddx * ddx + ddy * ddy;
      // The second condition admits a first hit at exactly the radius, and with radius 0 a pad at
      // the same centre. After that only a strictly nearer pad replaces the hit.
      if (d2 < best || (!hit && d2 <= best)) {
        best = d2;
        hit = idx;
      }
    });
    CompareFinding f;
    f.pad_id = pad_id;
    f.center = g;
    f.own_area = a.area;
    if (!hit) {
      f.kind = CompareKind::OnlyOurs;
      f.ref_area = 0.0;
      f.area_diff_pct = 100.0;
      f.note = fmt::format("#{} 仅本软件有 ({:.3f}mm²)", pad_id, a.area);
      result.findings.push_back(std::move(f));
      continue;
    }
    matched[*hit] = 1;
    const double dist = std::sqrt(best);
    // The floor avoids a division by zero for a reference pad without area.
    const double ref_area = std::max(reference[*hit].area, 1e-6);
    const double diff = (a.area - ref_area) / ref_area * 100.0;
    // A hair of slack keeps a difference of exactly the tolerance (5 % of 1.05 vs 1.00, say)
    // from failing on the last bit of the division.
    const bool within = std::fabs(diff) <= tolerance + 1e-9;
    const bool in_place = dist <= 0.015;
    f.ref_index = *hit;
    f.ref_area = ref_area;
    f.area_diff_pct = diff;
    // A matching area is not enough: a pair more than 0.015 mm apart is filed under AreaDiff too,
    // and only the note tells an offset from an area difference.
    if (within && in_place) {
      f.kind = CompareKind::Consistent;
      f.note = fmt::format("#{} 一致 ({:.3f} vs {:.3f}mm²)", pad_id, a.area, ref_area);
    } else if (within) {
      f.kind = CompareKind::AreaDiff;
      f.note =
          fmt::format("#{} 偏移 {:.3f}mm ({:.3f} vs {:.3f}mm²)", pad_id, dist, a.area, ref_area);
    } else if (in_place) {
      f.kind = CompareKind::AreaDiff;
      f.note =
          fmt::format("#{} 面积差 {:+.1f}% ({:.3f} vs {:.3f}mm²)", pad_id, diff, a.area, ref_area);
    } else {
      f.kind = CompareKind::AreaDiff;
      f.note = fmt::format("#{} 面积差 {:+.1f}% · 偏移 {:.3f}mm", pad_id, diff, dist);
    }
    result.findings.push_back(std::move(f));
  }

  // Runs after all openings have had their turn, since only then is it settled which reference
  // pads stayed free.
  for (std::size_t i = 0; i < reference.size(); ++i) {
    if (matched[i]) continue;
    const PadRecord& p = reference[i];
    CompareFinding f;
    f.kind = CompareKind::MissingHere;
    f.ref_index = i;
    f.center = p.center;
    f.own_area = 0.0;
    f.ref_area = p.area;
    f.area_diff_pct = -100.0;
    f.note = fmt::format("参考漏开孔 ({:.2f}, {:.2f}) · {:.3f}mm²", p.center.x, p.center.y, p.area);
    result.findings.push_back(std::move(f));
  }

  for (const CompareFinding& f : result.findings) {
    switch (f.kind) {
      case CompareKind::Consistent:
        ++result.consistent;
        break;
      case CompareKind::AreaDiff:
        ++result.area_diff;
        break;
      case CompareKind::OnlyOurs:
        ++result.only_ours;
        break;
      case CompareKind::MissingHere:
        ++result.missing;
        break;
    }
  }
  // Higher enumerator values of the kind come first, then larger differences of either sign.
  // Stability keeps equal entries in the order they were found, so the same input gives the same
  // list.
  std::stable_sort(result.findings.begin(), result.findings.end(),
                   [](const CompareFinding& a, const CompareFinding& b) {
                     if (a.kind != b.kind) return a.kind > b.kind;
                     return diff_magnitude(a.area_diff_pct) > diff_magnitude(b.area_diff_pct);
                   });
  return result;
}

}  // namespace kv
