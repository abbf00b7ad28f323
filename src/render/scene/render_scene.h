#pragma once
// What one canvas view draws apart from the overlays the canvas paints itself: its own
// meshes, its analytic pad instances, the offsets of the panel copies and the shared layer
// meshes it shows. Built in one call by the 2-D or the 3-D scene builder, then never changed:
// it is shared read-only (std::shared_ptr<const RenderScene>) between the application and the
// frames in flight, and freed when the last of them lets go. It carries no generation; whoever
// hands it to the renderer passes the fingerprint it was built for.
//
// In 2-D, z only orders drawing: the layer meshes lie at 0.12, the board outline in `opaque`
// at 0.05 below them, and the apertures at 0.15 to 0.25 above them, meshed (in `opaque`) or
// instanced (`sdf_instances`, placed at 0.25 by the shader) alike. In 3-D, z is in mm.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "render/scene/gpu_formats.h"
#include "render/scene/layer_mesh.h"
#include "render/scene/mesh.h"

namespace kv {

enum class SceneLayerKind : std::uint8_t {
  Own = 0,        // layer meshes of the loaded board, and the wireframe apertures
  Reference = 1,  // a reference layer's mesh, drawn shifted by the reference drag offset
  Halo = 2,       // matched-pair halos, drawn only by the XOR comparison passes
};

struct SceneLayer {
  SharedLayerMesh mesh;
  float opacity = 1.0f;  // blend constant of the layer's fill (replaces the mesh alpha)
  SceneLayerKind kind = SceneLayerKind::Own;
};

struct RenderScene {
  // Drawn once per entry of `instance_offsets`, each time moved by that offset.
  ColorMesh opaque;
  // Drawn once, unmoved; only the 3-D view fills it (foil sheets, step-region blocks).
  ColorMesh transparent;
  // One translation (mm) per panel copy; the first is (0, 0), and there is always one.
  std::vector<Vec2f> instance_offsets;
  // One per analytic aperture and panel copy, the copy offset already in `center`.
  std::vector<SdfInstanceIn> sdf_instances;
  // In drawing order: later entries lie on top.
  std::vector<SceneLayer> layers;
};

using SharedRenderScene = std::shared_ptr<const RenderScene>;

// Returned beside each scene: the canvas shows the counts and fits its view to the bounds.
struct SceneStats {
  Box4f bounds = kEmptyBox4f;        // the whole panel, mm
  std::uint64_t aperture_draws = 0;  // apertures visited × panel copies
  std::uint64_t triangles = 0;       // scene meshes, plus every tile of the listed layer meshes
  std::uint64_t instances = 0;       // SDF instances, plus the tiles' instances (2-D only)
  friend bool operator==(const SceneStats&, const SceneStats&) = default;
};

// Triangles of one tile: (coloured + flat indices) / 3.
std::uint64_t tile_triangles(const TileBucket& tile);
// Coloured plus flat instances of one tile.
std::uint64_t tile_instances(const TileBucket& tile);

// The canvas status text "{} 开孔 · SDF {} + 异形 {}Δ{}{}": aperture draws, instances,
// triangles, then the two suffixes the canvas adds itself.
std::string scene_status_text(const SceneStats& stats, std::string_view suffix_a,
                              std::string_view suffix_b);

}  // namespace kv
