/*
 * Counts a tile's geometry, coloured and flat together, and formats a scene's totals as the status
 * line; the triangle count relies on each index list holding whole triples.
 */
#include "render/scene/render_scene.h"

#include <fmt/format.h>

namespace kv {

std::uint64_t tile_triangles(const TileBucket& tile) {
  return (tile.mesh.indices.size() + tile.flat.indices.size()) / 3;
}

std::uint64_t tile_instances(const TileBucket& tile) {
  return tile.sdf_instances.size() + tile.flat_instances.size();
}

std::string scene_status_text(const SceneStats& stats, std::string_view suffix_a,
                              std::string_view suffix_b) {
  return fmt::format("{} 开孔 · SDF {} + 异形 {}Δ{}{}", stats.aperture_draws, stats.instances,
                     stats.triangles, suffix_a, suffix_b);
}

}  // namespace kv
