#pragma once
// The built-in rules and the one maker of a stencil opening: it measures the outline against
// the foil (area and aspect ratio) and adds the warnings and the review flag.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/geometry/geometry.h"
#include "core/pads/pad_record.h"
#include "model/stencil.h"

namespace kv {

// The five built-in rules, highest priority first, all disabled.
std::vector<ApertureRule> default_rules();

StencilAperture build_stencil_aperture(const PadRecord& pad, PolygonSet outline,
                                       PolygonSet base_outline, std::optional<std::string> rule_id,
                                       std::uint8_t action, ApertureSource source,
                                       const StencilSpec& spec, std::vector<std::string> warnings,
                                       bool review);

}  // namespace kv
