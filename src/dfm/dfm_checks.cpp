#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <unordered_map>

#include <fmt/format.h>
#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include "core/geometry/cell_grid.h"
#include "core/geometry/kernel.h"
#include "core/gerber/object_geometry.h"
#include "dfm/dfm.h"
#include "dfm/mask_overhang.h"
#include "dfm/shape_distance.h"

namespace kv {

namespace {

constexpr double kHoleCellFactor = 0.5;                    // 2-mm cells
constexpr double kMaskCellFactor = 0.5;                    // 2-mm cells
constexpr double kOpeningCellFactor = 0.6666666666666666;  // 1.5-mm cells
constexpr std::uint64_t kMaxEntryCells = 64;
// Points of mask objects too large for the index that one pass splits into their shapes.
constexpr std::size_t kMaxSplitMaskPoints = 1'000'000;
// A hole whose clearance square would cover more cells than this (a damaged drill file) is
// kept in a list of its own and checked against every opening.
constexpr std::uint64_t kMaxHoleCells = 4096;

BBox grown(const BBox& b, double m) { return {b.min_x - m, b.min_y - m, b.max_x + m, b.max_y + m}; }

// One entry of the mask index: a whole object of the solder-mask layer, or one separate shape
// of an object too large to be entered whole.
struct MaskEntry {
  const GerberObject* object = nullptr;
  std::uint32_t shape = 0;  // index into DfmContext::mask_shapes when `object` is null
  bool clear = false;
  BBox box;
};

// Everything the per-opening checks read; built once per pass.
struct DfmContext {
  DfmContext(const std::vector<StencilAperture>& o, const Board& b, const StencilSpec& sp,
             const DfmSettings& se)
      : openings(o), board(b), spec(sp), settings(se) {}
  const std::vector<StencilAperture>& openings;
  const Board& board;
  const StencilSpec& spec;
  const DfmSettings& settings;
  std::vector<BBox> boxes;
  CellGrid holes{kHoleCellFactor};
  std::vector<std::uint32_t> huge_holes;
  CellGrid mask{kMaskCellFactor};
  std::vector<MaskEntry> mask_entries;  // in layer order
  std::vector<Shape> mask_shapes;       // the separate shapes of objects too large to enter whole
  CellGrid index{kOpeningCellFactor};
  std::vector<std::uint32_t> unindexed;  // openings too large for the index, in list order
  std::unordered_map<std::uint32_t, double> step_thickness;  // pad id -> local thickness
};

DfmIssue make_issue(const PadRecord& pad, DfmSeverity sev, DfmIssueKind kind, std::string title,
                    std::string hint) {
  return {
      static_cast<std::int32_t>(pad.id), sev, kind, std::move(title), std::move(hint), pad.center};
}

std::string review_hint(const StencilAperture& a) {
  return a.warnings.empty() ? std::string("规则标记为需人工复核") : a.warnings.front();
}

void check_via(const DfmContext& ctx, std::size_t i, std::vector<DfmIssue>& out) {
  if (ctx.holes.empty() && ctx.huge_holes.empty()) return;
  const BBox& b = ctx.boxes[i];
  const StencilAperture& a = ctx.openings[i];
  const std::vector<Hole>& holes = ctx.board.holes;
  std::optional<std::uint32_t> found;
  auto test = [&](std::uint32_t h) {
    if (found) return;
    const Hole& hole = holes[h];
    const double r = hole.diameter / 2.0;
    // The hole's square against the opening's box is the quick test; the hole's circle
    // against the opening's outline decides.
    if (hole.x + r >= b.min_x && hole.x - r <= b.max_x && hole.y + r >= b.min_y &&
        hole.y - r <= b.max_y && disc_overlaps(a.outline, {hole.x, hole.y}, r))
      found = h;
  };
  ctx.holes.visit(CellRange{CellGrid::cell_of(b.min_x, kHoleCellFactor),
                            CellGrid::cell_of(b.min_y, kHoleCellFactor),
                            CellGrid::cell_of(b.max_x, kHoleCellFactor),
                            CellGrid::cell_of(b.max_y, kHoleCellFactor)},
                  test);
  for (std::uint32_t h : ctx.huge_holes) test(h);
  if (!found) return;
  out.push_back(
      make_issue(a.pad, DfmSeverity::Error, DfmIssueKind::ViaInside,
                 fmt::format("#{} 开口内含过孔 Ø{:.2f}mm", a.pad.id, holes[*found].diameter),
                 "回流易发生锡膏漏孔/空洞，建议点击「自动避让过孔」"));
}

// Pairs (i, j) with j > i: duplicates by the pad centres, webs by the true distance of the two
// outlines (the box distance only pre-filters, being never larger).
void check_neighbours(const DfmContext& ctx, std::size_t i, std::vector<std::uint32_t>& seen,
                      std::vector<DfmIssue>& out) {
  const BBox& b = ctx.boxes[i];
  const StencilAperture& a = ctx.openings[i];
  const double min_web = ctx.settings.min_web;
  auto test = [&](std::uint32_t j) {
    if (j <= i || seen[j] == i + 1) return;
    seen[j] = static_cast<std::uint32_t>(i + 1);
    const BBox& o = ctx.boxes[j];
    const StencilAperture& other = ctx.openings[j];
    const double cx = other.pad.center.x - a.pad.center.x;
    const double cy = other.pad.center.y - a.pad.center.y;
    const double c = std::sqrt(cx * cx + cy * cy);
    if (c < 0.05) {
      out.push_back(make_issue(
          a.pad, DfmSeverity::Error, DfmIssueKind::Duplicate,
          fmt::format("#{}↔#{} 疑似重孔/重叠 (中心距 {:.3f}mm)", a.pad.id, other.pad.id, c),
          "两个开孔几乎完全重合，激光切割将重复烧蚀，建议删除多余开孔"));
      return;
    }
    const double dx = std::max({o.min_x - b.max_x, b.min_x - o.max_x, 0.0});
    const double dy = std::max({o.min_y - b.max_y, b.min_y - o.max_y, 0.0});
    if (!(std::sqrt(dx * dx + dy * dy) < min_web)) return;
    const double gap = polygon_gap(a.outline, b, other.outline, o, min_web);
    if (!(gap < min_web)) return;
    const DfmSeverity sev = gap < 0.65 * min_web ? DfmSeverity::Error : DfmSeverity::Warning;
    out.push_back(make_issue(
        a.pad, sev, DfmIssueKind::WebWidth,
        fmt::format("#{}↔#{} 开口净距 {:.3f}mm < {:.2f}mm", a.pad.id, other.pad.id, gap, min_web),
        "相邻开口钢筋过窄，存在连锡桥连或钢片变形风险"));
  };
  ctx.index.visit(ctx.index.range_of(grown(b, min_web)), test);
  // Openings too large for the index are still neighbours of everything near them.
  for (std::uint32_t j : ctx.unindexed) {
    if (j <= i) continue;
    const BBox& o = ctx.boxes[j];
    const BBox g = grown(b, min_web);
    if (o.min_x <= g.max_x && g.min_x <= o.max_x && o.min_y <= g.max_y && g.min_y <= o.max_y)
      test(j);
  }
}

// The mask entries whose boxes touch the box, in layer order (as the mask image is drawn), an
// entry listed in several cells once, and their polygons into `pieces`. Whether any of them
// touches `inner` too.
bool mask_pieces_near(const DfmContext& ctx, const BBox& b, const BBox& inner,
                      std::vector<std::uint32_t>& near, std::vector<MaskPiece>& pieces) {
  near.clear();
  bool touches_inner = false;
  ctx.mask.visit(ctx.mask.range_of(b), [&](std::uint32_t m) {
    const BBox& mb = ctx.mask_entries[m].box;
    if (!bbox_overlaps(mb, b)) return;
    near.push_back(m);
    touches_inner = touches_inner || bbox_overlaps(mb, inner);
  });
  if (near.size() > 1) {
    std::sort(near.begin(), near.end());
    near.erase(std::unique(near.begin(), near.end()), near.end());
  }
  pieces.clear();
  for (std::uint32_t m : near) {
    const MaskEntry& e = ctx.mask_entries[m];
    pieces.push_back(
        {e.object ? &object_polygon_set(*e.object) : &ctx.mask_shapes[e.shape], e.clear, e.box});
  }
  return touches_inner;
}

// The opening against the mask openings around it (looked up through the mask index by
// their boxes), decided on their outlines. An opening whose box touches no mask opening's
// box is not compared. Whether it lies within the tolerance depends only on the mask up to
// that distance from it; how far beyond it reaches, on the mask up to that distance.
void check_mask(const DfmContext& ctx, std::size_t i, std::vector<DfmIssue>& out) {
  if (ctx.mask.empty()) return;
  const BBox& b = ctx.boxes[i];
  const double tol = std::max(ctx.settings.mask_tolerance, 0.0);
  // Buffers reused by the openings of one thread.
  thread_local std::vector<std::uint32_t> near;
  thread_local std::vector<MaskPiece> pieces;
  if (!mask_pieces_near(ctx, grown(b, tol), b, near, pieces)) return;
  const StencilAperture& a = ctx.openings[i];
  std::optional<double> overhang = mask_overhang(a.outline, b, pieces, tol);
  if (!overhang) return;
  // Mask openings farther than the tolerance but nearer than the distance found may bring it
  // down.
  const std::size_t within_tolerance = near.size();
  mask_pieces_near(ctx, grown(b, *overhang), b, near, pieces);
  if (near.size() > within_tolerance) overhang = mask_overhang(a.outline, b, pieces, tol);
  if (!overhang) return;
  const PadRecord& pad = a.pad;
  out.push_back(make_issue(pad, DfmSeverity::Warning, DfmIssueKind::OverMask,
                           fmt::format("#{} 超出阻焊开窗 {:.3f}mm", pad.id, *overhang),
                           "开口压在阻焊绿油上，可能导致锡膏拉尖或贴片偏移"));
}

std::vector<DfmIssue> check_opening(const DfmContext& ctx, std::size_t i,
                                    std::vector<std::uint32_t>& seen) {
  std::vector<DfmIssue> out;
  const StencilAperture& a = ctx.openings[i];
  const PadRecord& pad = a.pad;
  const BBox& b = ctx.boxes[i];
  if (a.outline.empty() || !bbox_valid(b)) {
    // No opening at all. One that still waits for approval (a rule removed it, or erased it
    // by accident) is listed, so that the reviewer can find and confirm it.
    if (a.needs_review)
      out.push_back(make_issue(pad, DfmSeverity::Hint, DfmIssueKind::ManualReview,
                               fmt::format("#{} 需人工确认 ({})", pad.id, decision_source_label(a)),
                               review_hint(a)));
    return out;
  }
  const DfmSettings& s = ctx.settings;
  const double t = ctx.spec.thickness;

  // The local thickness of the pad's step region; a region without a usable thickness leaves
  // the foil's (ratios and the thickness named in the hint alike).
  double e = t;
  if (const auto it = ctx.step_thickness.find(pad.id);
      it != ctx.step_thickness.end() && it->second > 0.0 && std::isfinite(it->second))
    e = it->second;
  double ar = a.area_ratio, asp = a.aspect_ratio;
  if (e > 0.0 && std::abs(e - t) > 1e-6) {
    ar = a.area_ratio * t / e;
    asp = a.aspect_ratio * t / e;
  }

  const double min_ar = ctx.spec.minAreaRatio;
  if (ratio_below(ar, min_ar))
    out.push_back(make_issue(
        pad, ratio_below(ar, 0.85 * min_ar) ? DfmSeverity::Error : DfmSeverity::Warning,
        DfmIssueKind::AreaRatio, fmt::format("#{} 面积比 {:.2f} < {:.2f}", pad.id, ar, min_ar),
        fmt::format("钢片厚 {:.2f}mm，存在脱模不良风险", e)));
  if (ratio_below(asp, ctx.spec.minAspectRatio))
    out.push_back(
        make_issue(pad, DfmSeverity::Warning, DfmIssueKind::AspectRatio,
                   fmt::format("#{} 宽厚比 {:.2f} < {:.2f}", pad.id, asp, ctx.spec.minAspectRatio),
                   "细窄开口，建议减薄局部阶梯或微扩宽度"));

  if (pad.area >= s.thermal_min_pad_area) {
    const double c = polygons_area(a.outline) / std::max(pad.area, 1e-6) * 100.0;
    if (c < s.thermal_coverage_min || c > s.thermal_coverage_max)
      out.push_back(
          make_issue(pad, DfmSeverity::Warning, DfmIssueKind::ThermalCoverage,
                     fmt::format("#{} 散热焊盘覆盖率 {:.1f}%", pad.id, c),
                     fmt::format("建议范围 {:.0f}%~{:.0f}%（焊盘 {:.2f}mm²），可用田字阵列调整",
                                 s.thermal_coverage_min, s.thermal_coverage_max, pad.area)));
  }

  check_via(ctx, i, out);
  check_neighbours(ctx, i, seen, out);
  check_mask(ctx, i, out);

  const BBox& bb = ctx.board.bbox;
  if (bbox_valid(bb)) {
    const double d =
        std::min({b.min_x - bb.min_x, bb.max_x - b.max_x, b.min_y - bb.min_y, bb.max_y - b.max_y});
    if (d < s.edge_distance)
      out.push_back(
          make_issue(pad, DfmSeverity::Hint, DfmIssueKind::BoardEdge,
                     fmt::format("#{} 距板边 {:.2f}mm < {:.2f}mm", pad.id, d, s.edge_distance),
                     "靠近板边/传送边，注意刮刀压力与夹具干涉"));
  }

  if (a.needs_review)
    out.push_back(make_issue(pad, DfmSeverity::Hint, DfmIssueKind::ManualReview,
                             fmt::format("#{} 需人工确认 ({})", pad.id, decision_source_label(a)),
                             review_hint(a)));
  return out;
}

const GerberLayer* mask_layer(const Board& board, LayerSide side) {
  for (const LayerRecord& rec : board.layers)
    if (rec.gerber_layer && rec.layer_class.kind == LayerKind::SolderMask &&
        rec.layer_class.side == side && in_board_group(rec, board.board_group))
      return rec.gerber_layer.get();
  return nullptr;
}

}  // namespace

DfmReport run_dfm_checks(const Board& board, const std::vector<StencilAperture>& openings,
                         LayerSide side, const StencilSpec& spec,
                         const std::vector<StepRegion>& step_regions, const DfmSettings& settings) {
  DfmReport report;
  if (openings.empty()) return report;

  DfmContext ctx(openings, board, spec, settings);
  const std::size_t n = openings.size();
  ctx.boxes.resize(n);
  tbb::parallel_for(std::size_t{0}, n,
                    [&](std::size_t i) { ctx.boxes[i] = polygons_bbox(openings[i].outline); });

  for (std::size_t h = 0; h < board.holes.size(); ++h) {
    const Hole& hole = board.holes[h];
    const double r = hole.diameter / 2.0 + settings.via_margin;
    const BBox box{hole.x - r, hole.y - r, hole.x + r, hole.y + r};
    if (!bbox_valid(box)) continue;
    if (!ctx.holes.insert_box(static_cast<std::uint32_t>(h), box, kMaxHoleCells))
      ctx.huge_holes.push_back(static_cast<std::uint32_t>(h));
  }
  ctx.holes.finish();

  if (const GerberLayer* mask = mask_layer(board, side)) {
    // An object spanning more cells than an entry may (a region whose contours are spread
    // over the board) is entered by its separate shapes; a shape that is itself that large
    // is left out, and so is everything past a bound on the points split per pass.
    std::size_t split_budget = kMaxSplitMaskPoints;
    for (const GerberObject& obj : mask->objects) {
      if (!bbox_valid(obj.bbox)) continue;
      const bool clear = obj.polarity == Polarity::Clear;
      const auto m = static_cast<std::uint32_t>(ctx.mask_entries.size());
      if (ctx.mask.insert_box(m, obj.bbox, kMaxEntryCells)) {
        ctx.mask_entries.push_back({&obj, 0, clear, obj.bbox});
        continue;
      }
      const PolygonSet& polygons = object_polygon_set(obj);
      if (polygons.size() < 2) continue;  // one shape, and too large
      std::size_t points = 0;
      for (const Ring& r : polygons) points += r.size();
      if (points > split_budget) continue;
      split_budget -= points;
      for (Shape& shape : simplify_shapes(polygons)) {
        if (shape.empty()) continue;
        const BBox box = ring_bbox(shape.front());
        const auto e = static_cast<std::uint32_t>(ctx.mask_entries.size());
        if (!ctx.mask.insert_box(e, box, kMaxEntryCells)) continue;
        ctx.mask_entries.push_back(
            {nullptr, static_cast<std::uint32_t>(ctx.mask_shapes.size()), clear, box});
        ctx.mask_shapes.push_back(std::move(shape));
      }
    }
  }
  ctx.mask.finish();

  for (std::size_t i = 0; i < n; ++i) {
    if (!bbox_valid(ctx.boxes[i])) continue;
    if (!ctx.index.insert_box(static_cast<std::uint32_t>(i), grown(ctx.boxes[i], settings.min_web),
                              kMaxEntryCells))
      ctx.unindexed.push_back(static_cast<std::uint32_t>(i));
  }
  ctx.index.finish();

  for (const StepRegion& r : step_regions) {
    if (r.side != side) continue;
    for (std::uint32_t id : r.pad_ids) ctx.step_thickness.emplace(id, r.thickness);
  }

  // Every opening's checks read only the shared context, so they run in parallel; the findings
  // are gathered in opening order, which keeps the report independent of scheduling.
  // Each worker keeps one pair memory for all its openings: opening i marks its examined
  // partners with i + 1, so the marks of earlier openings never need clearing.
  std::vector<std::vector<DfmIssue>> found(n);
  tbb::enumerable_thread_specific<std::vector<std::uint32_t>> seen_per_thread(
      [n] { return std::vector<std::uint32_t>(n, 0); });
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 256),
                    [&](const tbb::blocked_range<std::size_t>& range) {
                      std::vector<std::uint32_t>& seen = seen_per_thread.local();
                      for (std::size_t i = range.begin(); i != range.end(); ++i)
                        found[i] = check_opening(ctx, i, seen);
                    });
  for (auto& list : found)
    for (DfmIssue& issue : list) push_dfm_issue(report, std::move(issue));
  std::stable_sort(report.issues.begin(), report.issues.end(),
                   [](const DfmIssue& a, const DfmIssue& b) {
                     return static_cast<int>(a.severity) < static_cast<int>(b.severity);
                   });
  return report;
}

}  // namespace kv
