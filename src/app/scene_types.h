#pragma once
// The scene records the application holds but never looks into: the drawable content of a
// view (RenderScene) and the tessellation of one board layer (LayerMesh). Both are built by
// the scene layer, shared read-only with the renderer, and only stored, replaced and handed
// on here, so a declaration is all the application core needs of them.
#include <memory>

namespace kv {

struct RenderScene;
struct LayerMesh;

using SharedScene = std::shared_ptr<const RenderScene>;
using SharedLayerMesh = std::shared_ptr<const LayerMesh>;

// Extent of a built scene in board millimetres (as the scene builders report it).
struct SceneBounds {
  float min_x = 0.0f;
  float min_y = 0.0f;
  float max_x = 0.0f;
  float max_y = 0.0f;
  friend bool operator==(const SceneBounds&, const SceneBounds&) = default;
};

// The summary values a scene builder returns with a scene; the application reads the bounds
// (fit and 3-D camera aim). The scene layer adds its counts here.
struct SceneInfo {
  SceneBounds bounds;
  friend bool operator==(const SceneInfo&, const SceneInfo&) = default;
};

}  // namespace kv
