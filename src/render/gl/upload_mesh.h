#pragma once
// One uploaded triangle mesh, and the upload that keeps every buffer within the device's
// maximum buffer size.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "render/gl/gpu_device.h"
#include "render/gl/gpu_resources.h"
#include "render/scene/gpu_formats.h"

namespace kv {

// An empty mesh has neither buffer and count 0; the passes skip it.
struct GpuMesh {
  Buffer vertex_buffer;
  Buffer index_buffer;
  std::uint32_t index_count = 0;
  bool drawable() const { return vertex_buffer && index_buffer && index_count > 0; }
};

// What of a mesh fits `limit` bytes per buffer: the number of leading vertices kept and the
// kept indices. With more vertices than limit / 40 only that many are kept, and of the whole
// triangles only those whose three indices all lie below it, at most limit / 12 of them;
// otherwise every vertex and the first 3 * (limit / 12) indices (a trailing incomplete
// triangle included when it fits). Fewer than 3 indices left, or no vertices: nothing.
struct MeshCut {
  std::size_t vertex_count = 0;
  std::vector<std::uint32_t> indices;
};
MeshCut cut_mesh_to_limit(std::size_t vertex_count, std::span<const std::uint32_t> indices,
                          std::uint64_t limit);

// Vertex buffer (vertex usage) and index buffer (index usage) of the cut mesh, created with
// their contents and the given labels.
GpuMesh upload_mesh(GpuDevice& device, std::uint64_t limit, std::span<const VertexIn> vertices,
                    std::span<const std::uint32_t> indices, const std::string& vertex_label,
                    const std::string& index_label);

}  // namespace kv
