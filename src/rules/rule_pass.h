#pragma once
// The rule pass: one stencil opening per pad of one side, from the first applicable rule of
// the rule library (rule-based mode) or as a 1:1 copy, optionally scaled for expansion
// compensation.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/pads/pad_record.h"
#include "model/stencil.h"

namespace kv {

// Pads of one shape and the same long and short side to 0.01 mm share a pitch.
struct PitchGroupKey {
  std::int32_t long_side = 0;   // round(long side × 100)
  std::int32_t short_side = 0;  // round(short side × 100)
  PadShape shape = PadShape::Custom;
  friend bool operator==(const PitchGroupKey&, const PitchGroupKey&) = default;
};
PitchGroupKey pitch_group_key(const PadRecord& pad);

struct PitchGroupKeyHash {
  std::size_t operator()(const PitchGroupKey& k) const noexcept;
};

struct ComponentCentre {
  double sum_x = 0.0;
  double sum_y = 0.0;
  std::uint32_t count = 0;
};

// What every per-pad step reads; built once per side, read-only while the pads are processed.
struct RulePassContext {
  bool rule_based = false;                                             // open mode CompanyStandard
  std::unordered_map<PitchGroupKey, double, PitchGroupKeyHash> pitch;  // NaN: no pitch
  std::span<const ApertureRule> rules;
  std::unordered_map<std::string, ComponentCentre> components;
  bool shrink = false;
  Point shrink_centre;
  StencilSpec spec;
};

RulePassContext build_rule_pass_context(std::span<const ApertureRule> rules,
                                        const std::vector<PadRecord>& pads,
                                        const StencilSpec& spec);

// The pad's pitch (smallest centre distance within its group), none without one.
std::optional<double> pad_pitch(const RulePassContext& ctx, const PadRecord& pad);

// The first enabled rule whose limits admit the pad; none in the 1:1 modes.
const ApertureRule* match_rule(const RulePassContext& ctx, const PadRecord& pad);

StencilAperture apply_rule_to_pad(const RulePassContext& ctx, const PadRecord& pad);

// One opening per pad, in pad order; the pads run as parallel tasks.
std::vector<StencilAperture> apply_rules_to_side(const std::vector<ApertureRule>& rules,
                                                 const std::vector<PadRecord>& pads,
                                                 const StencilSpec& spec);

}  // namespace kv
