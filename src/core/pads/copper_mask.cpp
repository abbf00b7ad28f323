#include "core/pads/copper_mask.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>

#include <tbb/parallel_for.h>

#include "core/geometry/kernel.h"
#include "core/gerber/object_geometry.h"
#include "core/pads/cell_index.h"
#include "core/pads/copper_pieces.h"
#include "core/pads/pad_filters.h"
#include "core/pads/paste_pads.h"

namespace kv {
namespace {

constexpr double kMaxMaskObjectSize = 200.0;  // mm: board-sized areas are no openings
constexpr double kMaxCandidateSize = 30.0;    // mm
constexpr double kMinCandidateArea = 0.015;   // mm²
constexpr std::size_t kPrefilterChunk = 256;
constexpr double kClearCellFactor = 0.2;        // 5-mm cells for clear mask objects
constexpr std::uint64_t kMaxClearCells = 4096;  // bigger clear objects are listed apart

std::vector<std::vector<MaskObject>> prefilter_chunks(const GerberLayer& mask) {
  const std::size_t n = mask.objects.size();
  const std::size_t chunks = (n + kPrefilterChunk - 1) / kPrefilterChunk;
  std::vector<std::vector<MaskObject>> out(chunks);
  tbb::parallel_for(std::size_t{0}, chunks, [&](std::size_t c) {
    const std::size_t begin = c * kPrefilterChunk;
    const std::size_t end = std::min(n, begin + kPrefilterChunk);
    out[c] = prefilter_mask_objects(
        std::span<const GerberObject>(mask.objects.data() + begin, end - begin),
        static_cast<std::uint32_t>(begin));
  });
  return out;
}

bool all_counter_clockwise(const PolygonSet& s) {
  return std::all_of(s.begin(), s.end(), [](const Ring& r) { return ring_signed_area(r) >= 0; });
}

// Openings of one dark mask object: each of its rings by itself, as long as the object has
// no holes; otherwise its shapes, so that a hole never stands alone as an opening.
void append_openings(const PolygonSet& polys, ShapeSet& out) {
  if (all_counter_clockwise(polys)) {
    for (const Ring& r : polys) out.push_back(Shape{r});
    return;
  }
  for (Shape& s : simplify_shapes(polys)) out.push_back(std::move(s));
}

// Solder-mask openings in file order of polarity: a clear object removes only the dark
// objects drawn before it.
ShapeSet mask_openings(const std::vector<MaskObject>& objs) {
  std::vector<const MaskObject*> darks, clears;
  BBox dark_box;
  for (const MaskObject& m : objs) {
    if (m.polarity == Polarity::Dark) {
      bbox_add(dark_box, m.box);
      darks.push_back(&m);
    } else {
      clears.push_back(&m);
    }
  }
  if (darks.empty() || !bbox_valid(dark_box)) return {};
  ShapeSet openings;
  if (clears.empty()) {
    for (const MaskObject* d : darks) append_openings(*d->polygons, openings);
    return openings;
  }
  CellIndex clear_cells(kClearCellFactor);
  std::vector<std::uint32_t> big_clears;
  for (std::uint32_t i = 0; i < clears.size(); ++i)
    if (!clear_cells.insert_box(i, clears[i]->box, kMaxClearCells)) big_clears.push_back(i);
  clear_cells.finish();
  std::vector<ShapeSet> per_dark(darks.size());
  tbb::parallel_for(std::size_t{0}, darks.size(), [&](std::size_t k) {
    const MaskObject& d = *darks[k];
    std::vector<std::uint32_t> hit;
    auto consider = [&](std::uint32_t i) {
      const MaskObject& c = *clears[i];
      if (c.order <= d.order || !bbox_overlaps(c.box, d.box)) return;
      if (std::find(hit.begin(), hit.end(), i) == hit.end()) hit.push_back(i);
    };
    visit_box(clear_cells, d.box, consider);
    for (std::uint32_t i : big_clears) consider(i);
    if (hit.empty()) {
      append_openings(*d.polygons, per_dark[k]);
      return;
    }
    std::sort(hit.begin(), hit.end());
    PolygonSet clear;
    for (std::uint32_t i : hit)
      clear.insert(clear.end(), clears[i]->polygons->begin(), clears[i]->polygons->end());
    per_dark[k] = subtract_shapes(*d.polygons, clear);
  });
  for (ShapeSet& s : per_dark)
    for (Shape& sh : s) openings.push_back(std::move(sh));
  return openings;
}

struct DisjointSets {
  std::vector<std::uint32_t> parent;
  explicit DisjointSets(std::size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), 0u); }
  std::uint32_t find(std::uint32_t x) {
    while (parent[x] != x) {
      parent[x] = parent[parent[x]];
      x = parent[x];
    }
    return x;
  }
  void join(std::uint32_t a, std::uint32_t b) {  // b's set under a's root
    const std::uint32_t ra = find(a), rb = find(b);
    if (ra != rb) parent[rb] = ra;
  }
};

int grid_cell(double v, double origin, double size, int n) {
  const double f = std::floor((v - origin) / size);
  if (std::isnan(f) || f < 0) return 0;
  if (f > n - 1) return n - 1;
  return static_cast<int>(f);
}

PadRecord candidate_of(Shape& s, LayerSide side, double area) {
  PadRecord p;
  p.outline = std::move(s.front());
  p.holes.assign(std::make_move_iterator(s.begin() + 1), std::make_move_iterator(s.end()));
  p.center = ring_centroid(p.outline);
  const BBox b = ring_bbox(p.outline);
  p.width = bbox_valid(b) ? b.max_x - b.min_x : 0.0;
  p.height = bbox_valid(b) ? b.max_y - b.min_y : 0.0;
  p.rotation_deg = 0.0;
  p.area = area;
  p.perimeter = ring_perimeter(p.outline);
  p.object_count = 1;
  p.side = side;
  p.source = PadSource::Composite;
  p.shape = PadShape::Custom;
  return p;
}

}  // namespace

std::vector<MaskObject> prefilter_mask_objects(std::span<const GerberObject> objects,
                                               std::uint32_t first_order) {
  std::vector<MaskObject> out;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    const GerberObject& o = objects[i];
    if (!bbox_valid(o.bbox)) continue;
    if (o.bbox.max_x - o.bbox.min_x > kMaxMaskObjectSize ||
        o.bbox.max_y - o.bbox.min_y > kMaxMaskObjectSize)
      continue;
    const PolygonSet& p = object_polygon_set(o);
    if (p.empty()) continue;
    out.push_back({first_order + static_cast<std::uint32_t>(i), o.bbox, o.polarity, &p});
  }
  return out;
}

std::vector<PadRecord> intersect_copper_mask(const GerberLayer& mask, const GerberLayer& copper,
                                             LayerSide side) {
  // Stage 1: mask objects that can be openings.
  std::vector<MaskObject> mask_objs;
  for (auto& chunk : prefilter_chunks(mask))
    mask_objs.insert(mask_objs.end(), chunk.begin(), chunk.end());
  ShapeSet openings = mask_openings(mask_objs);
  if (openings.empty()) return {};

  // Normal and large openings.
  BBox all_box;
  std::vector<BBox> boxes;
  std::vector<std::uint32_t> normal;  // opening number -> index into `openings`
  std::vector<LargeOpening> large;
  for (std::uint32_t i = 0; i < openings.size(); ++i) {
    Shape& s = openings[i];
    if (s.empty()) continue;
    const BBox b = ring_bbox(s.front());
    if (!bbox_valid(b)) continue;
    bbox_add(all_box, b);
    if (b.max_x - b.min_x > kLargeOpeningSize || b.max_y - b.min_y > kLargeOpeningSize) {
      large.push_back({b, std::move(s), {}});
    } else {
      boxes.push_back(b);
      normal.push_back(i);
    }
  }
  if (!bbox_valid(all_box)) return {};
  for (LargeOpening& lo : large) lo.rings = ring_refs(lo.shape);

  // Clusters of openings whose boxes overlap.
  // Normal openings are at most 35 mm, so they span at most 25 cells a side.
  CellIndex cells(kOpeningCellFactor);
  for (std::uint32_t n = 0; n < boxes.size(); ++n)
    cells.insert_box(n, boxes[n], std::numeric_limits<std::uint64_t>::max());
  cells.finish();
  DisjointSets sets(boxes.size());
  // Openings whose boxes overlap share a cell; each pair is joined from its lower number.
  for (std::uint32_t a = 0; a < boxes.size(); ++a)
    visit_box(cells, boxes[a], [&](std::uint32_t b) {
      if (b > a && bbox_overlaps(boxes[a], boxes[b])) sets.join(a, b);
    });
  std::vector<OpeningCluster> clusters;
  {
    std::vector<std::int64_t> cluster_of_root(boxes.size(), -1);
    for (std::uint32_t n = 0; n < boxes.size(); ++n) {
      const std::uint32_t root = sets.find(n);
      if (cluster_of_root[root] < 0) {
        cluster_of_root[root] = static_cast<std::int64_t>(clusters.size());
        clusters.emplace_back();
      }
      OpeningCluster& c = clusters[static_cast<std::size_t>(cluster_of_root[root])];
      const Shape& s = openings[normal[n]];
      c.rings.insert(c.rings.end(), s.begin(), s.end());
      bbox_add(c.box, boxes[n]);
    }
  }
  if (clusters.empty() && large.empty()) return {};

  // The region grid.
  const int grid = clusters.size() <= 64 ? 1 : clusters.size() <= 400 ? 4 : 8;
  const double cw = std::max(all_box.max_x - all_box.min_x, 0.001) / grid;
  const double ch = std::max(all_box.max_y - all_box.min_y, 0.001) / grid;
  auto region_of = [&](const BBox& b) {
    const double cx = bbox_valid(b) ? (b.min_x + b.max_x) / 2.0 : 0.0;
    const double cy = bbox_valid(b) ? (b.min_y + b.max_y) / 2.0 : 0.0;
    return static_cast<std::size_t>(grid_cell(cx, all_box.min_x, cw, grid) +
                                    grid_cell(cy, all_box.min_y, ch, grid) * grid);
  };
  std::vector<ExtractionRegion> regions(static_cast<std::size_t>(grid * grid));
  for (OpeningCluster& c : clusters) {
    ExtractionRegion& r = regions[region_of(c.box)];
    bbox_add(r.cluster_box, c.box);
    r.clusters.push_back(std::move(c));
  }
  clusters.clear();

  // Stage 2: what every copper object contributes.
  OpeningContext octx;
  octx.all_box = all_box;
  octx.cells = &cells;
  octx.boxes = &boxes;
  octx.large = &large;
  std::vector<std::optional<CopperPiece>> pieces(copper.objects.size());
  tbb::parallel_for(std::size_t{0}, copper.objects.size(), [&](std::size_t i) {
    pieces[i] = clip_copper_object_by_mask(copper.objects[i], static_cast<std::uint32_t>(i), octx);
  });

  // Distribution to the regions, in copper order.
  RegionContext rctx;
  rctx.large = &large;
  for (const auto& op : pieces) {
    if (!op) continue;
    const CopperPiece& p = *op;
    switch (p.kind) {
      case CopperPieceKind::BigDark:
        rctx.big_dark.push_back(&p);
        break;
      case CopperPieceKind::BigClear:
        rctx.big_clear.push_back(&p);
        break;
      case CopperPieceKind::Clear:
        if (!bbox_valid(p.box)) break;
        for (ExtractionRegion& r : regions)
          if (bbox_overlaps(r.cluster_box, p.box) || bbox_overlaps(r.large_box, p.box))
            r.clear_pieces.push_back(&p);
        break;
      case CopperPieceKind::DarkDraw:
        for (ExtractionRegion& r : regions)
          if (bbox_overlaps(r.cluster_box, p.box)) r.draw_pieces.push_back(&p);
        break;
      case CopperPieceKind::FlashOrSlot:
      case CopperPieceKind::DarkRegion: {
        if (!bbox_valid(p.box)) break;
        const bool pad_copper = p.kind == CopperPieceKind::FlashOrSlot || p.pad_like;
        for (ExtractionRegion& r : regions)
          if (bbox_overlaps(r.cluster_box, p.box))
            (pad_copper ? r.flash_pieces : r.region_pieces).push_back(&p);
        if (p.touches_large) {
          ExtractionRegion& r = regions[region_of(p.box)];
          bbox_add(r.large_box, p.box);
          r.large_pieces.push_back(&p);
        }
        break;
      }
    }
  }

  // Stage 3: the pad shapes of every region.
  std::vector<ShapeSet> shapes(regions.size());
  tbb::parallel_for(std::size_t{0}, regions.size(), [&](std::size_t i) {
    const ExtractionRegion& r = regions[i];
    const bool has_clusters = !r.clusters.empty() && bbox_valid(r.cluster_box);
    if (!has_clusters && r.large_pieces.empty()) return;
    shapes[i] = extract_pads_in_region(rctx, r);
  });

  std::vector<PadRecord> candidates;
  for (ShapeSet& set : shapes) {
    for (Shape& s : set) {
      if (s.empty() || s.front().size() < 3) continue;
      const BBox b = ring_bbox(s.front());
      const double w = bbox_valid(b) ? b.max_x - b.min_x : 0.0;
      const double h = bbox_valid(b) ? b.max_y - b.min_y : 0.0;
      if (w > kMaxCandidateSize || h > kMaxCandidateSize) continue;
      double signed_sum = 0.0;
      for (const Ring& r : s) signed_sum += ring_signed_area(r);
      const double area = std::abs(signed_sum);
      if (area < kMinCandidateArea) continue;
      candidates.push_back(candidate_of(s, side, area));
    }
  }
  // A fixed geometric order: ids must not depend on regions, clusters or boolean output.
  sort_and_number_pads(candidates);
  return candidates;
}

CopperMaskPads extract_pads_copper_mask(const GerberLayer& mask, const GerberLayer& copper,
                                        const std::vector<Hole>& holes, const PolygonSet& outline,
                                        const BBox& board_box, LayerSide side,
                                        PadFilterFlags filters) {
  CopperMaskPads out;
  std::vector<PadRecord> cands = intersect_copper_mask(mask, copper, side);
  if (cands.empty()) return out;

  const CellIndex drill_cells = build_drill_cells(holes);
  const MarkOpenings marks = build_mark_openings(mask);
  const CentreCells centres = build_centre_cells(cands);
  const CopperFunctions functions = build_copper_functions(copper);
  const bool via_test = filters.vias && !holes.empty();

  enum class Verdict : std::uint8_t { Keep, Via, Mark, TestPoint };
  std::vector<Verdict> verdict(cands.size(), Verdict::Keep);
  std::vector<PadFunction> function(cands.size(), PadFunction::Unknown);
  tbb::parallel_for(std::size_t{0}, cands.size(), [&](std::size_t k) {
    PadRecord& c = cands[k];
    if (auto rect = measure_pad_rect(c.outline)) {
      c.width = rect->width;
      c.height = rect->height;
      c.rotation_deg = rect->rotation_deg;
    }
    const PadMeasures m = pad_measures(c);
    // The copper's own X2 word comes first: a via, fiducial or test pad is removed by its
    // switch even without drill data; a solder pad (a BGA ball with a via in it) is kept.
    const PadFunction fn = function[k] = candidate_function(c, functions);
    const bool x2_verdict = fn != PadFunction::Unknown;
    if (fn == PadFunction::Via && filters.vias) {
      verdict[k] = Verdict::Via;
      return;
    }
    if (fn == PadFunction::Fiducial && filters.marks) {
      verdict[k] = Verdict::Mark;
      return;
    }
    if (fn == PadFunction::TestPoint && filters.test_points) {
      verdict[k] = Verdict::TestPoint;
      return;
    }
    if (x2_verdict) {
      classify_pad_shape(c, m.round, m.ratio, m.short_side);
      return;
    }
    if (via_test && is_via_pad(c, m.short_side, holes, drill_cells)) {
      verdict[k] = Verdict::Via;
      return;
    }
    if (m.round) {
      if (filters.marks && is_fiducial_mark(c, k, m.long_side, marks, centres)) {
        verdict[k] = Verdict::Mark;
        return;
      }
      if (filters.test_points && is_test_point(c, k, m.long_side, centres)) {
        verdict[k] = Verdict::TestPoint;
        return;
      }
    }
    classify_pad_shape(c, m.round, m.ratio, m.short_side);
  });

  std::vector<PadRecord> kept;
  std::vector<PadFunction> kept_function;
  kept.reserve(cands.size());
  for (std::size_t k = 0; k < cands.size(); ++k) {
    switch (verdict[k]) {
      case Verdict::Keep:
        kept.push_back(std::move(cands[k]));
        kept_function.push_back(function[k]);
        break;
      case Verdict::Via:
        ++out.removed_vias;
        break;
      case Verdict::Mark:
        ++out.removed_marks;
        break;
      case Verdict::TestPoint:
        ++out.removed_test_points;
        break;
    }
  }
  if (filters.gold_fingers) {
    // Edge-connector pads by their X2 function; the rows of pads without one by geometry.
    std::vector<bool> drop(kept.size(), false);
    std::vector<std::size_t> unknown;
    for (std::size_t i = 0; i < kept.size(); ++i) {
      if (kept_function[i] == PadFunction::EdgeConnector) drop[i] = true;
      if (kept_function[i] == PadFunction::Unknown) unknown.push_back(i);
    }
    if (unknown.size() == kept.size()) {
      for (std::size_t i : find_gold_fingers(kept, outline, board_box)) drop[i] = true;
    } else {
      std::vector<PadRecord> rows;
      for (std::size_t i : unknown) rows.push_back(kept[i]);
      for (std::size_t i : find_gold_fingers(rows, outline, board_box)) drop[unknown[i]] = true;
    }
    out.removed_gold_fingers =
        static_cast<std::uint64_t>(std::count(drop.begin(), drop.end(), true));
    for (std::size_t i = 0; i < kept.size(); ++i)
      if (!drop[i]) out.pads.push_back(std::move(kept[i]));
  } else {
    out.pads = std::move(kept);
  }
  for (std::size_t i = 0; i < out.pads.size(); ++i)
    out.pads[i].id = static_cast<std::uint32_t>(i + 1);
  return out;
}

}  // namespace kv
