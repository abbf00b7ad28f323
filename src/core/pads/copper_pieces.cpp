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
      static_cast<std::int64_t>(saturating_floor(b.max_x * f)) - saturating_floor(b.min_x * f) + 1;
  const std::int64_t ny =
      static_cast<std::int64_t>(saturating_floor(b.max_y * f)) - saturating_floor(b.min_y * f) + 1;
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

void append(PolygonSet& to, const PolygonSet& from) { to.insert(to.end(), from.begin(), from.end()); }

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
    const auto it = std::lower_bound(
        clears.begin(), clears.end(), d.order,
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

}  // namespace

std::optional<CopperPiece> clip_copper_object_by_mask(const GerberObject& obj, std::uint32_t order,
                                                      const OpeningContext& ctx) {
  const BBox& box = obj.bbox;
  if (!bbox_valid(box) || !bbox_overlaps(box, ctx.all_box)) return std::nullopt;
  const bool dark = obj.polarity == Polarity::Dark;
  const auto* draw = std::get_if<Draw>(&obj.kind);
  const bool is_region = std::holds_alternative<Region>(obj.kind);
  const bool slot_like = draw && draw->path.size() == 2 && box.max_x - box.min_x <= 15.0 &&
                         box.max_y - box.min_y <= 15.0;
  if (draw && dark && !slot_like) return std::nullopt;

  CopperPiece piece;
  piece.box = box;
  piece.order = order;

  if (cells_covered(box, ctx.factor) > kMaxPieceCells) {
    if (draw && dark) return std::nullopt;
    piece.polygons = &object_polygon_set(obj);
    piece.rings = ring_refs(*piece.polygons);
    if (piece.rings.empty()) return std::nullopt;
    piece.kind = dark ? CopperPieceKind::BigDark : CopperPieceKind::BigClear;
    return piece;
  }

  bool contained = false, touches = false, near = false;
  if (ctx.cells && ctx.boxes) {
    ctx.cells->visit_box(box, [&](std::uint32_t n) {
      const BBox& ob = (*ctx.boxes)[n];
      if (!bbox_overlaps(ob, box)) return true;
      if (bbox_contains(ob, box)) {
        contained = true;
        return false;
      }
      touches = true;
      const bool within_margin = bbox_contains(bbox_grown(ob, kSlotMargin), box);
      if (slot_like && within_margin) {
        near = true;
        return false;
      }
      if (is_region && within_margin) piece.pad_like = true;
      return true;
    });
  }
  if (!contained && !near && ctx.large) {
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
  if (slot_like && dark) {
    if (!contained && !near) return std::nullopt;
  } else if (!contained && !touches && !piece.touches_large) {
    return std::nullopt;
  }
  if (contained || near) piece.pad_like = true;
  if (contained) piece.touches_large = false;

  piece.polygons = &object_polygon_set(obj);
  if (point_count(*piece.polygons) <= kMaxPiecePoints) {
    if (!dark)
      piece.kind = CopperPieceKind::Clear;
    else
      piece.kind = is_region ? CopperPieceKind::DarkRegion : CopperPieceKind::FlashOrSlot;
    return piece;
  }
  if (draw && dark) return std::nullopt;
  piece.rings = ring_refs(*piece.polygons);
  if (piece.rings.empty()) return std::nullopt;
  piece.kind = dark ? CopperPieceKind::BigDark : CopperPieceKind::BigClear;
  return piece;
}

ShapeSet extract_pads_in_region(const RegionContext& ctx, const ExtractionRegion& region) {
  ShapeSet results;

  // 1. Pad copper (flashes, slots, regions lying within an opening) against every cluster.
  if (!region.flash_pieces.empty() && !region.clusters.empty()) {
    PolygonSet openings;
    for (const OpeningCluster& c : region.clusters) append(openings, c.rings);
    std::vector<CopperItem> darks;
    add_pieces(darks, region.flash_pieces);
    const BBox b = bbox_grown(region.cluster_box, kClipMargin);
    ShapeSet s = exposed_copper(openings, darks, clear_items(ctx, region, b));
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

  // 3. Openings that received pad copper are done; the others meet the pours.
  std::vector<BBox> result_boxes;
  result_boxes.reserve(results.size());
  for (const Shape& s : results) result_boxes.push_back(outer_box(s));
  PolygonSet remaining;
  BBox remaining_box;
  for (const OpeningCluster& c : region.clusters) {
    for (const OpeningMember& m : c.members) {
      const bool used = std::any_of(result_boxes.begin(), result_boxes.end(),
                                    [&](const BBox& rb) { return bbox_overlaps(m.box, rb); });
      if (used) continue;
      remaining.insert(remaining.end(), c.rings.begin() + m.ring_begin,
                       c.rings.begin() + m.ring_end);
      bbox_add(remaining_box, m.box);
    }
  }

  // 4. Pours: dark regions and big dark copper, clipped near the remaining openings.
  bool merged_with_pours = false;
  if (!remaining.empty() && bbox_valid(remaining_box)) {
    const BBox b = bbox_grown(remaining_box, kClipMargin);
    std::vector<CopperItem> darks;
    add_pieces(darks, region.region_pieces);
    add_big(darks, ctx.big_dark, b);
    ShapeSet s = exposed_copper(remaining, darks, clear_items(ctx, region, b));
    for (const Shape& sh : s) {
      const BBox sb = outer_box(sh);
      merged_with_pours =
          merged_with_pours || std::any_of(result_boxes.begin(), result_boxes.end(),
                                           [&](const BBox& rb) { return bbox_overlaps(sb, rb); });
    }
    for (Shape& sh : s) results.push_back(std::move(sh));
  }
  // Pour copper that meets a pad found above becomes one shape with it.
  if (merged_with_pours) results = simplify_shapes(flatten_shapes(results));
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
