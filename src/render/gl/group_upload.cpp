/*
 * Packs the tiles of a mesh group into shared arrays under a byte limit, then turns those arrays
 * into GPU buffers. stage_layer_group works on the CPU alone: it derives element budgets, reserves
 * space, then appends each tile's four kinds of geometry and notes where they landed.
 * upload_layer_group calls it and makes buffers only for streams that hold data, handing the tile
 * ranges on unchanged. Ranges count elements from the start of the shared arrays, so the arrays
 * must be uploaded in the order they were staged.
 */
#include "render/gl/group_upload.h"

#include <algorithm>

#include "render/gl/upload_mesh.h"

namespace kv {
namespace {

// Tile indices count from the tile's own first vertex. With 100 vertices already staged, local 0,
// 1, 2 become 100, 101, 102. The base must be the vertex count taken before the tile's vertices
// are appended.
void append_rebased(std::vector<std::uint32_t>& out, const std::vector<std::uint32_t>& local,
                    std::uint32_t base) {
  for (std::uint32_t i : local) out.push_back(i + base);
}

}  // namespace

GroupStaging stage_layer_group(std::uint64_t limit, const MeshGroup& group) {
  const std::uint64_t max_vertices = limit / 40;  // outline vertices, and outline instances
  // Dividing by 12 first rounds down to whole triangles of three 4-byte indices: a limit of 100
  // gives 24 indices, where dividing by 4 would give 25 and split a triangle.
  const std::uint64_t max_indices = 3 * (limit / 12);
  const std::uint64_t max_positions = limit / 8;
  const std::uint64_t max_fill_instances = limit / 24;

  GroupStaging s;
  std::uint64_t total_ov = 0, total_oi = 0, total_on = 0, total_fp = 0, total_fi = 0, total_fn = 0;
  for (const TileBucket& t : group.tiles) {
    total_ov += t.mesh.vertices.size();
    total_oi += t.mesh.indices.size();
    total_on += t.sdf_instances.size();
    total_fp += t.flat.positions.size();
    total_fi += t.flat.indices.size();
    total_fn += t.flat_instances.size();
  }
  // Reservations stop at the budget, so a group far over the limit does not claim memory it cannot
  // use. The same helper later cuts instance runs to the room left.
  const auto cap = [](std::uint64_t total, std::uint64_t budget) {
    return static_cast<std::size_t>(std::min(total, budget));
  };
  s.outline_vertices.reserve(cap(total_ov, max_vertices));
  s.outline_indices.reserve(cap(total_oi, max_indices));
  s.outline_instances.reserve(cap(total_on, max_vertices));
  s.fill_positions.reserve(cap(total_fp, max_positions));
  s.fill_indices.reserve(cap(total_fi, max_indices));
  s.fill_instances.reserve(cap(total_fn, max_fill_instances));

  for (const TileBucket& t : group.tiles) {
    TileRange r;
    r.bbox = t.bbox;
    r.always_visible = t.always_visible;

    const std::uint64_t ov = s.outline_vertices.size(), oi = s.outline_indices.size();
    // The start is noted before anything is appended and is set even when the tile adds nothing;
    // the count alone tells whether there is something to draw.
    r.outline_first = static_cast<std::uint32_t>(oi);
    // Vertices and indices must both fit, or neither is taken: indices without their vertices
    // would point outside the tile's data. Fewer than three indices make no triangle.
    if (!t.mesh.vertices.empty() && t.mesh.indices.size() > 2 &&
        ov + t.mesh.vertices.size() <= max_vertices && oi + t.mesh.indices.size() <= max_indices) {
      s.outline_vertices.insert(s.outline_vertices.end(), t.mesh.vertices.begin(),
                                t.mesh.vertices.end());
      append_rebased(s.outline_indices, t.mesh.indices, static_cast<std::uint32_t>(ov));
      r.outline_count = static_cast<std::uint32_t>(t.mesh.indices.size());
    }

    const std::uint64_t on = s.outline_instances.size();
    r.outline_instance_first = static_cast<std::uint32_t>(on);
    if (on < max_vertices && !t.sdf_instances.empty()) {
      // Instances do not refer to one another, so a run can be cut anywhere. With a budget of 25
      // and 20 staged, a tile of 8 contributes its first 5, and later tiles add none.
      const std::size_t n = cap(t.sdf_instances.size(), max_vertices - on);
      s.outline_instances.insert(s.outline_instances.end(), t.sdf_instances.begin(),
                                 t.sdf_instances.begin() + static_cast<std::ptrdiff_t>(n));
      r.outline_instance_count = static_cast<std::uint32_t>(n);
    }

    // Fill geometry follows the same rules with its own arrays and budgets, so a tile whose
    // outline was dropped can still keep its fill.
    const std::uint64_t fp = s.fill_positions.size(), fi = s.fill_indices.size();
    r.fill_first = static_cast<std::uint32_t>(fi);
    if (!t.flat.positions.empty() && t.flat.indices.size() > 2 &&
        fp + t.flat.positions.size() <= max_positions &&
        fi + t.flat.indices.size() <= max_indices) {
      s.fill_positions.insert(s.fill_positions.end(), t.flat.positions.begin(),
                              t.flat.positions.end());
      append_rebased(s.fill_indices, t.flat.indices, static_cast<std::uint32_t>(fp));
      r.fill_count = static_cast<std::uint32_t>(t.flat.indices.size());
    }

    const std::uint64_t fn = s.fill_instances.size();
    r.fill_instance_first = static_cast<std::uint32_t>(fn);
    if (fn < max_fill_instances && !t.flat_instances.empty()) {
      const std::size_t n = cap(t.flat_instances.size(), max_fill_instances - fn);
      s.fill_instances.insert(s.fill_instances.end(), t.flat_instances.begin(),
                              t.flat_instances.begin() + static_cast<std::ptrdiff_t>(n));
      r.fill_instance_count = static_cast<std::uint32_t>(n);
    }

    // Tiles that contributed nothing get no range, so a position in ranges is not a tile's
    // position in the group; the box and visibility flag are copied into the range for that
    // reason.
    if (r.outline_count || r.outline_instance_count || r.fill_count || r.fill_instance_count) {
      s.ranges.push_back(r);
    }
  }
  return s;
}

// The staged arrays are needed only until this returns, since creating a buffer copies its bytes.
// The limit should not exceed the device's own maximum buffer size, which buffer creation checks
// separately.
GpuMeshGroup upload_layer_group(GpuDevice& device, std::uint64_t limit, const MeshGroup& group) {
  GroupStaging s = stage_layer_group(limit, group);
  GpuMeshGroup g;
  g.polarity = group.polarity;
  g.tile_ranges = std::move(s.ranges);
  g.outline_mesh = upload_mesh(device, limit, s.outline_vertices, s.outline_indices,
                               "kv_ov_mega_vb", "kv_ov_mega_ib");
  // The count comes from the uploaded mesh rather than from the staged array, so it matches what
  // upload_mesh reports.
  g.outline_index_count = g.outline_mesh.index_count;
  // The buffers made here have vertex or index usage alone, without copy-destination, so
  // write_buffer refuses them: changed geometry needs a new upload.
  if (!s.outline_instances.empty()) {
    g.outline_instances = create_buffer_with(device, "kv_ov_mega_sdf_vb", kBufferVertex,
                                             std::span<const SdfInstanceIn>(s.outline_instances));
    g.outline_instance_count = static_cast<std::uint32_t>(s.outline_instances.size());
  }
  // Staging adds positions and indices together, so either both are present or the fill is
  // skipped, leaving its buffers and count as they were initialised.
  if (!s.fill_positions.empty() && s.fill_indices.size() > 2) {
    g.fill_positions = create_buffer_with(device, "kv_ov_mega_flat_vb", kBufferVertex,
                                          std::span<const Vec2f>(s.fill_positions));
    g.fill_indices = create_buffer_with(device, "kv_ov_mega_flat_ib", kBufferIndex,
                                        std::span<const std::uint32_t>(s.fill_indices));
    g.fill_index_count = static_cast<std::uint32_t>(s.fill_indices.size());
  }
  if (!s.fill_instances.empty()) {
    g.fill_instances = create_buffer_with(device, "kv_ov_mega_flat_sdf_vb", kBufferVertex,
                                          std::span<const FlatSdfInstanceIn>(s.fill_instances));
    g.fill_instance_count = static_cast<std::uint32_t>(s.fill_instances.size());
  }
  return g;
}

}  // namespace kv
