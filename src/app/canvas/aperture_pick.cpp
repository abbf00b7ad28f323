// Picking openings and pads: a box reject first, then coverage by the outline, then the
// distance to the shape's box within the tolerance; and the pick index of an opening list.
#include <algorithm>
#include <bit>
#include <cmath>

#include "app/canvas/aperture_index.h"
#include "app/canvas/hit_test.h"
#include "dfm/shape_distance.h"

namespace kv {

namespace {

constexpr double kDegToRad = 3.14159265358979323846 / 180.0;

// Cheap reject before the exact tests. The factor 0.65 exceeds half the diagonal, so a box turned
// to any angle still fits: 3 by 4 mm has diagonal 5 and reach 3.35 plus tol, while its corners lie
// 2.5 from the centre.
bool outside_reach(double dx, double dy, double sx, double sy, double tol) {
  const double reach = std::hypot(sx, sy) * 0.65 + tol + 0.1;
  // Written so that NaN never passes: a NaN distance or reach rejects.
  return !(std::fabs(dx) <= reach) || !(std::fabs(dy) <= reach);
}

// lx and ly are absolute offsets from the centre. Inside the box both terms clamp to 0; for a 2 by
// 2 box, offsets 4 and 5 leave 3 and 4, so the distance is 5.
double box_distance(double lx, double ly, double sx, double sy) {
  return std::hypot(std::max(lx - sx / 2.0, 0.0), std::max(ly - sy / 2.0, 0.0));
}

}  // namespace

bool ring_contains(const Ring& ring, double x, double y) {
  const std::size_t n = ring.size();
  if (n < 3) return false;
  bool inside = false;
  // j trails i and starts at the last point, so the closing edge is tested even when the ring does
  // not repeat its first point.
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    const Point& pi = ring[i];
    const Point& pj = ring[j];
    // The half-open test on y counts a vertex shared by two edges once and skips horizontal edges,
    // so the division never sees equal y values.
    if ((y < pi.y) != (y < pj.y) && x < pi.x + (y - pi.y) * (pj.x - pi.x) / (pj.y - pi.y))
      inside = !inside;
  }
  return inside;
}

bool point_in_polygon_set(double x, double y, const PolygonSet& rings) {
  if (!std::isfinite(x) || !std::isfinite(y)) return false;
  return point_covered(rings, Point{x, y});
}

AperturePickBox aperture_pick_box(const StencilAperture& a) {
  // The pad's box is the fallback; it stays in b when the outline has no rings or yields no valid
  // box.
  AperturePickBox b{a.pad.center.x, a.pad.center.y, a.pad.width, a.pad.height};
  if (!a.outline.empty()) {
    // The box of every point; a NaN coordinate never replaces a bound (the comparison fails).
    BBox box;
    for (const Ring& ring : a.outline) {
      for (const Point& p : ring) {
        box.min_x = p.x < box.min_x ? p.x : box.min_x;
        box.max_x = p.x > box.max_x ? p.x : box.max_x;
        box.min_y = p.y < box.min_y ? p.y : box.min_y;
        box.max_y = p.y > box.max_y ? p.y : box.max_y;
      }
    }
    if (bbox_valid(box))
      b = {(box.min_x + box.max_x) / 2.0, (box.min_y + box.max_y) / 2.0, box.max_x - box.min_x,
           box.max_y - box.min_y};
  }
  return b;
}

namespace {

// The two best candidates of an opening pick, fed in list order.
struct AperturePick {
  // Covering and near candidates are kept apart, so a covering opening wins however close another
  // one is.
  std::optional<std::uint32_t> contain_id, near_id;
  double contain_key = 0.0, near_distance = 0.0;

  void consider(const StencilAperture& a, const AperturePickBox& b, double x, double y,
                double tol) {
    const double dx = x - b.cx, dy = y - b.cy;
    if (outside_reach(dx, dy, b.sx, b.sy, tol)) return;
    // Without rings the pad's outer ring decides alone, by the even-odd rule; the pad's holes are
    // not looked at.
    const bool covered = !a.outline.empty() ? point_covered(a.outline, Point{x, y})
                                            : ring_contains(a.pad.outline, x, y);
    if (covered) {
      // std::max returns a NaN first argument, and a NaN key would never be replaced by a later,
      // smaller opening, so the opening's own area stands in.
      const double pad_area = std::isnan(a.pad.area) ? a.area : a.pad.area;
      const double key = std::max(std::max(pad_area, a.area), 1e-6);
      // The strict comparison lets the earlier of two equal openings win, which is why candidates
      // must be fed in list order.
      if (!contain_id || key < contain_key) {
        contain_id = a.pad.id;
        contain_key = key;
      }
      return;
    }
    const double d = box_distance(std::fabs(dx), std::fabs(dy), b.sx, b.sy);
    if (d <= tol && (!near_id || d < near_distance)) {
      near_id = a.pad.id;
      near_distance = d;
    }
  }
  std::optional<std::uint32_t> result() const { return contain_id ? contain_id : near_id; }
};

// Half the side of the square about an opening's centre within which a pick without tolerance
// can hit it.
double pick_reach(const AperturePickBox& b) { return std::hypot(b.sx, b.sy) * 0.65 + 0.1; }

constexpr std::uint64_t kMaxIndexCells = 256;

// The pointers are only compared as addresses, never followed, so a stamp may outlive the storage
// it was taken from.
ApertureIndex::Stamp stamp_of(const StencilAperture& a) {
  ApertureIndex::Stamp s;
  s.id = a.pad.id;
  s.rings = a.outline.data();
  s.ring_count = a.outline.size();
  // An opening without rings is picked by its pad's outline, so that ring is stamped in its place.
  const Ring& first = a.outline.empty() ? a.pad.outline : a.outline.front();
  const Ring& last = a.outline.empty() ? a.pad.outline : a.outline.back();
  s.first_ring = first.data();
  s.first_ring_size = first.size();
  const Point p0 = first.empty() ? Point{} : first.front();
  const Point p1 = last.empty() ? Point{} : last.back();
  s.point_bits = {
      std::bit_cast<std::uint64_t>(p0.x),           std::bit_cast<std::uint64_t>(p0.y),
      std::bit_cast<std::uint64_t>(p1.x),           std::bit_cast<std::uint64_t>(p1.y),
      std::bit_cast<std::uint64_t>(a.pad.center.x), std::bit_cast<std::uint64_t>(a.pad.center.y)};
  return s;
}

}  // namespace

std::optional<std::uint32_t> pick_aperture_at(std::span<const StencilAperture> apertures, double x,
                                              double y, double tol) {
  if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
  AperturePick pick;
  // This scan works out every box anew; it is the reference the indexed pick must agree with.
  for (const StencilAperture& a : apertures) pick.consider(a, aperture_pick_box(a), x, y, tol);
  return pick.result();
}

ApertureIndex build_aperture_index(std::span<const StencilAperture> apertures) {
  ApertureIndex index;
  index.boxes.reserve(apertures.size());
  index.stamps.reserve(apertures.size());
  // Every opening gets a box and a stamp, even one kept out of the grid, so position k means the
  // same opening in boxes, stamps, grid and list.
  for (std::size_t k = 0; k < apertures.size(); ++k) {
    const AperturePickBox b = aperture_pick_box(apertures[k]);
    index.boxes.push_back(b);
    index.stamps.push_back(stamp_of(apertures[k]));
    const double r = pick_reach(b);
    const BBox square{b.cx - r, b.cy - r, b.cx + r, b.cy + r};
    const bool finite = std::isfinite(square.min_x) && std::isfinite(square.min_y) &&
                        std::isfinite(square.max_x) && std::isfinite(square.max_y);
    // The finite test comes first so that NaN or infinite bounds never reach the grid. A refused
    // insertion lands in the always list, so no opening is lost to the pick.
    if (!finite || !index.grid.insert_box(static_cast<std::uint32_t>(k), square, kMaxIndexCells))
      index.always.push_back(static_cast<std::uint32_t>(k));
  }
  index.grid.finish();
  return index;
}

bool aperture_index_matches(const ApertureIndex& index,
                            std::span<const StencilAperture> apertures) {
  // Comparing lengths first keeps the subscripts below within both lists.
  if (index.stamps.size() != apertures.size()) return false;
  for (std::size_t k = 0; k < apertures.size(); ++k) {
    if (!(index.stamps[k] == stamp_of(apertures[k]))) return false;
  }
  return true;
}

std::optional<std::uint32_t> pick_aperture_at(const ApertureIndex& index,
                                              std::span<const StencilAperture> apertures, double x,
                                              double y, double tol) {
  if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
  // A non-finite tolerance gives no usable query box, and a list of another length would make the
  // stored positions wrong; both cases scan the whole list instead.
  if (!std::isfinite(tol) || index.boxes.size() != apertures.size())
    return pick_aperture_at(apertures, x, y, tol);
  std::vector<std::uint32_t> near = index.always;
  // A negative tolerance would turn the query box inside out. Only the box uses the clamped value;
  // consider still gets the caller's tol.
  const double t = std::max(tol, 0.0);
  // The query box meets an opening's square wherever outside_reach can pass. With reach 3.35 and
  // tol 0.5, a pointer 3.8 from the centre queries from 3.3 on and still finds it.
  index.grid.visit(index.grid.range_of(BBox{x - t, y - t, x + t, y + t}),
                   [&](std::uint32_t k) { near.push_back(k); });
  // Sorting restores list order, so ties fall as in the full scan; the duplicates removed next
  // come from openings filed under several cells.
  std::sort(near.begin(), near.end());
  near.erase(std::unique(near.begin(), near.end()), near.end());
  AperturePick pick;
  for (std::uint32_t k : near) pick.consider(apertures[k], index.boxes[k], x, y, tol);
  return pick.result();
}

std::vector<std::uint32_t> apertures_in_rect(const ApertureIndex& index,
                                             std::span<const StencilAperture> apertures, double x0,
                                             double x1, double y0, double y1) {
  std::vector<std::uint32_t> out;
  if (index.boxes.size() != apertures.size()) return out;
  // The centre decides, so an opening that only reaches into the rectangle is left out. Bounds
  // must come in ascending order, since swapped ones match nothing, and a NaN centre never
  // matches.
  for (std::size_t k = 0; k < apertures.size(); ++k) {
    const AperturePickBox& b = index.boxes[k];
    if (b.cx >= x0 && b.cx <= x1 && b.cy >= y0 && b.cy <= y1) out.push_back(apertures[k].pad.id);
  }
  return out;
}

std::optional<std::size_t> pick_shape(std::span<const PadRecord> pads, double x, double y,
                                      double tol) {
  std::optional<std::size_t> contain, near;
  double contain_key = 0.0, near_distance = 0.0;
  if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
  for (std::size_t k = 0; k < pads.size(); ++k) {
    const PadRecord& pad = pads[k];
    const double h = std::isnan(pad.height) ? pad.width : pad.height;
    // A 60 by 60 mm pad has a box of 3600 mm², so it is skipped when its area is under 540 mm².
    // Otherwise such a pad could catch clicks across its empty middle.
    if (std::max(pad.width, h) > 50.0 && 0.15 * std::max(pad.width * pad.height, 1e-6) > pad.area)
      continue;
    const double dx = x - pad.center.x, dy = y - pad.center.y;
    if (outside_reach(dx, dy, pad.width, pad.height, tol)) continue;
    if (ring_contains(pad.outline, x, y)) {
      bool in_hole = false;
      for (const Ring& hole : pad.holes) in_hole = in_hole || ring_contains(hole, x, y);
      // Leaving here also keeps the pad out of the nearness test, where a point in its hole would
      // score distance 0.
      if (in_hole) continue;
      const double key = std::max(pad.area, 1e-6);
      if (!contain || key < contain_key) {
        contain = k;
        contain_key = key;
      }
      continue;
    }
    // A pad with holes is picked by cover alone, never by nearness.
    if (!pad.holes.empty()) continue;
    double lx = std::fabs(dx), ly = std::fabs(dy);
    if (std::fabs(pad.rotation_deg) >= 1e-4) {
      // Turning the offset back by the pad's rotation lets width and height apply directly. For a
      // pad at 90 degrees, offset (0, 3) becomes lx 3 and ly 0, that is, along its width.
      const double t = -pad.rotation_deg * kDegToRad;
      lx = std::fabs(dx * std::cos(t) - dy * std::sin(t));
      ly = std::fabs(dx * std::sin(t) + dy * std::cos(t));
    }
    const double d = box_distance(lx, ly, pad.width, pad.height);
    if (d <= tol && (!near || d < near_distance)) {
      near = k;
      near_distance = d;
    }
  }
  return contain ? contain : near;
}

}  // namespace kv
