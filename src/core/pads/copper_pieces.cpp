#include "core/pads/copper_pieces.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "core/geometry/kernel.h"
#include "core/gerber/object_geometry.h"

namespace kv {

bool bbox_contains(const BBox& a, const BBox& b) {
  return a.min_x <= b.min_x && a.min_y <= b.min_y && b.max_x <= a.max_x && b.max_y <= a.max_y;
}

BBox bbox_grown(const BBox& b, double m) {
  return {b.min_x - m, b.min_y - m, b.max_x + m, b.max_y + m};
}

std::vector<RingRef> ring_refs(const PolygonSet& rings) {
  std::vector<RingRef> out;
  out.reserve(rings.size());
  for (const Ring& r : rings) {
    if (r.empty()) continue;
    const BBox b = ring_bbox(r);
    if (!bbox_valid(b)) continue;
    out.push_back({b, &r});
  }
  return out;
}

namespace {

std::uint64_t cells_covered(const BBox& b, double f) {
  const std::int64_t nx =
      static_cast<std::int64_t>(CellGrid::cell_of(b.max_x, f)) - CellGrid::cell_of(b.min_x, f) + 1;
  const std::int64_t ny =
      static_cast<std::int64_t>(CellGrid::cell_of(b.max_y, f)) - CellGrid::cell_of(b.min_y, f) + 1;
  if (nx <= 0 || ny <= 0) return 0;
  return static_cast<std::uint64_t>(nx) * static_cast<std::uint64_t>(ny);
}

std::size_t point_count(const PolygonSet& s) {
  std::size_t n = 0;
  for (const Ring& r : s) n += r.size();
  return n;
}

// One piece of copper taking part in a boolean step: its file position and its rings,
// either borrowed from the object or clipped to the step's box.
struct CopperItem {
  std::uint32_t order = 0;
  const PolygonSet* ref = nullptr;
  PolygonSet own;
  const PolygonSet& rings() const { return ref ? *ref : own; }
};

void append(PolygonSet& to, const PolygonSet& from) {
  to.insert(to.end(), from.begin(), from.end());
}

PolygonSet flatten_all(const ShapeSet& s) { return flatten_shapes(s); }

// The rings of a big piece that come near the box, each clipped to it.
PolygonSet clipped_rings(const CopperPiece& piece, const BBox& b) {
  PolygonSet out;
  for (const RingRef& rr : piece.rings) {
    if (!bbox_overlaps(rr.box, b)) continue;
    Ring c = clip_polygon_to_rect(*rr.ring, b);
    if (c.size() >= 3) out.push_back(std::move(c));
  }
  return out;
}

void add_big(std::vector<CopperItem>& items, const std::vector<const CopperPiece*>& big,
             const BBox& b) {
  for (const CopperPiece* p : big) {
    if (!bbox_overlaps(p->box, b)) continue;
    PolygonSet rings = clipped_rings(*p, b);
    if (rings.empty()) continue;
    items.push_back({p->order, nullptr, std::move(rings)});
  }
}

void add_pieces(std::vector<CopperItem>& items, const std::vector<const CopperPiece*>& pieces) {
  for (const CopperPiece* p : pieces) items.push_back({p->order, p->polygons, {}});
}

// The pieces that come near one of the boxes: small ones as they are, big ones (and draws of
// many points) clipped to each box they meet. Draw strokes are computed here, on first use.
void add_near(std::vector<CopperItem>& items, const std::vector<const CopperPiece*>& pieces,
              const std::vector<BBox>& boxes) {
  for (const CopperPiece* p : pieces) {
    bool near = false;
    for (const BBox& b : boxes)
      if (bbox_overlaps(p->box, b)) {
        near = true;
        break;
      }
    if (!near) continue;
    const PolygonSet& polys = p->polygons ? *p->polygons : object_polygon_set(*p->object);
    if (p->rings.empty() && point_count(polys) <= kMaxPiecePoints) {
      items.push_back({p->order, &polys, {}});
      continue;
    }
    const std::vector<RingRef> own = p->rings.empty() ? ring_refs(polys) : std::vector<RingRef>{};
    const std::vector<RingRef>& refs = p->rings.empty() ? own : p->rings;
    PolygonSet clipped;
    for (const BBox& b : boxes) {
      if (!bbox_overlaps(p->box, b)) continue;
      for (const RingRef& rr : refs) {
        if (!bbox_overlaps(rr.box, b)) continue;
        Ring c = clip_polygon_to_rect(*rr.ring, b);
        if (c.size() >= 3) clipped.push_back(std::move(c));
      }
    }
    if (!clipped.empty()) items.push_back({p->order, nullptr, std::move(clipped)});
  }
}

// Clear copper that may reach into box b: the region's clear pieces and the big clear
// pieces clipped to b.
std::vector<CopperItem> clear_items(const RegionContext& ctx, const ExtractionRegion& region,
                                    const BBox& b) {
  std::vector<CopperItem> clears;
  add_pieces(clears, region.clear_pieces);
  add_big(clears, ctx.big_clear, b);
  return clears;
}

// openings ∩ (copper composed in file order). Each dark item loses the clear items that
// come after it in the file, and only those: a pad flashed after the clear anti-pad of a
// pour stays whole.
ShapeSet exposed_copper(const PolygonSet& openings, const std::vector<CopperItem>& darks,
                        std::vector<CopperItem> clears) {
  if (openings.empty() || darks.empty()) return {};
  if (clears.empty()) {
    PolygonSet subject;
    for (const CopperItem& d : darks) append(subject, d.rings());
    return intersect_shapes(openings, subject);
  }
  std::stable_sort(clears.begin(), clears.end(),
                   [](const CopperItem& a, const CopperItem& b) { return a.order < b.order; });
  // Dark copper grouped by the number of clear items drawn before it.
  std::map<std::size_t, PolygonSet> levels;
  for (const CopperItem& d : darks) {
    const auto it =
        std::lower_bound(clears.begin(), clears.end(), d.order,
                         [](const CopperItem& c, std::uint32_t order) { return c.order < order; });
    append(levels[static_cast<std::size_t>(it - clears.begin())], d.rings());
  }
  std::vector<ShapeSet> parts;
  for (auto& [level, rings] : levels) {
    ShapeSet s = intersect_shapes(openings, rings);
    if (s.empty()) continue;
    if (level < clears.size()) {
      PolygonSet clear;
      for (std::size_t i = level; i < clears.size(); ++i) append(clear, clears[i].rings());
      s = subtract_shapes(flatten_all(s), clear);
      if (s.empty()) continue;
    }
    parts.push_back(std::move(s));
  }
  if (parts.empty()) return {};
  if (parts.size() == 1) return std::move(parts.front());
  PolygonSet all;
  for (const ShapeSet& s : parts) append(all, flatten_all(s));
  return simplify_shapes(all);
}

BBox outer_box(const Shape& s) { return s.empty() ? BBox{} : ring_bbox(s.front()); }

double shape_signed_area(const Shape& s) {
  double a = 0.0;
  for (const Ring& r : s) a += ring_signed_area(r);
  return a;
}

}  // namespace

std::optional<CopperPiece> clip_copper_object_by_mask(const GerberObject& obj, std::uint32_t order,
                                                      const OpeningContext& ctx) {
  const BBox& box = obj.bbox;
  if (!bbox_valid(box) || !bbox_overlaps(box, ctx.all_box)) return std::nullopt;
  const bool dark = obj.polarity == Polarity::Dark;
  const auto* draw = std::get_if<Draw>(&obj.kind);
  const bool is_region = std::holds_alternative<Region>(obj.kind);
  const bool dark_draw = draw && dark;
  const bool slot_like = draw && draw->path.size() == 2 && box.max_x - box.min_x <= 15.0 &&
                         box.max_y - box.min_y <= 15.0;
  const bool big = cells_covered(box, ctx.factor) > kMaxPieceCells;

  CopperPiece piece;
  piece.box = box;
  piece.order = order;
  piece.object = &obj;

  if (big && !dark_draw) {
    piece.polygons = &object_polygon_set(obj);
    piece.rings = ring_refs(*piece.polygons);
    if (piece.rings.empty()) return std::nullopt;
    piece.kind = dark ? CopperPieceKind::BigDark : CopperPieceKind::BigClear;
    return piece;
  }

  bool contained = false, touches = false, near = false;
  if (ctx.cells && ctx.boxes) {
    visit_box(*ctx.cells, box, [&](std::uint32_t n) {
      if (contained || near) return;  // the scan has ended
      const BBox& ob = (*ctx.boxes)[n];
      if (!bbox_overlaps(ob, box)) return;
      if (bbox_contains(ob, box)) {
        contained = true;
        return;
      }
      touches = true;
      const bool within_margin = bbox_contains(bbox_grown(ob, kSlotMargin), box);
      if (slot_like && within_margin) {
        near = true;
        return;
      }
      if (is_region && within_margin) piece.pad_like = true;
    });
  }
  // Large openings meet only flashes, slots and regions.
  if (!contained && !near && ctx.large && (!dark_draw || (slot_like && !big))) {
    for (const LargeOpening& lo : *ctx.large) {
      if (!bbox_overlaps(lo.box, box)) continue;
      piece.touches_large = true;
      if (!slot_like) break;
      if (bbox_contains(bbox_grown(lo.box, kSlotMargin), box)) {
        near = true;
        break;
      }
    }
  }

  if (dark_draw) {
    if (slot_like && !big && (contained || near)) {
      piece.polygons = &object_polygon_set(obj);
      if (point_count(*piece.polygons) <= kMaxPiecePoints) {
        piece.kind = CopperPieceKind::FlashOrSlot;
        piece.pad_like = true;
        if (contained) piece.touches_large = false;
        return piece;
      }
      piece.polygons = nullptr;
    }
    // Tracks and painted fills take part only where an opening gets no pad copper; their
    // strokes are computed then, not here.
    if (!contained && !touches) return std::nullopt;
    piece.kind = CopperPieceKind::DarkDraw;
    piece.touches_large = false;
    piece.pad_like = false;
    return piece;
  }

  if (!contained && !touches && !piece.touches_large) return std::nullopt;
  if (contained) {
    piece.pad_like = true;
    piece.touches_large = false;
  }
  piece.polygons = &object_polygon_set(obj);
  if (point_count(*piece.polygons) <= kMaxPiecePoints) {
    if (!dark)
      piece.kind = CopperPieceKind::Clear;
    else
      piece.kind = is_region ? CopperPieceKind::DarkRegion : CopperPieceKind::FlashOrSlot;
    return piece;
  }
  piece.rings = ring_refs(*piece.polygons);
  if (piece.rings.empty()) return std::nullopt;
  piece.kind = dark ? CopperPieceKind::BigDark : CopperPieceKind::BigClear;
  return piece;
}

ShapeSet extract_pads_in_region(const RegionContext& ctx, const ExtractionRegion& region) {
  ShapeSet results;

  // The region's openings as connected areas: a mask opening drawn as many overlapping
  // objects (strokes of a painted fill, say) is one opening.
  ShapeSet openings;
  if (!region.clusters.empty()) {
    PolygonSet rings;
    for (const OpeningCluster& c : region.clusters) append(rings, c.rings);
    openings = simplify_shapes(rings);
  }

  // 1. Pad copper (flashes, slots, regions lying within an opening) against every opening.
  if (!region.flash_pieces.empty() && !openings.empty()) {
    std::vector<CopperItem> darks;
    add_pieces(darks, region.flash_pieces);
    const BBox b = bbox_grown(region.cluster_box, kClipMargin);
    ShapeSet s = exposed_copper(flatten_shapes(openings), darks, clear_items(ctx, region, b));
    for (Shape& sh : s) results.push_back(std::move(sh));
  }

  // 2. Large openings, cut down to the box of the copper that touches them.
  if (!region.large_pieces.empty() && bbox_valid(region.large_box) && ctx.large) {
    const BBox b = bbox_grown(region.large_box, kClipMargin);
    PolygonSet collected;
    for (const LargeOpening& lo : *ctx.large) {
      if (!bbox_overlaps(lo.box, b)) continue;
      for (const RingRef& rr : lo.rings) {
        if (!bbox_overlaps(rr.box, b)) continue;
        Ring c = clip_polygon_to_rect(*rr.ring, b);
        if (c.size() >= 3) collected.push_back(std::move(c));
      }
    }
    if (!collected.empty()) {
      std::vector<CopperItem> darks;
      add_pieces(darks, region.large_pieces);
      ShapeSet s = exposed_copper(collected, darks, clear_items(ctx, region, b));
      for (Shape& sh : s) results.push_back(std::move(sh));
    }
  }

  // 3. Openings that pad copper leaves mostly uncovered (a thermal pad drawn as a region
  //    larger than its opening, a painted pad, a pad in a pour).
  std::vector<BBox> result_boxes;
  std::vector<double> result_areas;
  for (const Shape& s : results) {
    result_boxes.push_back(outer_box(s));
    result_areas.push_back(std::abs(shape_signed_area(s)));
  }
  PolygonSet remaining;
  std::vector<BBox> remaining_boxes;  // grown by the clip margin
  for (const Shape& o : openings) {
    const BBox ob = outer_box(o);
    const BBox within = bbox_grown(ob, 1e-6);
    double covered = 0.0;
    for (std::size_t i = 0; i < result_boxes.size(); ++i)
      if (bbox_contains(within, result_boxes[i])) covered += result_areas[i];
    if (covered >= kMinPadCoverage * std::abs(shape_signed_area(o))) continue;
    remaining.insert(remaining.end(), o.begin(), o.end());
    remaining_boxes.push_back(bbox_grown(ob, kClipMargin));
  }

  // 4. Those openings meet all copper under them: pad copper, regions, pours and draws,
  //    big objects clipped to each opening's box.
  if (!remaining.empty()) {
    std::vector<CopperItem> darks;
    for (const auto* list : {&region.flash_pieces, &region.region_pieces, &region.draw_pieces})
      add_near(darks, *list, remaining_boxes);
    add_near(darks, ctx.big_dark, remaining_boxes);
    std::vector<CopperItem> clears;
    add_near(clears, region.clear_pieces, remaining_boxes);
    add_near(clears, ctx.big_clear, remaining_boxes);
    ShapeSet s = exposed_copper(remaining, darks, std::move(clears));
    bool meets_earlier = false;
    for (const Shape& sh : s) {
      const BBox sb = outer_box(sh);
      meets_earlier =
          meets_earlier || std::any_of(result_boxes.begin(), result_boxes.end(),
                                       [&](const BBox& rb) { return bbox_overlaps(sb, rb); });
    }
    for (Shape& sh : s) results.push_back(std::move(sh));
    // Copper found again here joins what pad copper gave in the same place.
    if (meets_earlier) results = simplify_shapes(flatten_shapes(results));
  }
  return results;
}

Ring clip_polygon_to_rect(const Ring& ring, const BBox& rect) {
  if (ring.size() < 3) return {};
  Ring in = ring;
  Ring out;
  for (int pass = 0; pass < 4; ++pass) {
    out.clear();
    auto inside = [&](const Point& p) {
      switch (pass) {
        case 0:
          return p.x >= rect.min_x;
        case 1:
          return p.x <= rect.max_x;
        case 2:
          return p.y >= rect.min_y;
        default:
          return p.y <= rect.max_y;
      }
    };
    auto crossing = [&](const Point& p, const Point& q) {
      switch (pass) {
        case 0:
        case 1: {
          const double b = pass == 0 ? rect.min_x : rect.max_x;
          return Point{b, p.y + (q.y - p.y) * (b - p.x) / (q.x - p.x)};
        }
        default: {
          const double b = pass == 2 ? rect.min_y : rect.max_y;
          return Point{p.x + (q.x - p.x) * (b - p.y) / (q.y - p.y), b};
        }
      }
    };
    Point p = in.back();
    bool p_in = inside(p);
    for (const Point& q : in) {
      const bool q_in = inside(q);
      if (q_in) {
        if (!p_in) out.push_back(crossing(p, q));
        out.push_back(q);
      } else if (p_in) {
        out.push_back(crossing(p, q));
      }
      p = q;
      p_in = q_in;
    }
    if (out.size() <= 2) return {};
    std::swap(in, out);
  }
  return in;
}

}  // namespace kv
