/*
 * Builds the stencil aperture of a glue dot by describing the dot as a round flashed pad, so it
 * passes through build_stencil_aperture like a pad.
 */
#include <numbers>

#include "output/export_job.h"
#include "rules/stencil.h"

namespace kv {

StencilAperture glue_dot_aperture(const GlueDot& dot, LayerSide side, const StencilSpec& spec) {
  const double d = dot.diameter;
  PadRecord pad;
  // front() needs a non-empty set; without rings the pad keeps its default outline.
  if (!dot.outline.empty()) pad.outline = dot.outline.front();
  pad.center = dot.center;
  pad.width = d;
  pad.height = d;
  pad.rotation_deg = 0.0;
  pad.area = std::numbers::pi * (d / 2) * (d / 2);
  pad.perimeter = std::numbers::pi * d;
  pad.object_count = 1;
  pad.id = dot.id;
  pad.side = side;
  pad.source = PadSource::Flash;
  pad.shape = PadShape::Circle;
  return build_stencil_aperture(pad, dot.outline, dot.outline, std::nullopt, kNoRuleAction,
                                ApertureSource::Rule, spec, {}, false);
}

}  // namespace kv
