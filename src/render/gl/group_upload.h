#pragma once
// The GPU copy of one mesh group of a layer mesh: its tiles concatenated into one buffer per
// stream, tile-local indices rebased, and one range per tile that received data, so that the
// passes draw a whole group with one call per kind of geometry, or only the ranges of the
// tiles in view, without rebinding buffers between tiles. Every buffer stays within the byte
// limit: tile triangles that no longer fit are dropped whole (a later, smaller tile may still
// fit), instances are cut off at the budget.
#include <cstdint>
#include <vector>

#include "render/gl/gpu_device.h"
#include "render/gl/layer_records.h"
#include "render/scene/layer_mesh.h"

namespace kv {

// What of a group fits `limit` bytes per buffer, concatenated in tile order.
struct GroupStaging {
  std::vector<TileRange> ranges;
  std::vector<VertexIn> outline_vertices;
  std::vector<std::uint32_t> outline_indices;
  std::vector<SdfInstanceIn> outline_instances;
  std::vector<Vec2f> fill_positions;
  std::vector<std::uint32_t> fill_indices;
  std::vector<FlatSdfInstanceIn> fill_instances;
};

// Budgets (integer division): limit / 40 outline vertices and, apart, outline instances;
// 3 * (limit / 12) indices of either index buffer; limit / 8 fill positions; limit / 24 fill
// instances.
GroupStaging stage_layer_group(std::uint64_t limit, const MeshGroup& group);

// The staged group in buffers (kv_ov_mega_*), with the group's polarity.
GpuMeshGroup upload_layer_group(GpuDevice& device, std::uint64_t limit, const MeshGroup& group);

}  // namespace kv
