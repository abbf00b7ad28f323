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

// What an opening is made of, by name.
struct ApertureInputs {
  PadRecord pad{};
  PolygonSet outline{};       // may be empty (no opening)
  PolygonSet base_outline{};  // the rule result before the global shrink
  std::optional<std::string> rule_id{};
  std::optional<RuleAction> action{};
  ApertureSource source = ApertureSource::Rule;
  std::vector<std::string> warnings{};  // the maker's own; the ratio warnings are added
  bool review = false;                  // the rule asks for review
};

StencilAperture build_stencil_aperture(ApertureInputs in, const StencilSpec& spec);

}  // namespace kv
