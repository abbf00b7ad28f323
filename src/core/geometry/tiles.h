#pragma once
// Tiled evaluation of point-wise polygon operations.
//
// Unions, differences, intersections and the dark/clear composition are point-wise: what
// covers a point depends only on the entries covering that point. So the plane can be cut
// into tiles (a k-d split of the entries' boxes), each tile computed by itself from the
// entries that reach it, and the tile results put back together split by split. Tiles
// overlap their neighbours by a small margin, so that pieces cut at a tile border meet with
// overlap rather than with a rounding gap, and only the rings that come near a split take
// part in its union; rings away from it are passed on as they are (under the non-zero rule a
// hole ring stays valid beside the merged outline that contains it).
//
// A large entry that reaches both halves of a split is cut to each, ring by ring, so that
// every point of the half keeps its winding number: the cut knows nothing of the entry's
// sign or polarity and needs none, whatever the orientation of the rings, however they touch
// or cross themselves. The pieces of a cut all end on the cut line with coincident edges;
// the library then marks the holes of its result by an arbitrary order of those edges, which
// is why every result is oriented by its nesting (nesting.h), never by the library's marks.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "core/geometry/clustered.h"

namespace kv::clip {

struct TileEntry {
  const cl::Path* rings = nullptr;  // `count` consecutive rings
  std::uint32_t count = 0;
  IBox box;
  std::size_t points = 0;
  std::uint8_t tag = 0;                    // read by the tile function (operand, polarity)
  std::uint32_t order = 0;                 // position in the input; tiles see entries in this order
  std::shared_ptr<const cl::Paths> owned;  // storage of a cut-out copy
};

// Computes the result of the given entries (in input order) over the plane; the tile
// function's result is cut to each tile by the engine. Results are oriented paths.
using TileFunction = std::function<cl::Paths(std::span<const TileEntry>)>;

cl::Paths tiled(std::vector<TileEntry> entries, const TileFunction& fn);

}  // namespace kv::clip
