/*
 * Trims a triangle mesh so that each of its two buffers fits the size limit, then creates them.
 * upload_mesh lets cut_mesh_to_limit decide first, so no buffer is made for a mesh with nothing
 * left to draw.
 */
#include "render/gl/upload_mesh.h"

#include <algorithm>

namespace kv {

MeshCut cut_mesh_to_limit(std::size_t vertex_count, std::span<const std::uint32_t> indices,
                          std::uint64_t limit) {
  MeshCut cut;
  if (vertex_count == 0 || indices.size() < 3) return cut;
  // A limit of 120 bytes allows 3 vertices of 40 bytes and 10 triangles of three 4-byte indices.
  const std::uint64_t capacity = limit / sizeof(VertexIn);
  const std::uint64_t max_triangles = limit / 12;
  if (vertex_count > capacity) {
    cut.vertex_count = static_cast<std::size_t>(capacity);
    const std::size_t triangles = indices.size() / 3;
    for (std::size_t t = 0; t < triangles && cut.indices.size() / 3 < max_triangles; ++t) {
      const std::uint32_t* tri = &indices[t * 3];
      // Vertices past the cut are gone, so a triangle touching one would index outside the buffer.
      if (tri[0] < capacity && tri[1] < capacity && tri[2] < capacity) {
        cut.indices.insert(cut.indices.end(), tri, tri + 3);
      }
    }
  } else {
    cut.vertex_count = vertex_count;
    const std::size_t keep =
        static_cast<std::size_t>(std::min<std::uint64_t>(3 * max_triangles, indices.size()));
    cut.indices.assign(indices.begin(), indices.begin() + static_cast<std::ptrdiff_t>(keep));
  }
  // Drops the vertex count too, so nothing is half kept.
  if (cut.indices.size() < 3) return {};
  return cut;
}

GpuMesh upload_mesh(GpuDevice& device, std::uint64_t limit, std::span<const VertexIn> vertices,
                    std::span<const std::uint32_t> indices, const std::string& vertex_label,
                    const std::string& index_label) {
  const MeshCut cut = cut_mesh_to_limit(vertices.size(), indices, limit);
  if (cut.indices.empty()) return {};
  GpuMesh mesh;
  // Kept vertices are a prefix, so indices need no renumbering.
  mesh.vertex_buffer =
      create_buffer_with(device, vertex_label, kBufferVertex, vertices.first(cut.vertex_count));
  mesh.index_buffer = create_buffer_with(device, index_label, kBufferIndex,
                                         std::span<const std::uint32_t>(cut.indices));
  mesh.index_count = static_cast<std::uint32_t>(cut.indices.size());
  return mesh;
}

}  // namespace kv
