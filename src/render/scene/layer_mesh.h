#pragma once
// The drawable form of one Gerber layer: runs of equal polarity (so that clear objects can
// erase what lies under them), each split into position tiles with boxes (so that the
// renderer can skip tiles outside the view). Simple flashes and straight strokes become
// analytic instances, everything else flat triangles. A LayerMesh is built whole by one call,
// on a worker thread, then shared read-only (std::shared_ptr<const LayerMesh>) by the mesh
// cache, the scenes and the renderer's GPU cache, which keys its copy by the identity of the
// shared object.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "core/gerber/layer.h"
#include "render/scene/gpu_formats.h"
#include "render/scene/mesh.h"

namespace kv {

// One tile of a run: coloured triangles (outline meshes), coloured instances (unused by the
// layer meshers), flat triangles and flat instances, and the tile's box.
struct TileBucket {
  ColorMesh mesh;
  std::vector<SdfInstanceIn> sdf_instances;
  FlatMesh flat;
  std::vector<FlatSdfInstanceIn> flat_instances;
  Box4f bbox = kEmptyBox4f;
  bool always_visible = false;  // drawn without testing `bbox` against the view
  friend bool operator==(const TileBucket&, const TileBucket&) = default;
};

// No triangles and no instances (a grown box alone does not count).
bool bucket_is_empty(const TileBucket& b);

// A run of consecutive objects of one polarity; only non-empty tiles, in grid order.
struct MeshGroup {
  std::vector<TileBucket> tiles;
  Polarity polarity = Polarity::Dark;
  friend bool operator==(const MeshGroup&, const MeshGroup&) = default;
};

struct LayerMesh {
  std::vector<MeshGroup> groups;  // in the order of the layer's objects
  Box4f bbox = kEmptyBox4f;       // of every object with a valid box
  Rgba color{};                   // the layer colour; flat geometry is drawn in its rgb
  bool is_outline = false;        // the wireframe variant
  friend bool operator==(const LayerMesh&, const LayerMesh&) = default;
};

using SharedLayerMesh = std::shared_ptr<const LayerMesh>;
// Layer index -> its mesh, as the application caches fill and outline meshes.
using LayerMeshCache = std::unordered_map<std::size_t, SharedLayerMesh>;

// The tiling of one layer: the union of its valid object boxes, the grid side n (1 below 400
// objects or for an empty box, 4 below 2000, else 8), the extent per axis (at least 1 mm) and
// the cell size.
struct LayerGrid {
  Box4f box = kEmptyBox4f;
  std::uint32_t n = 1;
  Vec2f size{1.0f, 1.0f};
  Vec2f cell{1.0f, 1.0f};
};
LayerGrid layer_grid(std::span<const GerberObject> objects);

// The buckets of one slice of objects: for n = 1 one always-visible bucket whose box starts as
// the layer box; else n·n cells (row by row from the lower left), four quadrants (lower left,
// lower right, upper left, upper right) and the always-visible whole-layer bucket. Empty
// buckets are kept.
std::vector<TileBucket> mesh_primitive_chunk(std::span<const GerberObject> objects,
                                             const LayerGrid& grid);

// Appends bucket `from` to bucket `into`: boxes united, indices offset; `into` keeps its
// visibility flag.
void merge_mesh_chunks(TileBucket& into, TileBucket&& from);

// Objects per parallel chunk of a long run: about two chunks per pool thread, 512 to 4096.
std::size_t mesh_chunk_size(std::size_t run_length, std::size_t threads);

// The filled mesh of a layer in `color`. Runs of 1024 objects or more are meshed in chunks on
// the shared thread pool; the result does not depend on the scheduling. Never fails.
LayerMesh mesh_layer_primitives_tiled(const GerberLayer& layer, const Rgba& color);

}  // namespace kv
