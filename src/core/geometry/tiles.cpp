#include "core/geometry/tiles.h"

#include <algorithm>
#include <optional>

#include <tbb/parallel_invoke.h>

namespace kv::clip {

namespace {

// Neighbouring tiles overlap by this much (1 um): far more than the grid rounding by which
// two tiles may disagree along a shared border, far less than any feature on a board.
constexpr cl::cInt kMargin = 1000;
// Entries are handed to a tile, and large ones cut, with twice that margin. Beyond a cut the
// entries no longer describe the true geometry (a cut outline leaves the holes that were
// passed whole uncovered); keeping every cut outside the area a tile keeps for itself
// means that area never borders on such leftovers.
constexpr cl::cInt kCutMargin = 2 * kMargin;
// A tile is computed directly when it holds few entries, or a moderate number of small ones.
constexpr std::size_t kLeafEntries = 16;
constexpr std::size_t kLeafMaxEntries = 64;
constexpr std::size_t kLeafPoints = 4096;
// Entries larger than this are cut to the two halves of a split instead of being passed
// whole to both.
constexpr std::size_t kCutPoints = 128;
constexpr int kMaxDepth = 40;
constexpr std::size_t kParallelEntries = 512;

// Sides of a tile that border another tile.
enum : unsigned { kLeft = 1, kBottom = 2, kRight = 4, kTop = 8 };

struct Boxed {
  cl::Path path;
  IBox box;
};

struct Output {
  std::vector<Boxed> merge;  // rings near an inner border of their tile: united further up
  cl::Paths pass;            // rings well inside: final as they are
};

// Within this distance of a border a ring may still meet the neighbour's rings.
constexpr cl::cInt kNear = 2 * kMargin;

bool near_border(const IBox& b, const IBox& rect, unsigned interior) {
  return ((interior & kLeft) && b.x0 <= rect.x0 + kNear) ||
         ((interior & kRight) && b.x1 >= rect.x1 - kNear) ||
         ((interior & kBottom) && b.y0 <= rect.y0 + kNear) ||
         ((interior & kTop) && b.y1 >= rect.y1 - kNear);
}

void sort_ring(cl::Path&& p, const IBox& rect, unsigned interior, Output& o) {
  const IBox b = path_box(p);
  if (near_border(b, rect, interior))
    o.merge.push_back({std::move(p), b});
  else
    o.pass.push_back(std::move(p));
}

cl::Path rect_path(const IBox& b) {
  return {{b.x0, b.y0}, {b.x1, b.y0}, {b.x1, b.y1}, {b.x0, b.y1}};
}

// The point where the edge s-e crosses the line x = c (with `swap`, y = c), rounded to the grid.
cl::IntPoint crossing(const cl::IntPoint& s, const cl::IntPoint& e, cl::cInt c, bool swap) {
  using Wide = __int128;
  const cl::cInt s0 = swap ? s.Y : s.X, s1 = swap ? s.X : s.Y;
  const cl::cInt e0 = swap ? e.Y : e.X, e1 = swap ? e.X : e.Y;
  const Wide num = Wide{e1 - s1} * Wide{c - s0}, den = Wide{e0 - s0};
  Wide q = num / den;
  const Wide r = num % den;
  if (2 * (r < 0 ? -r : r) >= (den < 0 ? -den : den)) q += ((r < 0) != (den < 0)) ? -1 : 1;
  const cl::cInt t = s1 + static_cast<cl::cInt>(q);
  return swap ? cl::IntPoint(t, c) : cl::IntPoint(c, t);
}

// The part of a ring on the kept side of one border line (Sutherland-Hodgman): the stretches
// beyond the line are replaced by the line itself between their crossings.
void cut_side(const cl::Path& in, cl::Path& out, cl::cInt c, bool swap, bool keep_above) {
  out.clear();
  const std::size_t n = in.size();
  auto kept = [&](const cl::IntPoint& p) {
    const cl::cInt v = swap ? p.Y : p.X;
    return keep_above ? v >= c : v <= c;
  };
  for (std::size_t i = 0; i < n; ++i) {
    const cl::IntPoint& s = in[i == 0 ? n - 1 : i - 1];
    const cl::IntPoint& e = in[i];
    const bool ks = kept(s), ke = kept(e);
    if (ks != ke) out.push_back(crossing(s, e, c, swap));
    if (ke) out.push_back(e);
  }
}

// A ring cut to the region. Inside the region every point keeps its winding number, whatever
// the ring's orientation, however often it winds, and whether it touches or crosses itself:
// the cut only replaces what lies outside by stretches of the region's border. So the cut of
// an entry needs no sign of its own, and its pieces keep their meaning under any operation.
// A ring that encloses nothing of the region comes back empty.
cl::Path cut_ring(const cl::Path& ring, const IBox& region) {
  cl::Path a = ring, b;
  cut_side(a, b, region.x0, false, true);
  cut_side(b, a, region.x1, false, false);
  cut_side(a, b, region.y0, true, true);
  cut_side(b, a, region.y1, true, false);
  cl::Path out;
  out.reserve(a.size());
  for (const cl::IntPoint& p : a)
    if (out.empty() || !(p == out.back())) out.push_back(p);
  while (out.size() > 1 && out.front() == out.back()) out.pop_back();
  if (out.size() < 3) return {};
  // Only the border left: a walk there and back encloses nothing, unlike a ring that goes
  // round the whole region.
  const bool on_border = std::all_of(out.begin(), out.end(), [&](const cl::IntPoint& p) {
    return p.X == region.x0 || p.X == region.x1 || p.Y == region.y0 || p.Y == region.y1;
  });
  if (on_border && cl::Area(out) == 0) return {};
  return out;
}

// The part of an entry within `region`; none when nothing is left.
std::optional<TileEntry> cut(const TileEntry& e, const IBox& region) {
  if (holds(region, e.box)) return e;
  cl::Paths out;
  for (std::uint32_t r = 0; r < e.count; ++r) {
    if (!overlaps(path_box(e.rings[r]), region)) continue;
    cl::Path p = cut_ring(e.rings[r], region);
    if (!p.empty()) out.push_back(std::move(p));
  }
  if (out.empty()) return std::nullopt;
  TileEntry c = e;
  auto owned = std::make_shared<cl::Paths>(std::move(out));
  c.rings = owned->data();
  c.count = static_cast<std::uint32_t>(owned->size());
  c.box = paths_box(*owned);
  c.points = 0;
  for (const cl::Path& p : *owned) c.points += p.size();
  c.owned = std::move(owned);
  return c;
}

Output leaf(const IBox& rect, unsigned interior, std::span<const TileEntry> entries,
            const TileFunction& fn) {
  Output o;
  cl::Paths result = fn(entries);
  const IBox region = grown(rect, kMargin);
  // Only the rings that reach beyond the region are cut to it. They include every ring that
  // holds one of them, so what they fill within the region and what the others add to it
  // stay as they were.
  cl::Paths beyond;
  for (cl::Path& p : result) {
    if (p.empty()) continue;
    if (holds(region, path_box(p)))
      sort_ring(std::move(p), rect, interior, o);
    else
      beyond.push_back(std::move(p));
  }
  if (!beyond.empty()) {
    cl::Paths clipped;
    execute(cl::ctIntersection, beyond, {rect_path(region)}, clipped);
    for (cl::Path& p : clipped) sort_ring(std::move(p), rect, interior, o);
  }
  return o;
}

Output solve(const IBox& rect, unsigned interior, std::vector<TileEntry> entries, int depth,
             const TileFunction& fn) {
  const std::size_t n = entries.size();
  if (n == 0) return {};
  std::size_t points = 0;
  for (const TileEntry& e : entries) points += e.points;
  if (n <= kLeafEntries || (n <= kLeafMaxEntries && points <= kLeafPoints) || depth >= kMaxDepth)
    return leaf(rect, interior, entries, fn);

  const bool along_x = rect.x1 - rect.x0 >= rect.y1 - rect.y0;
  const cl::cInt lo = along_x ? rect.x0 : rect.y0, hi = along_x ? rect.x1 : rect.y1;
  if (hi - lo < 8 * kMargin) return leaf(rect, interior, entries, fn);

  // Split at the median of the entries' centres.
  std::vector<cl::cInt> centres;
  centres.reserve(n);
  for (const TileEntry& e : entries) {
    const cl::cInt a = along_x ? e.box.x0 : e.box.y0, b = along_x ? e.box.x1 : e.box.y1;
    centres.push_back(std::clamp(a / 2 + b / 2, lo, hi));
  }
  std::nth_element(centres.begin(), centres.begin() + static_cast<std::ptrdiff_t>(n / 2),
                   centres.end());
  cl::cInt s = centres[n / 2];
  if (s <= lo + 2 * kMargin || s >= hi - 2 * kMargin) s = lo + (hi - lo) / 2;

  IBox lower = rect, upper = rect;
  (along_x ? lower.x1 : lower.y1) = s;
  (along_x ? upper.x0 : upper.y0) = s;
  const IBox lower_region = grown(lower, kCutMargin), upper_region = grown(upper, kCutMargin);
  std::vector<TileEntry> first, second;
  first.reserve(n / 2 + 8);
  second.reserve(n / 2 + 8);
  for (const TileEntry& e : entries) {
    const bool in_first = overlaps(e.box, lower_region), in_second = overlaps(e.box, upper_region);
    if (in_first && in_second && e.points > kCutPoints) {
      if (auto c = cut(e, lower_region)) first.push_back(std::move(*c));
      if (auto c = cut(e, upper_region)) second.push_back(std::move(*c));
      continue;
    }
    if (in_first) first.push_back(e);
    if (in_second) second.push_back(e);
  }
  // Nearly everything spans both halves: splitting further only copies.
  if (first.size() * 10 > n * 9 && second.size() * 10 > n * 9)
    return leaf(rect, interior, entries, fn);
  entries.clear();
  entries.shrink_to_fit();

  const unsigned first_interior = interior | (along_x ? kRight : kTop);
  const unsigned second_interior = interior | (along_x ? kLeft : kBottom);
  Output a, b;
  if (n > kParallelEntries) {
    tbb::parallel_invoke(
        [&] { a = solve(lower, first_interior, std::move(first), depth + 1, fn); },
        [&] { b = solve(upper, second_interior, std::move(second), depth + 1, fn); });
  } else {
    a = solve(lower, first_interior, std::move(first), depth + 1, fn);
    b = solve(upper, second_interior, std::move(second), depth + 1, fn);
  }
  // Put the two halves together along the split: the rings that come near it from either
  // side are united; the others wait for the borders they are near, or are final.
  Output o;
  o.pass = std::move(a.pass);
  o.pass.insert(o.pass.end(), std::make_move_iterator(b.pass.begin()),
                std::make_move_iterator(b.pass.end()));
  cl::Paths seam;
  for (std::vector<Boxed>* side : {&a.merge, &b.merge})
    for (Boxed& r : *side) {
      const cl::cInt r0 = along_x ? r.box.x0 : r.box.y0, r1 = along_x ? r.box.x1 : r.box.y1;
      if (r0 <= s + kNear && r1 >= s - kNear)
        seam.push_back(std::move(r.path));
      else
        o.merge.push_back(std::move(r));
    }
  if (!seam.empty())
    for (cl::Path& p : clustered_paths(cl::ctUnion, seam, {}, /*allow_tiles=*/false))
      sort_ring(std::move(p), rect, interior, o);
  return o;
}

}  // namespace

cl::Paths tiled(std::vector<TileEntry> entries, const TileFunction& fn) {
  std::erase_if(entries, [](const TileEntry& e) { return e.count == 0 || !e.box.valid(); });
  if (entries.empty()) return {};
  IBox root;
  for (const TileEntry& e : entries) add(root, e.box);
  // The whole plane has no inner borders: everything comes back final.
  return std::move(solve(root, 0, std::move(entries), 0, fn).pass);
}

}  // namespace kv::clip
