#pragma once
// The 2-D stencil scene: the board outline, the switched-on layer meshes, the reference
// layers and the apertures of the visible side or sides, coloured by the inspector's pad
// highlight, the check severity and the side. Apertures that are still exactly their pad's
// standard shape become analytic instances, all others triangles; in wireframe mode the
// apertures become inward borders, and while a reference layer is compared in XOR mode they
// turn white and matched pads get halo rings. A pure function of read-only inputs (built on
// the GUI thread every time the 2-D fingerprint changes); layer meshes enter by reference.
// z orders drawing only: board outline 0.05, layers 0.12, apertures 0.15 / 0.2 / 0.25.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_set>
#include <utility>

#include "core/board/board.h"
#include "model/stencil.h"
#include "render/scene/layer_mesh.h"
#include "render/scene/panel_copies.h"
#include "render/scene/render_scene.h"
#include "render/scene/ring_prep.h"
#include "render/scene/scene_colours.h"
#include "rules/compare.h"

namespace kv {

using HighlightedPadIds = std::unordered_set<std::uint32_t>;

// The active reference layer's pads (in its own coordinates) and its comparison findings.
struct ActiveReference {
  std::span<const PadRecord> pads;
  std::span<const CompareFinding> findings;
};

// Everything the 2-D scene is built from. Views only: the caller keeps the data alive for
// the call. Null pointers stand for empty sets, maps and an inactive highlight.
struct StencilSceneInputs {
  const Board* board = nullptr;
  std::span<const StencilAperture> top_apertures;
  std::span<const StencilAperture> bottom_apertures;
  std::uint8_t side = 0;  // 0 top, 1 bottom, 2 both
  PanelLayout panel;
  bool apertures_visible = true;
  bool wireframe = false;
  const CheckHighlight* highlight = nullptr;
  const HighlightedPadIds* highlighted_pad_ids = nullptr;
  std::span<const std::size_t> shown_layers;  // board layer indices, any order
  // The fill meshes, or in wireframe mode the outline meshes, by layer index.
  const LayerMeshCache* mesh_cache = nullptr;
  // One per reference layer that is visible and not momentarily hidden, in list order.
  std::span<const SharedLayerMesh> reference_meshes;
  bool xor_compare = false;
  // Only while xor_compare holds and the matched pads are to be greyed out.
  std::optional<ActiveReference> active_reference;
  Rgba top_color{};
  Rgba bottom_color{};
};

std::pair<RenderScene, SceneStats> build_stencil_scene(const StencilSceneInputs& in);

// The corner radius with which an aperture is drawn as an analytic instance of its pad, or
// none when it must be triangulated: a plain 1:1 rule copy of an unturned pad without holes
// whose one outline ring still follows the pad's circle, rectangle, rounded rectangle or
// obround within 0.001 mm and its area.
std::optional<float> aperture_sdf_radius(const StencilAperture& a);

// What both aperture routines share of one build.
struct ApertureDrawContext {
  const CheckHighlight* highlight = nullptr;
  const HighlightedPadIds* highlighted_pad_ids = nullptr;
  bool xor_compare = false;
  std::span<const Vec2f> offsets;  // the panel copies
};

// Appends one side's filled apertures (instances and triangles at height z) to the scene;
// counts every aperture visited.
void mesh_side_apertures(const ApertureDrawContext& ctx, std::span<const StencilAperture> apertures,
                         const Rgba& side_color, const PadSeverityMap& severities, float z,
                         RenderScene& scene, TriangleList& triangles, std::uint64_t& counter);

// Appends one side's wireframe borders of the given width to the coloured mesh of `bucket`,
// once per panel copy, and grows its box; counts every aperture visited.
void mesh_pads_with_state_colours(const ApertureDrawContext& ctx,
                                  std::span<const StencilAperture> apertures,
                                  const Rgba& side_color, const PadSeverityMap& severities,
                                  TileBucket& bucket, float width, std::uint64_t& counter);

// Appends the filled ring grown outwards by 0.012 mm and moved by `offset` to the flat mesh of
// `bucket`, and grows its box.
void offset_ring_halo(std::span<const Point> ring, Vec2f offset, TileBucket& bucket,
                      TriangleList& triangles);

}  // namespace kv
