#pragma once
// Small hand-built pads, openings and boards for the tests of the aperture engine.
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "core/board/board.h"
#include "core/geometry/geometry.h"
#include "core/pads/pad_record.h"
#include "model/step_region.h"
#include "rules/stencil.h"

namespace kv::test {

// A w × h rectangle centred on (cx, cy), turned counter-clockwise by rot degrees.
inline Ring turned_rect(double cx, double cy, double w, double h, double rot = 0.0) {
  const double r = rot * std::numbers::pi / 180.0;
  const double c = rot == 0.0 ? 1.0 : std::cos(r), s = rot == 0.0 ? 0.0 : std::sin(r);
  Ring ring;
  for (auto [x, y] : {std::pair{-w / 2, -h / 2}, {w / 2, -h / 2}, {w / 2, h / 2}, {-w / 2, h / 2}})
    ring.push_back({cx + c * x - s * y, cy + s * x + c * y});
  return ring;
}

// A rectangular pad whose width and height run along its own (turned) axes.
inline PadRecord rect_pad(std::uint32_t id, double cx, double cy, double w, double h,
                          double rot = 0.0, PadShape shape = PadShape::Rectangle,
                          std::optional<std::string> component = std::nullopt) {
  PadRecord p;
  p.outline = turned_rect(cx, cy, w, h, rot);
  p.center = {cx, cy};
  p.width = w;
  p.height = h;
  p.rotation_deg = rot;
  p.area = w * h;
  p.perimeter = 2 * (w + h);
  p.id = id;
  p.source = PadSource::Flash;
  p.shape = shape;
  p.component = std::move(component);
  p.object_count = 1;
  return p;
}

// Pads numbered 1..n in list order.
inline std::vector<PadRecord> numbered(std::vector<PadRecord> pads) {
  for (std::size_t i = 0; i < pads.size(); ++i) pads[i].id = static_cast<std::uint32_t>(i + 1);
  return pads;
}

// The 1:1 opening of a pad (rule pass without rule), with the default process parameters.
inline StencilAperture copy_opening(const PadRecord& pad, const StencilSpec& spec = {}) {
  return build_stencil_aperture(pad, {pad.outline}, {pad.outline}, std::nullopt, kNoRuleAction,
                                ApertureSource::Rule, spec, {}, false);
}

inline std::vector<StencilAperture> copy_openings(const std::vector<PadRecord>& pads,
                                                  const StencilSpec& spec = {}) {
  std::vector<StencilAperture> out;
  for (const PadRecord& p : pads) out.push_back(copy_opening(p, spec));
  return out;
}

inline StepRegion step_region(LayerSide side, std::vector<std::uint32_t> pad_ids, double thickness,
                              BBox bbox = {}) {
  StepRegion r;
  r.name = "STEP-1";
  r.number = 1;
  r.pad_ids = std::move(pad_ids);
  r.side = side;
  r.bbox = bbox;
  r.thickness = thickness;
  return r;
}

inline Hole via(double x, double y, double diameter) {
  Hole h;
  h.x = x;
  h.y = y;
  h.diameter = diameter;
  h.plated = true;
  return h;
}

}  // namespace kv::test
