#pragma once
// One region of a step stencil: an area of the foil with its own thickness, made by the user
// from selected pads of one side.
#include <cstdint>
#include <string>
#include <vector>

#include "core/geometry/geometry.h"
#include "core/identify/layer_class.h"

namespace kv {

struct StepRegion {
  std::string name;                    // "STEP-{n}"
  std::vector<std::uint32_t> pad_ids;  // pads of `side` inside the region
  std::uint64_t number = 0;            // ordinal when created
  LayerSide side = LayerSide::Top;
  BBox bbox;               // the selected pads' boxes, each grown by `margin`
  double thickness = 0.0;  // local foil thickness, mm
  double margin = 0.0;     // keep-out margin given at creation, mm
  friend bool operator==(const StepRegion&, const StepRegion&) = default;
};

}  // namespace kv
