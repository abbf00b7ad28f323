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

// Stage 1: the openings of the mask layer.
ShapeSet layer_mask_openings(const GerberLayer& mask) {
  std::vector<MaskObject> mask_objs;
  for (auto& chunk : prefilter_chunks(mask))
    mask_objs.insert(mask_objs.end(), chunk.begin(), chunk.end());
  return mask_openings(mask_objs);
}

// The openings sorted into normal ones, numbered and boxed for the cell index, and large ones,
// which are moved out of the list with their ring references built.
struct SortedOpenings {
  BBox all_box;
  std::vector<BBox> boxes;            // normal openings by opening number
  std::vector<std::uint32_t> normal;  // opening number -> index into the opening list
  std::vector<LargeOpening> large;
};

SortedOpenings sort_openings(ShapeSet& openings) {
  SortedOpenings out;
  for (std::uint32_t i = 0; i < openings.size(); ++i) {
    Shape& s = openings[i];
    if (s.empty()) continue;
    const BBox b = ring_bbox(s.front());
    if (!bbox_valid(b)) continue;
    bbox_add(out.all_box, b);
    if (b.max_x - b.min_x > kLargeOpeningSize || b.max_y - b.min_y > kLargeOpeningSize) {
      out.large.push_back({b, std::move(s), {}});
    } else {
      out.boxes.push_back(b);
      out.normal.push_back(i);
    }
  }
  for (LargeOpening& lo : out.large) lo.rings = ring_refs(lo.shape);
  return out;
}

// Normal openings are at most 35 mm, so they span at most 25 cells a side.
CellIndex opening_cells(const std::vector<BBox>& boxes) {
  CellIndex cells(kOpeningCellFactor);
  for (std::uint32_t n = 0; n < boxes.size(); ++n)
    cells.insert_box(n, boxes[n], std::numeric_limits<std::uint64_t>::max());
  cells.finish();
  return cells;
}

// Clusters of normal openings whose boxes overlap, in the order of their lowest member.
std::vector<OpeningCluster> cluster_openings(const ShapeSet& openings, const SortedOpenings& sorted,
                                             const CellIndex& cells) {
  const std::vector<BBox>& boxes = sorted.boxes;
  DisjointSets sets(boxes.size());
  // Openings whose boxes overlap share a cell; each pair is joined from its lower number.
  for (std::uint32_t a = 0; a < boxes.size(); ++a)
    visit_box(cells, boxes[a], [&](std::uint32_t b) {
      if (b > a && bbox_overlaps(boxes[a], boxes[b])) sets.join(a, b);
    });
  std::vector<OpeningCluster> clusters;
  std::vector<std::int64_t> cluster_of_root(boxes.size(), -1);
  for (std::uint32_t n = 0; n < boxes.size(); ++n) {
    const std::uint32_t root = sets.find(n);
    if (cluster_of_root[root] < 0) {
      cluster_of_root[root] = static_cast<std::int64_t>(clusters.size());
      clusters.emplace_back();
    }
    OpeningCluster& c = clusters[static_cast<std::size_t>(cluster_of_root[root])];
    const Shape& s = openings[sorted.normal[n]];
    c.rings.insert(c.rings.end(), s.begin(), s.end());
    bbox_add(c.box, boxes[n]);
  }
  return clusters;
}

// The grid of extraction regions over the openings' box: finer as clusters get more.
struct RegionGrid {
  int n = 1;  // regions a side
  BBox all_box;
  double cw = 0.0, ch = 0.0;  // region size, mm

  // The region of a box's centre.
  std::size_t region_of(const BBox& b) const {
    const double cx = bbox_valid(b) ? (b.min_x + b.max_x) / 2.0 : 0.0;
    const double cy = bbox_valid(b) ? (b.min_y + b.max_y) / 2.0 : 0.0;
    return static_cast<std::size_t>(grid_cell(cx, all_box.min_x, cw, n) +
                                    grid_cell(cy, all_box.min_y, ch, n) * n);
  }
};

RegionGrid region_grid(std::size_t clusters, const BBox& all_box) {
  RegionGrid g;
  g.n = clusters <= 64 ? 1 : clusters <= 400 ? 4 : 8;
  g.all_box = all_box;
  g.cw = std::max(all_box.max_x - all_box.min_x, 0.001) / g.n;
  g.ch = std::max(all_box.max_y - all_box.min_y, 0.001) / g.n;
  return g;
}

std::vector<ExtractionRegion> regions_of(std::vector<OpeningCluster> clusters,
                                         const RegionGrid& grid) {
  std::vector<ExtractionRegion> regions(static_cast<std::size_t>(grid.n * grid.n));
  for (OpeningCluster& c : clusters) {
    ExtractionRegion& r = regions[grid.region_of(c.box)];
    bbox_add(r.cluster_box, c.box);
    r.clusters.push_back(std::move(c));
  }
  return regions;
}

// Stage 2: what every copper object contributes, by copper order.
std::vector<std::optional<CopperPiece>> copper_pieces(const GerberLayer& copper,
                                                      const OpeningContext& octx) {
  std::vector<std::optional<CopperPiece>> pieces(copper.objects.size());
  tbb::parallel_for(std::size_t{0}, copper.objects.size(), [&](std::size_t i) {
    pieces[i] = clip_copper_object_by_mask(copper.objects[i], static_cast<std::uint32_t>(i), octx);
  });
  return pieces;
}

// Hands every piece to the regions it reaches, in copper order; big pieces go to all.
void distribute_pieces(const std::vector<std::optional<CopperPiece>>& pieces,
                       const RegionGrid& grid, std::vector<ExtractionRegion>& regions,
                       RegionContext& rctx) {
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
          ExtractionRegion& r = regions[grid.region_of(p.box)];
          bbox_add(r.large_box, p.box);
          r.large_pieces.push_back(&p);
        }
        break;
      }
    }
  }
}

// Stage 3: the pad shapes of every region.
std::vector<ShapeSet> region_shapes(const RegionContext& rctx,
                                    const std::vector<ExtractionRegion>& regions) {
  std::vector<ShapeSet> shapes(regions.size());
  tbb::parallel_for(std::size_t{0}, regions.size(), [&](std::size_t i) {
    const ExtractionRegion& r = regions[i];
    const bool has_clusters = !r.clusters.empty() && bbox_valid(r.cluster_box);
    if (!has_clusters && r.large_pieces.empty()) return;
    shapes[i] = extract_pads_in_region(rctx, r);
  });
  return shapes;
}

// The shapes that are pad-sized, as candidates: in a fixed geometric order, since ids must not
// depend on regions, clusters or boolean output.
std::vector<PadRecord> candidates_of(std::vector<ShapeSet> shapes, LayerSide side) {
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
  sort_and_number_pads(candidates);
  return candidates;
}

// What the filters of the candidates read.
struct FilterContext {
  PadFilterFlags filters;
  const std::vector<Hole>& holes;
  const CellIndex& drill_cells;
  MarkOpenings marks;
  CentreCells centres;
  CopperFunctions functions;
  bool via_test = false;  // vias by the drill data
};

enum class Verdict : std::uint8_t { Keep, Via, Mark, TestPoint };

// Measures candidate `k` and decides whether a filter removes it; a kept pad is classified.
// Also gives the copper's X2 function of the pad.
Verdict measure_and_judge(PadRecord& c, std::size_t k, const FilterContext& ctx,
                          PadFunction& function) {
  if (auto rect = measure_pad_rect(c.outline)) {
    c.width = rect->width;
    c.height = rect->height;
    c.rotation_deg = rect->rotation_deg;
  }
  const PadMeasures m = pad_measures(c);
  const PadFilterFlags& filters = ctx.filters;
  // The copper's own X2 word comes first: a via, fiducial or test pad is removed by its
  // switch even without drill data; a solder pad (a BGA ball with a via in it) is kept.
  const PadFunction fn = function = candidate_function(c, ctx.functions);
  if (fn == PadFunction::Via && filters.vias) return Verdict::Via;
  if (fn == PadFunction::Fiducial && filters.marks) return Verdict::Mark;
  if (fn == PadFunction::TestPoint && filters.test_points) return Verdict::TestPoint;
  if (fn == PadFunction::Unknown) {
    if (ctx.via_test && is_via_pad(c, m.short_side, ctx.holes, ctx.drill_cells)) {
      return Verdict::Via;
    }
    if (m.round) {
      if (filters.marks && is_fiducial_mark(c, k, m.long_side, ctx.marks, ctx.centres)) {
        return Verdict::Mark;
      }
      if (filters.test_points && is_test_point(c, k, m.long_side, ctx.centres)) {
        return Verdict::TestPoint;
      }
    }
  }
  classify_pad_shape(c, m.round, m.ratio, m.short_side);
  return Verdict::Keep;
}

// Which kept pads are gold fingers: edge-connector pads by their X2 function; the rows of
// pads without one by geometry.
std::vector<bool> gold_finger_pads(const std::vector<PadRecord>& kept,
                                   const std::vector<PadFunction>& functions,
                                   const PolygonSet& outline, const BBox& board_box) {
  std::vector<bool> drop(kept.size(), false);
  std::vector<std::size_t> unknown;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (functions[i] == PadFunction::EdgeConnector) drop[i] = true;
    if (functions[i] == PadFunction::Unknown) unknown.push_back(i);
  }
  if (unknown.size() == kept.size()) {
    for (std::size_t i : find_gold_fingers(kept, outline, board_box)) drop[i] = true;
  } else {
    std::vector<PadRecord> rows;
    for (std::size_t i : unknown) rows.push_back(kept[i]);
    for (std::size_t i : find_gold_fingers(rows, outline, board_box)) drop[unknown[i]] = true;
  }
  return drop;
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
  // Stage 1: the mask openings, sorted and clustered into regions.
  ShapeSet openings = layer_mask_openings(mask);
  if (openings.empty()) return {};
  SortedOpenings sorted = sort_openings(openings);
  if (!bbox_valid(sorted.all_box)) return {};
  const CellIndex cells = opening_cells(sorted.boxes);
  std::vector<OpeningCluster> clusters = cluster_openings(openings, sorted, cells);
  if (clusters.empty() && sorted.large.empty()) return {};
  const RegionGrid grid = region_grid(clusters.size(), sorted.all_box);
  std::vector<ExtractionRegion> regions = regions_of(std::move(clusters), grid);

  // Stage 2: what every copper object contributes, handed to the regions it reaches.
  OpeningContext octx;
  octx.all_box = sorted.all_box;
  octx.cells = &cells;
  octx.boxes = &sorted.boxes;
  octx.large = &sorted.large;
  const std::vector<std::optional<CopperPiece>> pieces = copper_pieces(copper, octx);
  RegionContext rctx;
  rctx.large = &sorted.large;
  distribute_pieces(pieces, grid, regions, rctx);

  // Stage 3: the pad shapes of every region, as candidates in a fixed geometric order.
  return candidates_of(region_shapes(rctx, regions), side);
}

CopperMaskPads extract_pads_copper_mask(const GerberLayer& mask, const GerberLayer& copper,
                                        const std::vector<Hole>& holes, const PolygonSet& outline,
                                        const BBox& board_box, LayerSide side,
                                        PadFilterFlags filters) {
  CopperMaskPads out;
  std::vector<PadRecord> cands = intersect_copper_mask(mask, copper, side);
  if (cands.empty()) return out;

  const CellIndex drill_cells = build_drill_cells(holes);
  const FilterContext ctx{filters,
                          holes,
                          drill_cells,
                          build_mark_openings(mask),
                          build_centre_cells(cands),
                          build_copper_functions(copper),
                          filters.vias && !holes.empty()};
  std::vector<Verdict> verdict(cands.size(), Verdict::Keep);
  std::vector<PadFunction> function(cands.size(), PadFunction::Unknown);
  tbb::parallel_for(std::size_t{0}, cands.size(), [&](std::size_t k) {
    verdict[k] = measure_and_judge(cands[k], k, ctx, function[k]);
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
    const std::vector<bool> drop = gold_finger_pads(kept, kept_function, outline, board_box);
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
