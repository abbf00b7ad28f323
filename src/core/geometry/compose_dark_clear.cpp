// The dark/clear composition of a sequence of polygon sets.
#include <tbb/parallel_for.h>

#include "core/geometry/clipper_bridge.h"
#include "core/geometry/clustered.h"
#include "core/geometry/kernel.h"
#include "core/geometry/tiles.h"

namespace kv {

namespace {

namespace cl = clip::cl;

// Up to this many entries the sequence is composed in one pass without tiles.
constexpr std::size_t kDirectEntries = 64;

// The sequential definition over integer entries: one union per dark run, one difference
// per clear run (the library unites the clear run itself under the non-zero rule).
//
// The running result is kept as oriented rings with their boxes, and a run only takes the
// rings whose boxes overlap the box of one of its entries into the library call; the other
// rings stay as they are. That is exact: a ring is only left out when the run cannot change
// anything inside its box, and a hole left out beside its (changed) outer ring still cuts the
// same area under the non-zero rule, as does an island left out inside a changed hole.
cl::Paths compose_runs(std::span<const clip::TileEntry> entries) {
  struct Piece {
    cl::Path path;
    clip::IBox box;
  };
  std::vector<Piece> result;
  std::vector<Piece> kept;
  cl::Paths taken, batch, out;

  auto flush = [&](std::size_t from, std::size_t to, bool clear) {
    if (from == to) return;
    clip::IBox run_box;
    for (std::size_t i = from; i < to; ++i) clip::add(run_box, entries[i].box);
    taken.clear();
    kept.clear();
    for (Piece& p : result) {
      bool touched = false;
      if (clip::overlaps(p.box, run_box))
        for (std::size_t i = from; i < to && !touched; ++i)
          touched = clip::overlaps(p.box, entries[i].box);
      if (touched)
        taken.push_back(std::move(p.path));
      else
        kept.push_back(std::move(p));
    }
    if (clear && taken.empty()) {
      result.swap(kept);
      return;
    }
    batch.clear();
    for (std::size_t i = from; i < to; ++i)
      batch.insert(batch.end(), entries[i].rings, entries[i].rings + entries[i].count);
    out.clear();
    clip::execute(clear ? cl::ctDifference : cl::ctUnion, taken, batch, out);
    result.swap(kept);
    for (cl::Path& p : out) {
      const clip::IBox b = clip::path_box(p);
      result.push_back({std::move(p), b});
    }
  };

  std::size_t run_start = 0;
  for (std::size_t i = 1; i <= entries.size(); ++i)
    if (i == entries.size() || (entries[i].tag != 0) != (entries[run_start].tag != 0)) {
      flush(run_start, i, entries[run_start].tag != 0);
      run_start = i;
    }
  cl::Paths paths;
  paths.reserve(result.size());
  for (Piece& p : result) paths.push_back(std::move(p.path));
  return paths;
}

PolygonSet to_polygon_set(const cl::Paths& paths) {
  PolygonSet out;
  out.reserve(paths.size());
  for (const cl::Path& p : paths)
    if (p.size() >= 3) out.push_back(clip::to_ring(p));
  return out;
}

}  // namespace

PolygonSet compose_dark_clear(std::span<const PolarityItem> items) {
  // Clear items before the first dark one have nothing to remove.
  std::size_t first = 0;
  while (first < items.size() &&
         (items[first].clear || !items[first].polygons || items[first].polygons->empty()))
    ++first;
  if (first == items.size()) return {};
  items = items.subspan(first);

  // Integer rings of all items, one block per item.
  std::vector<std::size_t> offset(items.size() + 1, 0);
  for (std::size_t i = 0; i < items.size(); ++i)
    offset[i + 1] = offset[i] + (items[i].polygons ? items[i].polygons->size() : 0);
  cl::Paths rings(offset.back());
  tbb::parallel_for(std::size_t{0}, items.size(), [&](std::size_t i) {
    if (!items[i].polygons) return;
    const PolygonSet& s = *items[i].polygons;
    for (std::size_t r = 0; r < s.size(); ++r) rings[offset[i] + r] = clip::to_path(s[r]);
  });

  bool any_clear = false;
  for (const PolarityItem& it : items)
    any_clear = any_clear || (it.clear && it.polygons && !it.polygons->empty());
  // All dark: one union of every ring.
  if (!any_clear) return to_polygon_set(clip::clustered_paths(cl::ctUnion, rings, {}));

  std::vector<clip::TileEntry> entries(items.size());
  tbb::parallel_for(std::size_t{0}, items.size(), [&](std::size_t i) {
    clip::TileEntry& e = entries[i];
    e.rings = rings.data() + offset[i];
    e.count = static_cast<std::uint32_t>(offset[i + 1] - offset[i]);
    for (std::uint32_t r = 0; r < e.count; ++r) {
      clip::add(e.box, clip::path_box(e.rings[r]));
      e.points += e.rings[r].size();
    }
    e.tag = items[i].clear ? 1 : 0;
    e.order = static_cast<std::uint32_t>(i);
  });
  std::erase_if(entries, [](const clip::TileEntry& e) { return e.count == 0 || !e.box.valid(); });
  if (entries.size() <= kDirectEntries) return to_polygon_set(compose_runs(entries));
  return to_polygon_set(clip::tiled(std::move(entries), compose_runs));
}

}  // namespace kv
