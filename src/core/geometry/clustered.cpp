/*
 * Splits one large boolean operation into library calls that cannot influence each other and runs
 * them in parallel. plan() boxes the rings, groups them by overlap and packs the useful groups
 * into batches. clustered_shapes and clustered_paths compute each batch into its own slot of
 * `parts` and join the slots in batch order, whichever finishes first. A batch above kTilePoints
 * goes through run_tiled, which returns loose rings; where shapes are wanted, shapes_from_rings
 * then puts the holes back under their outer rings.
 */
#include "core/geometry/clustered.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numeric>

#include <tbb/parallel_for.h>

#include "core/geometry/tiles.h"

namespace kv::clip {

namespace {

// Below these sizes one library call is cheaper than any splitting.
constexpr std::size_t kMinRingsToSplit = 128;
// Both minimums must be reached before plan() splits: 127 rings with 50000 points still go out as
// one call, and so do 1000 rings of 4 points.
constexpr std::size_t kMinPointsToSplit = 8000;
// A box covering more grid cells than this is checked against all boxes instead.
constexpr double kMaxCellsPerBox = 64;
// One call with more points than this is computed tile by tile where that is allowed.
constexpr std::size_t kTilePoints = 16000;

// Disjoint sets of box indices; parent[i] == i marks a root. Links only ever lead to a smaller
// index, so a root is the smallest member of its set.
struct UnionFind {
  std::vector<std::uint32_t> parent;
  explicit UnionFind(std::size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), 0u); }
  std::uint32_t find(std::uint32_t i) {
    while (parent[i] != i) {
      // Path halving: with the chain 3-2-1-0, find(3) links 3 to 1 and ends at 0, so later lookups
      // are shorter. This makes find a write, so it must not run on several threads at once.
      parent[i] = parent[parent[i]];
      i = parent[i];
    }
    return i;
  }
  void unite(std::uint32_t a, std::uint32_t b) {
    a = find(a);
    b = find(b);
    if (a == b) return;
    if (a < b) std::swap(a, b);
    parent[a] = b;  // the smaller index stays the root
  }
};

}  // namespace

IBox path_box(const cl::Path& p) {
  IBox b;
  if (p.empty()) return b;
  // Seeding with the first point keeps the corners of the default box out of the minimum and
  // maximum. A single point gives a box of zero width and height.
  b = {p[0].X, p[0].Y, p[0].X, p[0].Y};
  for (const cl::IntPoint& q : p) {
    b.x0 = std::min(b.x0, q.X);
    b.x1 = std::max(b.x1, q.X);
    b.y0 = std::min(b.y0, q.Y);
    b.y1 = std::max(b.y1, q.Y);
  }
  return b;
}

// An invalid `into` is replaced rather than merged, so its corners never enter the result; an
// invalid `b` changes nothing.
void add(IBox& into, const IBox& b) {
  if (!b.valid()) return;
  if (!into.valid()) {
    into = b;
    return;
  }
  into.x0 = std::min(into.x0, b.x0);
  into.y0 = std::min(into.y0, b.y0);
  into.x1 = std::max(into.x1, b.x1);
  into.y1 = std::max(into.y1, b.y1);
}

IBox paths_box(const cl::Paths& ps) {
  IBox b;
  for (const cl::Path& p : ps) add(b, path_box(p));
  return b;
}

// Pairs are only tested when they share a grid cell, which avoids comparing all boxes with each
// other. No overlap is missed: boxes are entered in every cell they cover, so two that touch or
// overlap meet in at least one. Those too large for the grid are compared separately.
std::vector<std::vector<std::uint32_t>> overlap_groups(const std::vector<IBox>& boxes) {
  const std::size_t n = boxes.size();
  IBox total;
  std::vector<double> sizes;
  sizes.reserve(n);
  for (const IBox& b : boxes) {
    if (!b.valid()) continue;
    add(total, b);
    sizes.push_back(std::max(static_cast<double>(b.x1 - b.x0), static_cast<double>(b.y1 - b.y0)));
  }
  if (sizes.empty()) return {};

  // A uniform grid about twice the median box size, at most ~4 cells per box.
  std::nth_element(sizes.begin(), sizes.begin() + sizes.size() / 2, sizes.end());
  // The median keeps a few huge boxes from inflating the cell: sizes 10, 20 and 1000 give a cell
  // of 40. The lower bound of 1 prevents a division by zero when the median box is a point.
  double cell = std::max(1.0, 2.0 * sizes[sizes.size() / 2]);
  const double w = static_cast<double>(total.x1 - total.x0),
               h = static_cast<double>(total.y1 - total.y0);
  double nx = 0, ny = 0;
  // Doubles the cell until the grid is small enough. For 100 boxes the limit is 464 cells: a 1000
  // x 1000 extent with cell 10 goes through 10201, 2601 and 676 cells and stops at 169 with cell
  // 80.
  for (;;) {
    nx = std::floor(w / cell) + 1;
    ny = std::floor(h / cell) + 1;
    if (nx * ny <= 4.0 * static_cast<double>(sizes.size()) + 64) break;
    cell *= 2;
  }

  UnionFind uf(n);
  std::vector<std::pair<std::uint64_t, std::uint32_t>> entries;  // (cell, box)
  entries.reserve(sizes.size() * 2);
  std::vector<std::uint32_t> big;
  for (std::uint32_t i = 0; i < n; ++i) {
    const IBox& b = boxes[i];
    if (!b.valid()) continue;
    // `total` encloses every valid box, so these offsets are never negative and the cast rounds
    // down. The highest column is nx - 1, so a cell number cannot run into the next row.
    const auto cx0 = static_cast<std::uint64_t>(static_cast<double>(b.x0 - total.x0) / cell);
    const auto cx1 = static_cast<std::uint64_t>(static_cast<double>(b.x1 - total.x0) / cell);
    const auto cy0 = static_cast<std::uint64_t>(static_cast<double>(b.y0 - total.y0) / cell);
    const auto cy1 = static_cast<std::uint64_t>(static_cast<double>(b.y1 - total.y0) / cell);
    // With cell 40, a box of 280 x 280 at the grid's origin covers 8 x 8 = 64 cells and is still
    // entered; one of 400 x 400 covers 121 and goes to `big`.
    if (static_cast<double>(cx1 - cx0 + 1) * static_cast<double>(cy1 - cy0 + 1) > kMaxCellsPerBox) {
      big.push_back(i);
      continue;
    }
    const auto stride = static_cast<std::uint64_t>(nx);
    for (std::uint64_t cy = cy0; cy <= cy1; ++cy)
      for (std::uint64_t cx = cx0; cx <= cx1; ++cx) entries.emplace_back(cy * stride + cx, i);
  }
  // Sorting brings the entries of one cell together, so each run of equal cell numbers is one
  // cell's list of boxes.
  std::sort(entries.begin(), entries.end());
  for (std::size_t s = 0; s < entries.size();) {
    std::size_t e = s;
    while (e < entries.size() && entries[e].first == entries[s].first) ++e;
    for (std::size_t i = s; i < e; ++i)
      for (std::size_t j = i + 1; j < e; ++j) {
        const std::uint32_t a = entries[i].second, b = entries[j].second;
        // Comparing the roots first skips the box test for pairs already joined, directly or
        // through other boxes.
        if (uf.find(a) != uf.find(b) && overlaps(boxes[a], boxes[b])) uf.unite(a, b);
      }
    s = e;
  }
  // These boxes are in no cell, so each is tested against every index, the other big ones
  // included.
  for (std::uint32_t b : big)
    for (std::uint32_t j = 0; j < n; ++j)
      if (j != b && uf.find(j) != uf.find(b) && overlaps(boxes[b], boxes[j])) uf.unite(b, j);

  // Scanning upwards opens each group at its smallest member and appends the rest in ascending
  // order. If only boxes 0 and 2 of three overlap, the groups are {0, 2} and {1}. group_of is
  // indexed by root; -1 means not opened yet.
  std::vector<std::vector<std::uint32_t>> groups;
  std::vector<std::int64_t> group_of(n, -1);
  for (std::uint32_t i = 0; i < n; ++i) {
    if (!boxes[i].valid()) continue;
    const std::uint32_t r = uf.find(i);
    if (group_of[r] < 0) {
      group_of[r] = static_cast<std::int64_t>(groups.size());
      groups.emplace_back();
    }
    groups[static_cast<std::size_t>(group_of[r])].push_back(i);
  }
  return groups;
}

namespace {

// Boxes in a uniform grid (large ones in a list of their own), queried for the boxes that
// contain a given box.
class OuterIndex {
 public:
  // Aims at about one cell per box: 100 boxes over an extent of 1000 x 1000 get cell 100 and 11 x
  // 11 cells. The boxes are expected to be valid; shapes_from_rings passes only those of rings
  // with positive area.
  explicit OuterIndex(const std::vector<IBox>& boxes) : boxes_(boxes) {
    for (const IBox& b : boxes) add(total_, b);
    if (!total_.valid()) return;
    const double n = static_cast<double>(boxes.size());
    const double w = static_cast<double>(total_.x1 - total_.x0) + 1,
                 h = static_cast<double>(total_.y1 - total_.y0) + 1;
    cell_ = std::max(1.0, std::sqrt(w * h / std::max(1.0, n)));
    nx_ = static_cast<std::size_t>(w / cell_) + 1;
    ny_ = static_cast<std::size_t>(h / cell_) + 1;
    cells_.resize(nx_ * ny_);
    for (std::uint32_t i = 0; i < boxes.size(); ++i) {
      const IBox& b = boxes[i];
      const std::size_t x0 = cx(b.x0), x1 = cx(b.x1), y0 = cy(b.y0), y1 = cy(b.y1);
      // A box goes either into this list or into the grid, never both, so a query cannot report it
      // twice.
      if ((x1 - x0 + 1) * (y1 - y0 + 1) > 16) {
        big_.push_back(i);
        continue;
      }
      for (std::size_t y = y0; y <= y1; ++y)
        for (std::size_t x = x0; x <= x1; ++x) cells_[y * nx_ + x].push_back(i);
    }
  }

  // Grid hits come before big ones, so the result is not sorted by index; a caller that needs an
  // order must sort.
  std::vector<std::uint32_t> containing(const IBox& q) const {
    std::vector<std::uint32_t> out;
    auto holds = [&](std::uint32_t i) {
      const IBox& b = boxes_[i];
      return b.x0 <= q.x0 && b.y0 <= q.y0 && b.x1 >= q.x1 && b.y1 >= q.y1;
    };
    if (total_.valid() && overlaps(q, total_)) {
      // A box holding q covers q's lower-left corner, so that one cell is enough.
      for (std::uint32_t i : cells_[cy(q.y0) * nx_ + cx(q.x0)])
        if (holds(i)) out.push_back(i);
    }
    for (std::uint32_t i : big_)
      if (holds(i)) out.push_back(i);
    return out;
  }

 private:
  // The clamp to zero must come before the cast, because converting a negative double to an
  // unsigned type is undefined. Coordinates beyond the grid land in a border column, where holds()
  // still decides.
  std::size_t cx(cl::cInt x) const {
    const double c = static_cast<double>(x - total_.x0) / cell_;
    return std::min(nx_ - 1, static_cast<std::size_t>(std::max(0.0, c)));
  }
  std::size_t cy(cl::cInt y) const {
    const double c = static_cast<double>(y - total_.y0) / cell_;
    return std::min(ny_ - 1, static_cast<std::size_t>(std::max(0.0, c)));
  }

  // Borrowed, not copied: the vector given to the constructor must outlive the index and stay
  // unchanged.
  const std::vector<IBox>& boxes_;
  IBox total_;
  double cell_ = 1;
  std::size_t nx_ = 0, ny_ = 0;
  std::vector<std::vector<std::uint32_t>> cells_;
  std::vector<std::uint32_t> big_;
};

// The rings of one library call; `all` stands for every ring of both operands.
struct Batch {
  // When set, both lists stay empty and run() hands over the operands whole.
  bool all = false;
  std::vector<std::uint32_t> subject;
  std::vector<std::uint32_t> clip;
  std::size_t points = 0;
};

struct Plan {
  std::vector<Batch> batches;
  std::vector<IBox> boxes;  // per ring, subject first; empty for a single `all` batch
};

// Plans the library calls: one call when the input is small, otherwise the useful groups
// gathered into vertical strips (by the centre of each group's box), so that every call
// sees only a narrow band of the input.
Plan plan(cl::ClipType op, const cl::Paths& subject, const cl::Paths& clip) {
  std::size_t points = 0;
  for (const cl::Path& p : subject) points += p.size();
  for (const cl::Path& p : clip) points += p.size();
  const std::size_t rings = subject.size() + clip.size();
  if (rings < kMinRingsToSplit || points < kMinPointsToSplit)
    return {{Batch{true, {}, {}, points}}, {}};

  std::vector<IBox> boxes(rings);
  tbb::parallel_for(std::size_t{0}, rings, [&](std::size_t i) {
    boxes[i] = path_box(i < subject.size() ? subject[i] : clip[i - subject.size()]);
  });
  const auto groups = overlap_groups(boxes);

  struct Useful {
    double centre;
    std::uint32_t group;
  };
  std::vector<Useful> useful;
  useful.reserve(groups.size());
  for (std::uint32_t g = 0; g < groups.size(); ++g) {
    bool has_subject = false, has_clip = false;
    IBox gb;
    for (std::uint32_t i : groups[g]) {
      (i < subject.size() ? has_subject : has_clip) = true;
      add(gb, boxes[i]);
    }
    // Union and xor pass both tests, so there every group is kept, even one with rings of a single
    // operand.
    if (op == cl::ctIntersection && !(has_subject && has_clip)) continue;
    if (op == cl::ctDifference && !has_subject) continue;
    useful.push_back({(static_cast<double>(gb.x0) + static_cast<double>(gb.x1)) / 2.0, g});
  }
  // The stable sort keeps groups with equal centres in group order, so the same input gives the
  // same batches.
  std::stable_sort(useful.begin(), useful.end(),
                   [](const Useful& a, const Useful& b) { return a.centre < b.centre; });

  // The strip count grows with the square root of the group count: 16 groups give 1 strip, 1600
  // give 10 strips of 160 groups.
  const std::size_t strips = std::clamp<std::size_t>(
      static_cast<std::size_t>(std::ceil(std::sqrt(useful.size() / 16.0))), 1, 1024);
  std::vector<Batch> batches(strips);
  for (std::size_t k = 0; k < useful.size(); ++k) {
    // Spreads the sorted groups evenly: 40 groups over 2 strips put 0 to 19 in the first and 20 to
    // 39 in the second. A group is never divided, since its rings may affect each other.
    Batch& b = batches[k * strips / useful.size()];
    for (std::uint32_t i : groups[useful[k].group]) {
      if (i < subject.size()) {
        b.subject.push_back(i);
        b.points += subject[i].size();
      } else {
        // Ring numbers in `groups` and `boxes` count the subject first, then the clip. The batch
        // stores positions within the clip operand, so run_tiled adds the subject size back to
        // find the box.
        b.clip.push_back(static_cast<std::uint32_t>(i - subject.size()));
        b.points += clip[i - subject.size()].size();
      }
    }
  }
  // Without any useful group the single strip is empty; removing it leaves no batches and the
  // callers return an empty result.
  std::erase_if(batches, [](const Batch& b) { return b.subject.empty() && b.clip.empty(); });
  return {std::move(batches), std::move(boxes)};
}

// A large call computed tile by tile: every ring is an entry of its own.
cl::Paths run_tiled(cl::ClipType op, const cl::Paths& subject, const cl::Paths& clip,
                    const Batch& b, const std::vector<IBox>& boxes) {
  std::vector<TileEntry> entries;
  entries.reserve(b.subject.size() + b.clip.size());
  auto add_entry = [&](const cl::Path& ring, const IBox& box, std::uint8_t tag) {
    TileEntry e;
    // The entry points at the caller's ring, so both operands must stay in place until tiled()
    // returns. The tag carries the operand, 0 for subject and 1 for clip, and is read back in the
    // callback below.
    e.rings = &ring;
    e.count = 1;
    e.box = box;
    e.points = ring.size();
    e.tag = tag;
    e.one_ring = true;
    e.order = static_cast<std::uint32_t>(entries.size());
    entries.push_back(e);
  };
  for (std::uint32_t i : b.subject) add_entry(subject[i], boxes[i], 0);
  for (std::uint32_t i : b.clip) add_entry(clip[i], boxes[subject.size() + i], 1);
  return tiled(std::move(entries), [op](std::span<const TileEntry> es) {
    cl::Paths out;
    try {
      cl::Clipper c;
      for (const TileEntry& e : es)
        for (std::uint32_t r = 0; r < e.count; ++r)
          c.AddPath(e.rings[r], e.tag == 0 ? cl::ptSubject : cl::ptClip, true);
      c.Execute(op, out, cl::pftNonZero, cl::pftNonZero);
    } catch (const std::bad_alloc&) {
      throw;  // memory ran out: the job fails, it does not go on with a wrong result
    } catch (...) {
      // Any other failure discards a partly written result, matching the empty result that
      // execute() gives.
      out.clear();
    }
    return out;
  });
}

// These overloads let run() serve both result types, whose clearing methods are spelled
// differently.
void clear_out(cl::PolyTree& t) { t.Clear(); }
void clear_out(cl::Paths& p) { p.clear(); }

template <class Out>
void run(cl::ClipType op, const cl::Paths& subject, const cl::Paths& clip, const Batch& b,
         Out& out) {
  if (b.all) {
    execute(op, subject, clip, out);
    return;
  }
  try {
    cl::Clipper c;
    for (std::uint32_t i : b.subject) c.AddPath(subject[i], cl::ptSubject, true);
    for (std::uint32_t i : b.clip) c.AddPath(clip[i], cl::ptClip, true);
    c.Execute(op, out, cl::pftNonZero, cl::pftNonZero);
  } catch (const std::bad_alloc&) {
    throw;  // memory ran out: the job fails, it does not go on with a wrong result
  } catch (...) {
    clear_out(out);
  }
}

}  // namespace

// Expects rings oriented by nesting, because the sign of the area alone separates outers from
// holes. Rings with fewer than 3 points or zero area are dropped. Each hole goes to the smallest
// outer found to contain it.
ShapeSet shapes_from_rings(cl::Paths rings) {
  // Outer rings (positive area) with their areas, and holes.
  struct Outer {
    std::uint32_t ring;
    double area;
    IBox box;
  };
  std::vector<Outer> outers;
  std::vector<std::uint32_t> holes;
  for (std::uint32_t i = 0; i < rings.size(); ++i) {
    if (rings[i].size() < 3) continue;
    const double a = cl::Area(rings[i]);
    if (a > 0)
      outers.push_back({i, a, path_box(rings[i])});
    else if (a < 0)
      holes.push_back(i);
  }
  // Candidates for a hole: outers whose box holds the hole's box, smallest area first. Every
  // candidate but the last is confirmed by a vertex of the hole lying inside it.
  std::stable_sort(outers.begin(), outers.end(),
                   [](const Outer& a, const Outer& b) { return a.area < b.area; });
  std::vector<IBox> boxes;
  boxes.reserve(outers.size());
  for (const Outer& o : outers) boxes.push_back(o.box);
  const OuterIndex index(boxes);
  // Positions in `outers`; -1 means that no outer's box holds the hole, and such a hole is left
  // out of the result.
  std::vector<std::int64_t> parent(holes.size(), -1);
  tbb::parallel_for(std::size_t{0}, holes.size(), [&](std::size_t k) {
    const cl::Path& h = rings[holes[k]];
    const IBox hb = path_box(h);
    std::vector<std::uint32_t> cand = index.containing(hb);
    std::sort(cand.begin(), cand.end());  // by area, as the outers are sorted
    for (std::size_t c = 0; c < cand.size(); ++c) {
      if (c + 1 == cand.size()) {
        parent[k] = cand[c];
        break;
      }
      // PointInPolygon returns 0 for outside, 1 for inside and -1 for on the boundary. A boundary
      // point decides nothing, so the next sampled vertex is tried: a hole of 40 points is sampled
      // at 0, 5, 10 and so on up to 35.
      int where = -1;
      for (std::size_t v = 0; v < h.size() && where == -1;
           v += std::max<std::size_t>(1, h.size() / 8))
        where = cl::PointInPolygon(h[v], rings[outers[cand[c]].ring]);
      // Also accepts an outer when every sampled vertex lies on its boundary.
      if (where != 0) {
        parent[k] = cand[c];
        break;
      }
    }
  });
  // Outers are placed before any hole because a Shape starts with its outer contour. `parent`
  // refers to the ascending area order, so the reversal must stay after the holes are placed.
  std::vector<Shape> shapes(outers.size());
  for (std::size_t o = 0; o < outers.size(); ++o)
    shapes[o].push_back(to_ring(rings[outers[o].ring]));
  for (std::size_t k = 0; k < holes.size(); ++k)
    if (parent[k] >= 0)
      shapes[static_cast<std::size_t>(parent[k])].push_back(to_ring(rings[holes[k]]));
  // Larger shapes first, as the library lists outer contours before the islands within.
  std::reverse(shapes.begin(), shapes.end());
  return shapes;
}

ShapeSet clustered_shapes(cl::ClipType op, const cl::Paths& subject, const cl::Paths& clip) {
  const Plan p = plan(op, subject, clip);
  const std::vector<Batch>& batches = p.batches;
  std::vector<ShapeSet> parts(batches.size());
  tbb::parallel_for(std::size_t{0}, batches.size(), [&](std::size_t i) {
    if (!batches[i].all && batches[i].points > kTilePoints) {
      parts[i] = shapes_from_rings(run_tiled(op, subject, clip, batches[i], p.boxes));
      return;
    }
    // The tree result already separates the shapes, so this path needs no search for the parents
    // of holes.
    cl::PolyTree tree;
    run(op, subject, clip, batches[i], tree);
    parts[i] = tree_to_shapes(tree);
  });
  if (parts.size() == 1) return std::move(parts[0]);
  ShapeSet out;
  for (ShapeSet& p : parts)
    out.insert(out.end(), std::make_move_iterator(p.begin()), std::make_move_iterator(p.end()));
  return out;
}

// With `allow_tiles` false a large batch still runs apart from the others, but as one library
// call.
cl::Paths clustered_paths(cl::ClipType op, const cl::Paths& subject, const cl::Paths& clip,
                          bool allow_tiles) {
  const Plan p = plan(op, subject, clip);
  const std::vector<Batch>& batches = p.batches;
  std::vector<cl::Paths> parts(batches.size());
  tbb::parallel_for(std::size_t{0}, batches.size(), [&](std::size_t i) {
    if (allow_tiles && !batches[i].all && batches[i].points > kTilePoints)
      parts[i] = run_tiled(op, subject, clip, batches[i], p.boxes);
    else
      run(op, subject, clip, batches[i], parts[i]);
  });
  if (parts.size() == 1) return std::move(parts[0]);
  cl::Paths out;
  for (cl::Paths& p : parts)
    out.insert(out.end(), std::make_move_iterator(p.begin()), std::make_move_iterator(p.end()));
  return out;
}

}  // namespace kv::clip
