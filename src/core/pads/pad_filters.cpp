/*
 * Measures pad outlines, tells vias, fiducial marks, test points and gold fingers apart from other
 * pads, and names a pad's shape. measure_pad_rect turns an outline into width, height and
 * rotation; pad_measures derives from a record the sides, ratio and roundness that the later tests
 * work with. The tests for one pad look up holes, mask openings, other pad centres or flashes in
 * cell indexes, so the matching build function has to run first. An index stores positions in a
 * vector, which must keep its order while the index is in use. Gold fingers are judged over the
 * whole pad list, since they count only as a row.
 */
#include "core/pads/pad_filters.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>

#include "core/geometry/kernel.h"
#include "core/pads/pad_geometry.h"

namespace kv {
namespace {

constexpr double kFourPi = 12.566370614359172;
constexpr double kOneMinusQuarterPi = 0.21460183660255172;
constexpr double kRadToDeg = 57.29577951308232;
// Holes and mask boxes are small; this only keeps absurd coordinates out of the index.
constexpr std::uint64_t kMaxHoleCells = 1u << 20;
constexpr double kMinFingerEdge = 2.0;  // mm

// Twice the signed area of triangle o, a, b: positive for a left turn at a, negative for a right
// turn, zero on a line. The points (0,0), (1,0), (0,1) give 1.
double cross(Point o, Point a, Point b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Monotone-chain convex hull, counter-clockwise from the first point of the sort.
std::vector<Point> convex_hull(const Ring& outline) {
  std::vector<Point> pts(outline.begin(), outline.end());
  std::sort(pts.begin(), pts.end(), [](Point a, Point b) {
    const auto ax = total_order_key(a.x), bx = total_order_key(b.x);
    if (ax != bx) return ax < bx;
    return total_order_key(a.y) < total_order_key(b.y);
  });
  std::vector<Point> uniq;
  uniq.reserve(pts.size());
  for (const Point& p : pts) {
    // Exact repeats lie side by side after the sort, so comparing with the last kept point removes
    // them, including a closing point equal to the first.
    if (!uniq.empty() && std::abs(p.x - uniq.back().x) < 1e-7 &&
        std::abs(p.y - uniq.back().y) < 1e-7)
      continue;
    uniq.push_back(p);
  }
  if (uniq.size() < 3) return {};
  std::vector<Point> lower, upper;
  for (const Point& p : uniq) {
    // Popping on zero as well as on right turns drops points in the middle of a straight side. The
    // hull is then strictly convex, which the calipers in measure_pad_rect depend on.
    while (lower.size() >= 2 && cross(lower[lower.size() - 2], lower.back(), p) <= 0)
      lower.pop_back();
    lower.push_back(p);
  }
  for (auto it = uniq.rbegin(); it != uniq.rend(); ++it) {
    while (upper.size() >= 2 && cross(upper[upper.size() - 2], upper.back(), *it) <= 0)
      upper.pop_back();
    upper.push_back(*it);
  }
  // The last point of each chain is the first of the other; without these pops both would stand
  // twice in the hull. Points all on one line leave two here and give an empty hull.
  lower.pop_back();
  upper.pop_back();
  lower.insert(lower.end(), upper.begin(), upper.end());
  if (lower.size() < 3) return {};
  return lower;
}

// True when no other centre lies closer than radius, measured centre to centre. k must be the
// pad's own position in the list the centres were built from, or the pad would find itself at
// distance 0 and not count as isolated.
bool isolated(const PadRecord& c, std::size_t k, double radius, const CentreCells& centres) {
  bool alone = true;
  visit_neighbourhood(centres.cells, c.center, [&](std::uint32_t j) {
    if (!alone || j == k) return;
    const Point q = centres.centres[j];
    if (std::hypot(q.x - c.center.x, q.y - c.center.y) < radius) alone = false;
  });
  return alone;
}

// Distance from the pad's centre to the board edge: the nearest segment of the open outline
// paths that a finger could point at, one at least 2 mm long and turned at least 60 degrees
// from the pad's long axis. Text and short strokes on the outline layer, and edges running
// along the pad, are no edge for a finger. Without any segment, the board box's sides.
double finger_edge_distance(const PadRecord& p, const PolygonSet& outline, const BBox& board_box) {
  const double r = p.rotation_deg * 0.017453292519943295;
  Point axis{std::cos(r), std::sin(r)};
  // The rotation gives the direction of the width, so a pad that is higher than wide has its long
  // axis a quarter turn further.
  if (p.width < p.height) axis = {-axis.y, axis.x};
  double best = std::numeric_limits<double>::infinity();
  bool any = false;
  for (const Ring& path : outline) {
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
      // Set before the length and angle tests: an outline whose segments all fail them gives
      // infinity, so no finger is found, rather than falling back to the board box.
      any = true;
      const double dx = path[i + 1].x - path[i].x, dy = path[i + 1].y - path[i].y;
      const double len = std::hypot(dx, dy);
      if (!(len >= kMinFingerEdge)) continue;
      // The dot product is len times the cosine of the angle, and cos 60° is 0.5, so a larger
      // value means the segment runs too nearly along the pad.
      if (std::abs(dx * axis.x + dy * axis.y) > 0.5 * len) continue;
      best = std::min(best, distance_to_segment(p.center, path[i], path[i + 1]));
    }
  }
  if (any) return best;
  if (!bbox_valid(board_box)) return std::numeric_limits<double>::infinity();
  const Point c = p.center;
  return std::min({std::abs(board_box.max_x - c.x), std::abs(c.x - board_box.min_x),
                   std::abs(c.y - board_box.min_y), std::abs(board_box.max_y - c.y)});
}

// The first end of a slot: its position is the midpoint of the two ends.
Point slot_start(const Hole& h) { return {2.0 * h.x - h.end.x, 2.0 * h.y - h.end.y}; }

}  // namespace

// Finds the smallest-area rectangle around the outline. Such a rectangle has a side along a hull
// edge, so trying each edge direction is enough. Width is the extent along the chosen edge, height
// the extent across it, and the rotation ends up above -90 and at most 90 degrees.
std::optional<PadRect> measure_pad_rect(const Ring& outline) {
  if (outline.size() < 3) return std::nullopt;
  std::vector<Point> hull;
  if (outline.size() == 3) {
    hull.assign(outline.begin(), outline.end());
  } else {
    hull = convex_hull(outline);
    if (hull.size() < 3) return std::nullopt;
  }
  const std::size_t m = hull.size();
  double best = std::numeric_limits<double>::infinity();
  double best_angle = 0.0, best_a = 0.0, best_b = 0.0;
  bool found = false;
  auto take = [&](double ux, double uy, double ea, double eb) {
    // A flat outline, such as three points on a line, has no extent across; the floor keeps the
    // product and both sides above zero.
    ea = std::max(ea, 1e-6);
    eb = std::max(eb, 1e-6);
    if (ea * eb < best) {  // an equal product keeps the earlier edge
      best = ea * eb;
      best_angle = std::atan2(uy, ux);
      best_a = ea;
      best_b = eb;
      found = true;
    }
  };
  auto along = [&](std::size_t i, double ux, double uy) { return ux * hull[i].x + uy * hull[i].y; };
  auto across = [&](std::size_t i, double ux, double uy) {
    return ux * hull[i].y - uy * hull[i].x;
  };
  // The unit direction of edge j; none for an edge shorter than 1e-7.
  auto direction = [&](std::size_t j) -> std::optional<Point> {
    const Point p = hull[j], q = hull[(j + 1) % m];
    const double dx = q.x - p.x, dy = q.y - p.y;
    const double len = std::hypot(dx, dy);
    if (!(len >= 1e-7)) return std::nullopt;
    return Point{dx / len, dy / len};
  };
  // Scanning for both minimum and maximum works for either winding. That matters for three points,
  // which skip the hull and may run clockwise.
  if (m < 16 || outline.size() == 3) {
    // Few points (or three taken as they are): every point against every edge.
    for (std::size_t j = 0; j < m; ++j) {
      const auto u = direction(j);
      if (!u) continue;
      const double ux = u->x, uy = u->y;
      double a0 = std::numeric_limits<double>::infinity(), a1 = -a0, b0 = a0, b1 = -a0;
      for (std::size_t i = 0; i < m; ++i) {
        a0 = std::min(a0, along(i, ux, uy));
        a1 = std::max(a1, along(i, ux, uy));
        b0 = std::min(b0, across(i, ux, uy));
        b1 = std::max(b1, across(i, ux, uy));
      }
      take(ux, uy, a1 - a0, b1 - b0);
    }
  } else {
    // Rotating calipers over the counter-clockwise convex hull: the points farthest along,
    // against and across each edge move forward monotonically as the edge turns. The
    // hull lies to the left of every edge, so the nearest point across is the edge itself.
    std::size_t ia = 0, ib = 0, ic = 0;  // max along, max across, min along
    bool started = false;
    std::size_t first = 0;
    for (std::size_t j = 0; j < m; ++j) {
      const auto u = direction(j);
      if (!u) continue;
      const double ux = u->x, uy = u->y;
      if (!started) {
        // The search for the farthest point along the edge starts at the edge's end. An index
        // started on the falling side of its values would stop at once, so on the first edge ib
        // starts from ia and ic from ib, following the order of the extremes around the hull.
        ia = (j + 1) % m;
        first = j;
        started = true;
      }
      // Values around a strictly convex hull rise to one maximum and fall again.
      auto advance = [&](std::size_t& i, auto value) {
        // The step limit ends the walk after one round even if no value falls; equal values are
        // stepped over, so a tie does not hold the index back.
        for (std::size_t steps = 0; steps < m; ++steps) {
          const std::size_t next = (i + 1) % m;
          if (value(next) < value(i)) break;
          i = next;
        }
      };
      advance(ia, [&](std::size_t i) { return along(i, ux, uy); });
      if (j == first) ib = ia;
      advance(ib, [&](std::size_t i) { return across(i, ux, uy); });
      if (j == first) ic = ib;
      advance(ic, [&](std::size_t i) { return -along(i, ux, uy); });
      const double b0 = std::min(across(j, ux, uy), across((j + 1) % m, ux, uy));
      take(ux, uy, along(ia, ux, uy) - along(ic, ux, uy), across(ib, ux, uy) - b0);
    }
  }
  if (!found) return std::nullopt;
  // A rectangle looks the same after half a turn, so directions are folded: -170 becomes 10, and
  // 120 becomes -60.
  double d = std::fmod(best_angle * kRadToDeg, 180.0);
  if (d < 0) d += 180.0;
  if (d > 90.0) d -= 180.0;
  if (std::abs(d) <= 0.5) return PadRect{best_a, best_b, 0.0};
  // Near a right angle the sides are swapped instead of keeping the turn: an edge at 90 degrees
  // with 2 along and 1 across gives width 1, height 2, rotation 0.
  if (std::abs(std::abs(d) - 90.0) <= 0.5) return PadRect{best_b, best_a, 0.0};
  return PadRect{best_a, best_b, d};
}

PadMeasures pad_measures(const PadRecord& c) {
  PadMeasures m;
  m.long_side = std::max(c.width, c.height);
  m.short_side = std::min(c.width, c.height);
  if (!(m.short_side > 1e-4)) m.short_side = 1e-4;
  m.ratio = m.short_side / std::max(m.long_side, 1e-4);
  // The last term is 1 for a circle and about 0.785 for a square, so 0.82 lets circles drawn with
  // short edges pass and keeps squares out.
  const bool round = c.perimeter > 1e-6 && m.ratio >= 0.85 &&
                     kFourPi * c.area / (c.perimeter * c.perimeter) >= 0.82;
  m.round = round && c.holes.empty();
  return m;
}

CellIndex build_drill_cells(const std::vector<Hole>& holes) {
  CellIndex index(0.5);
  for (std::size_t i = 0; i < holes.size(); ++i) {
    const Hole& h = holes[i];
    BBox b;
    if (h.kind == HoleKind::Slot) {
      bbox_add(b, slot_start(h));
      bbox_add(b, h.end);
    } else {
      bbox_add(b, Point{h.x, h.y});
    }
    // The box covers the whole drilled area, a slot's from end to end. Entries are positions in
    // holes, so is_via_pad must get the same vector.
    const double r = h.diameter / 2.0;
    b.min_x -= r;
    b.min_y -= r;
    b.max_x += r;
    b.max_y += r;
    index.insert_box(static_cast<std::uint32_t>(i), b, kMaxHoleCells);
  }
  index.finish();
  return index;
}

MarkOpenings build_mark_openings(const GerberLayer& mask) {
  MarkOpenings m;
  for (const GerberObject& o : mask.objects) {
    if (o.polarity != Polarity::Dark || !bbox_valid(o.bbox)) continue;
    // is_fiducial_mark accepts pads up to 1.7 mm and openings up to 4.5 times the pad, at most
    // 7.65 mm, so larger openings can be left out of the index.
    if (o.bbox.max_x - o.bbox.min_x > 12.0 || o.bbox.max_y - o.bbox.min_y > 12.0) continue;
    m.cells.insert_box(static_cast<std::uint32_t>(m.boxes.size()), o.bbox, kMaxHoleCells);
    m.boxes.push_back(o.bbox);
  }
  m.cells.finish();
  return m;
}

CentreCells build_centre_cells(const std::vector<PadRecord>& candidates) {
  CentreCells c;
  c.centres.reserve(candidates.size());
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    c.cells.insert_point(static_cast<std::uint32_t>(i), candidates[i].center);
    c.centres.push_back(candidates[i].center);
  }
  c.cells.finish();
  return c;
}

// True when some hole fits the pad in place and size. The index only yields candidates from nearby
// cells; the exact tests follow in the callback, which cannot stop the scan and so returns early
// once a via is found.
bool is_via_pad(const PadRecord& c, double short_side, const std::vector<Hole>& holes,
                const CellIndex& drill_cells) {
  if (c.outline.empty()) return false;
  BBox box = ring_bbox(c.outline);
  box.min_x -= 0.5;
  box.min_y -= 0.5;
  box.max_x += 0.5;
  box.max_y += 0.5;
  bool via = false;
  visit_box(drill_cells, box, [&](std::uint32_t i) {
    if (via) return;
    const Hole& h = holes[i];
    const double d = h.diameter;
    // A large pad with small holes is no via: a 3 x 3 mm pad has area 9, and 3 is at least 3 x
    // 0.3, so a 0.3 mm hole is passed over.
    if (c.area >= 1.8 && short_side >= 3.0 * d) return;
    // A slot pierces the pad where it comes nearest to the pad's centre.
    const Point hp = h.kind == HoleKind::Slot ? nearest_on_segment(c.center, slot_start(h), h.end)
                                              : Point{h.x, h.y};
    const double dist = std::hypot(c.center.x - hp.x, c.center.y - hp.y);
    const bool inside = point_in_ring(hp, c.outline);
    // A hole outside the outline still counts when close to the centre: with a 0.4 mm hole and a
    // short side of 1 mm, up to 0.1 + 0.35 = 0.45 mm away.
    if (!inside && dist > 0.25 * d + 0.35 * short_side) return;
    // The hole must be a fair share of the pad, as 0.3 mm in a 0.6 mm pad (limit 0.132), or be at
    // least 0.45 mm wide and almost centred.
    if (d >= 0.22 * short_side || (d >= 0.45 && dist <= std::max(0.35 * d, 0.18))) via = true;
  });
  return via;
}

// Looks for an opening around the pad's centre that is much larger than the pad, then requires
// isolation. Roundness is not tested here or in is_test_point; pad_measures reports it separately.
bool is_fiducial_mark(const PadRecord& c, std::size_t k, double long_side,
                      const MarkOpenings& marks, const CentreCells& centres) {
  if (long_side < 0.7 || long_side > 1.7) return false;
  const double d = (c.width + c.height) / 2.0;
  std::optional<bool> decided;
  visit_neighbourhood(marks.cells, c.center, [&](std::uint32_t i) {
    if (decided) return;
    const BBox& b = marks.boxes[i];
    if (c.center.x < b.min_x || c.center.x > b.max_x || c.center.y < b.min_y ||
        c.center.y > b.max_y)
      return;
    const double w = b.max_x - b.min_x, h = b.max_y - b.min_y;
    // Both sides of the opening are compared with the pad's mean size: a 1 mm pad needs 1.65 to
    // 4.5 mm each way. An ordinary opening just wider than its pad fails.
    if (w < 1.65 * d || w > 4.5 * d || h < 1.65 * d || h > 4.5 * d) return;
    // Isolation does not depend on which opening matched, so the first fitting one settles the
    // answer.
    decided = isolated(c, k, 1.8, centres);
  });
  return decided.value_or(false);
}

bool is_test_point(const PadRecord& c, std::size_t k, double long_side,
                   const CentreCells& centres) {
  if (long_side < 0.55 || long_side > 1.35) return false;
  return isolated(c, k, 2.0, centres);
}

void classify_pad_shape(PadRecord& c, bool round, double ratio, double short_side) {
  const double ab = std::max(c.width * c.height, 1e-6);
  const double fill = c.area / ab;
  const bool holes = !c.holes.empty();
  // The area an obround lacks against its box: four corners of a square of the short side, less
  // the circle in it. A 2 x 1 mm obround has area 1.785 and lacks 0.215, equal to k.
  const double k = short_side * short_side * kOneMinusQuarterPi;
  // Tested before the fill ratios, which would claim obrounds too: a 10 x 1 mm one fills 0.98 of
  // its box and would pass as a rectangle. Pads that match no case keep the shape they came with.
  if (!round && !holes && ratio <= 0.9 && k > 1e-6 && c.outline.size() >= 10 &&
      std::abs(std::max(ab - c.area, 0.0) / k - 1.0) <= 0.15) {
    c.shape = PadShape::Obround;
    return;
  }
  if (round && !holes) {
    c.shape = PadShape::Circle;
    return;
  }
  if (!holes) {
    if (fill >= 0.93) {
      c.shape = PadShape::Rectangle;
      return;
    }
    if (ratio <= 0.85 && fill >= 0.8) {
      c.shape = PadShape::RoundedRectangle;
      return;
    }
  }
}

PadFunction pad_function_of(std::string_view f) {
  // Only the text before the first comma counts, so "SMDPad,CuDef" is read as SMDPad; without a
  // comma the whole value is used.
  const std::string_view name = f.substr(0, f.find(','));
  if (name == "ViaPad") return PadFunction::Via;
  if (name == "FiducialPad") return PadFunction::Fiducial;
  if (name == "TestPad") return PadFunction::TestPoint;
  if (name == "ConnectorPad") return PadFunction::EdgeConnector;
  if (name == "SMDPad" || name == "BGAPad" || name == "HeatsinkPad") return PadFunction::SolderPad;
  return PadFunction::Unknown;
}

// Collects the dark flashes whose aperture states a recognised function. Points and functions grow
// together, and an index entry is the position in both.
CopperFunctions build_copper_functions(const GerberLayer& copper) {
  CopperFunctions out;
  for (const GerberObject& o : copper.objects) {
    const auto* f = std::get_if<Flash>(&o.kind);
    if (!f || o.polarity != Polarity::Dark || !f->aperture) continue;
    const auto it = f->aperture->attributes.find(".AperFunction");
    if (it == f->aperture->attributes.end()) continue;
    const PadFunction fn = pad_function_of(it->second);
    if (fn == PadFunction::Unknown) continue;
    out.cells.insert_point(static_cast<std::uint32_t>(out.points.size()), {f->x, f->y});
    out.points.push_back({f->x, f->y});
    out.functions.push_back(fn);
  }
  out.cells.finish();
  return out;
}

// Combines the functions of the flashes centred inside the pad's outline. Flashes that disagree
// give Unknown, except that one solder pad among them decides the result, so a heatsink pad with
// via pads in it stays a solder pad.
PadFunction candidate_function(const PadRecord& c, const CopperFunctions& functions) {
  if (functions.points.empty() || c.outline.empty()) return PadFunction::Unknown;
  std::optional<PadFunction> common;
  bool mixed = false, solder = false;
  visit_box(functions.cells, ring_bbox(c.outline), [&](std::uint32_t i) {
    if (!point_in_ring(functions.points[i], c.outline)) return;
    const PadFunction fn = functions.functions[i];
    solder = solder || fn == PadFunction::SolderPad;
    if (common && *common != fn) mixed = true;
    common = fn;
  });
  if (solder) return PadFunction::SolderPad;
  if (!common || mixed) return PadFunction::Unknown;
  return *common;
}

// Returns ascending positions in pads, not ids. Pads are first screened one by one for size,
// slenderness, fill and closeness to the edge, then linked into rows of similar neighbours.
std::vector<std::size_t> find_gold_fingers(const std::vector<PadRecord>& pads,
                                           const PolygonSet& outline, const BBox& board_box) {
  struct Finger {
    std::size_t pos;
    double shrt, lng;
  };
  std::vector<Finger> f;
  for (std::size_t i = 0; i < pads.size(); ++i) {
    const PadRecord& p = pads[i];
    const double lng = std::max(p.width, p.height);
    const double shrt = std::min(p.width, p.height);
    if (lng < 2.0 || !p.holes.empty() || shrt < 0.35 || shrt > 2.2) continue;
    if (lng / std::max(shrt, 1e-4) < 2.2) continue;
    if (p.area / std::max(p.width * p.height, 1e-6) < 0.8) continue;
    const double e = finger_edge_distance(p, outline, board_box);
    // Subtracting half the length gives the gap from the finger's near end: a 4 mm finger centred
    // 3 mm from the edge has a gap of 1 mm. An infinite distance fails here.
    if (!(std::max(e - lng / 2.0, 0.0) <= 2.2)) continue;
    f.push_back({i, shrt, lng});
  }
  std::vector<std::size_t> removed;
  if (f.size() < 5) return removed;
  std::vector<bool> visited(f.size(), false);
  for (std::size_t s = 0; s < f.size(); ++s) {
    if (visited[s]) continue;
    visited[s] = true;
    std::deque<std::size_t> queue{s};
    std::vector<std::size_t> group;
    while (!queue.empty()) {
      const std::size_t a = queue.front();
      queue.pop_front();
      group.push_back(a);
      const PadRecord& pa = pads[f[a].pos];
      // The row grows from neighbour to neighbour, so it may be far longer than 2.6 mm. Size
      // limits are relative to the finger being expanded, not to the first of the row.
      for (std::size_t b = 0; b < f.size(); ++b) {
        if (visited[b]) continue;
        const PadRecord& pb = pads[f[b].pos];
        if (std::hypot(pa.center.x - pb.center.x, pa.center.y - pb.center.y) > 2.6) continue;
        if (std::abs(f[a].shrt - f[b].shrt) > 0.2 * f[a].shrt + 0.08) continue;
        if (std::abs(f[a].lng - f[b].lng) > 0.2 * f[a].lng + 0.15) continue;
        const double delta = std::abs(pa.rotation_deg - pb.rotation_deg);
        // Rotations of 89 and -89 degrees differ by 178 yet are almost parallel, so a difference
        // near 180 is accepted too.
        if (!(delta <= 6.0 || std::abs(180.0 - delta) <= 6.0)) continue;
        // Marking on entry to the queue keeps a finger from being queued twice, so no position is
        // repeated in the result.
        visited[b] = true;
        queue.push_back(b);
      }
    }
    if (group.size() > 4)
      for (std::size_t g : group) removed.push_back(f[g].pos);
  }
  std::sort(removed.begin(), removed.end());
  return removed;
}

}  // namespace kv
