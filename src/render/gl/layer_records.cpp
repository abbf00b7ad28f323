/*
 * Reduces a layer mesh to its number of triangles plus instances, and an opacity to a whole step
 * from 0 to 100.
 */
#include "render/gl/layer_records.h"

#include <algorithm>
#include <cmath>

namespace kv {

std::uint64_t layer_weight(const LayerMesh& mesh) {
  std::uint64_t w = 0;
  for (const MeshGroup& g : mesh.groups) {
    for (const TileBucket& t : g.tiles) {
      w += (t.mesh.indices.size() + t.flat.indices.size()) / 3;
      w += t.sdf_instances.size() + t.flat_instances.size();
    }
  }
  return w;
}

std::uint32_t opacity_alpha_step(float opacity) {
  if (std::isnan(opacity)) return 0;
  // Rounds to nearest: 0.256 gives 26. NaN has to be caught before this, as clamp would pass it
  // on.
  return static_cast<std::uint32_t>(std::lround(std::clamp(opacity, 0.0f, 1.0f) * 100.0f));
}

}  // namespace kv
