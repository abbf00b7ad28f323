#pragma once
// The vocabulary of the aperture engine: process parameters, rules, and the stencil opening
// that every later stage passes around. Plain records; the rules build the openings
// (rules/stencil.h).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/geometry/geometry.h"
#include "core/pads/pad_record.h"

namespace kv {

enum class OpenMode : std::uint8_t { CompanyStandard = 0, OneToOneExposed = 1, MergeOnly = 2 };

struct StencilSpec {
  double thickness = 0.12;
  double shrinkX = 1.0;
  double shrinkY = 1.0;
  OpenMode openMode = OpenMode::CompanyStandard;
  bool fullyAutomatic = false;
  bool pinInPaste = false;
  double throughHoleMinDrill = 0.5;
  double maskShrink = 0.0;
  double minAreaRatio = 0.66;
  double minAspectRatio = 1.5;
  friend bool operator==(const StencilSpec&, const StencilSpec&) = default;
};

enum class RuleAction : std::uint8_t {
  Copy = 0,
  Scale = 1,
  Offset = 2,
  RoundCorners = 3,
  HomePlate = 4,
  Bridge = 5,
  Remove = 6,
};
// The action byte of an aperture that no rule made.
inline constexpr std::uint8_t kNoRuleAction = 255;

struct ApertureRule {
  std::string id;
  std::string name;
  std::int32_t priority = 0;
  std::optional<std::vector<PadShape>> shapes;
  std::optional<double> minLength;
  std::optional<double> maxLength;
  std::optional<double> minWidth;
  std::optional<double> maxWidth;
  std::optional<double> maxPitch;
  std::optional<double> minArea;
  std::optional<double> maxArea;
  RuleAction action = RuleAction::Copy;
  // Scale: percent along the pad's long side (scaleX) and along its short side (scaleY),
  // whatever the orientation of the pad's own frame, as the limits read the pad's sides.
  double scaleX = 100.0;
  double scaleY = 100.0;
  double offsetMm = 0.0;
  double cornerRadius = 0.0;
  double notchDepthPct = 20.0;
  double notchWidthPct = 100.0;
  double bridgeCell = 2.0;
  double bridgeWidth = 0.3;
  bool requireReview = false;
  bool disabled = false;
  friend bool operator==(const ApertureRule&, const ApertureRule&) = default;
};

enum class ApertureSource : std::uint8_t { Rule = 0, Experience = 1, Manual = 2, ThroughHole = 3 };

// One stencil opening; built only by build_stencil_aperture (rules/stencil.h).
struct StencilAperture {
  PadRecord pad;
  PolygonSet outline;       // may be empty (no opening)
  PolygonSet base_outline;  // rule result before the global shrink
  std::vector<std::string> warnings;
  std::optional<std::string> rule_id;
  double area = 0.0;
  double area_ratio = 0.0;
  double aspect_ratio = 0.0;
  bool needs_review = false;
  ApertureSource source = ApertureSource::Rule;
  std::uint8_t action = kNoRuleAction;
  friend bool operator==(const StencilAperture&, const StencilAperture&) = default;
};

std::string_view open_mode_name(OpenMode m);
std::string_view rule_action_name(RuleAction a);

// A ratio below its IPC-7525 minimum. Values within 1e-6 of the minimum count as meeting it:
// an opening of exactly the minimum size (0.18 mm on a 0.12 mm foil) computes a ratio a few
// units in the last place below it, and the outlines themselves sit on a 1 nm grid.
inline bool ratio_below(double ratio, double minimum) { return ratio < minimum - 1e-6; }

// "经验库", "人工", "通孔不开孔", "{rule id} · {action}" or "1:1".
std::string decision_source_label(const StencilAperture& a);

}  // namespace kv
