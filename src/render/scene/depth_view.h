#pragma once
// The 3-D depth view: the board as a green slab 1.6 mm thick (top face at z 0), the steel foil
// as translucent sheets, every aperture as a prism of the drawn foil thickness, step-stencil
// regions as translucent blocks, glue dots as red prisms, and an optional section cut that
// removes everything beyond a y position. z is in mm. Variant 0 builds full prisms; variant 1
// only the aperture caps, coarsened, for fluent orbiting of large panels. A pure function of
// read-only inputs, built on the 3-D worker from the job's own copies.
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "core/geometry/geometry.h"
#include "model/stencil.h"
#include "model/step_region.h"
#include "render/scene/panel_copies.h"
#include "render/scene/render_scene.h"
#include "render/scene/scene_colours.h"
#include "rules/glue.h"

namespace kv {

struct DepthViewInputs {
  BBox board_box;                                     // the board's bounding box
  std::span<const StencilAperture> top_apertures;     // empty when the side is switched off
  std::span<const StencilAperture> bottom_apertures;  // likewise
  std::span<const GlueDot> glue_dots;                 // of the current side
  std::span<const StepRegion> step_regions;
  float thickness = 0.12f;    // foil thickness, mm
  float glue_height = 0.18f;  // glue dot height, mm
  float z_scale = 1.0f;       // thickness exaggeration
  std::uint8_t side = 0;      // 0 top, 1 bottom, 2 both
  PanelLayout panel;
  bool show_board = true;
  bool show_foil = true;
  const CheckHighlight* highlight = nullptr;  // inactive when null
  std::uint8_t variant = 0;                   // 0 full prisms, 1 caps only
  std::optional<float> section_cut;           // y of the section plane, mm
};

// The drawn foil thickness max(max(t, 0.05) × z_scale, 0.08) and glue height
// max(max(glue, 0.08) × z_scale, 0.1).
float drawn_foil_thickness(float thickness, float z_scale);
float drawn_glue_height(float glue_height, float z_scale);

std::pair<RenderScene, SceneStats> build_depth_view(const DepthViewInputs& in);

}  // namespace kv
