/*
 * Gives the names of opening modes and rule actions, and the label telling where an opening's
 * shape came from. decision_source_label() builds on rule_action_name() for openings made by a
 * rule.
 */
#include "model/stencil.h"

#include <fmt/format.h>

namespace kv {

std::string_view open_mode_name(OpenMode m) {
  switch (m) {
    case OpenMode::CompanyStandard:
      return "CompanyStandard";
    case OpenMode::OneToOneExposed:
      return "OneToOneExposed";
    case OpenMode::MergeOnly:
      return "MergeOnly";
  }
  // A value outside the enumeration gets the name of the default mode.
  return "CompanyStandard";
}

std::string_view rule_action_name(RuleAction a) {
  switch (a) {
    case RuleAction::Copy:
      return "Copy";
    case RuleAction::Scale:
      return "Scale";
    case RuleAction::Offset:
      return "Offset";
    case RuleAction::RoundCorners:
      return "RoundCorners";
    case RuleAction::HomePlate:
      return "HomePlate";
    case RuleAction::Bridge:
      return "Bridge";
    case RuleAction::Remove:
      return "Remove";
  }
  return "Copy";
}

std::string decision_source_label(const StencilAperture& a) {
  switch (a.source) {
    case ApertureSource::Experience:
      return "经验库";
    case ApertureSource::Manual:
      return "人工";
    case ApertureSource::ThroughHole:
      return "通孔不开孔";
    case ApertureSource::Rule:
      break;
  }
  // The action is a raw byte, so it is range-checked before the cast. Rule "R7" with action 1
  // gives "R7 · Scale"; action 255 or a missing rule id gives "1:1".
  if (a.action != kNoRuleAction && a.rule_id &&
      a.action <= static_cast<std::uint8_t>(RuleAction::Remove))
    return fmt::format("{} · {}", *a.rule_id, rule_action_name(static_cast<RuleAction>(a.action)));
  return "1:1";
}

}  // namespace kv
