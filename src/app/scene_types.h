#pragma once
// The scene records the application holds: the drawable content of a view (RenderScene) and
// the tessellation of one board layer (LayerMesh), both built by the scene layer and shared
// read-only with the renderer; the application stores, replaces and hands them on, and keeps
// the summary values the builders return beside each scene.
#include <cstdint>
#include <memory>

#include "render/scene/layer_mesh.h"
#include "render/scene/render_scene.h"

namespace kv {

using SharedScene = std::shared_ptr<const RenderScene>;

// Extent of a built scene in board millimetres (as the scene builders report it).
struct SceneBounds {
  float min_x = 0.0f;
  float min_y = 0.0f;
  float max_x = 0.0f;
  float max_y = 0.0f;
  friend bool operator==(const SceneBounds&, const SceneBounds&) = default;
};

// The summary values a scene builder returns with a scene: the bounds (fit and 3-D camera
// aim) and the counts the canvas shows.
struct SceneInfo {
  SceneBounds bounds;
  std::uint64_t aperture_draws = 0;
  std::uint64_t triangles = 0;
  std::uint64_t instances = 0;
  friend bool operator==(const SceneInfo&, const SceneInfo&) = default;
};

inline SceneInfo scene_info_of(const SceneStats& s) {
  return SceneInfo{{s.bounds[0], s.bounds[1], s.bounds[2], s.bounds[3]},
                   s.aperture_draws,
                   s.triangles,
                   s.instances};
}

}  // namespace kv
