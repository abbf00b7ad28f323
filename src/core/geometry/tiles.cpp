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

bool inside(const IBox& inner, const IBox& outer) {
  return inner.x0 >= outer.x0 && inner.y0 >= outer.y0 && inner.x1 <= outer.x1 &&
         inner.y1 <= outer.y1;
}

// The part of an entry within `region`; none when nothing is left.
std::optional<TileEntry> cut(const TileEntry& e, const IBox& region) {
  if (inside(e.box, region)) return e;
  const cl::Paths subject(e.rings, e.rings + e.count);
  cl::Paths out;
  execute(cl::ctIntersection, subject, {rect_path(region)}, out);
  if (out.empty()) return std::nullopt;
  // The cut of a lone clockwise ring subtracts where the ring did.
  if (e.one_ring && cl::Area(*e.rings) < 0) cl::ReversePaths(out);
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
  if (!inside(paths_box(result), region)) {
    cl::Paths clipped;
    execute(cl::ctIntersection, result, {rect_path(region)}, clipped);
    result = std::move(clipped);
  }
  for (cl::Path& p : result) sort_ring(std::move(p), rect, interior, o);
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
