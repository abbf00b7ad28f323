/*
 * Builds the stock aperture rules and turns a finished outline into a StencilAperture record. The
 * rule list is put in priority order because matching takes the first enabled rule that admits a
 * pad. The record maker first measures the outline, then derives the ratios from the foil
 * thickness, then adds warnings and the review flag, and moves its arguments into the result last.
 * It keeps no state between calls.
 */
#include "rules/stencil.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "core/geometry/kernel.h"
#include "rules/opening_width.h"

namespace kv {

std::vector<ApertureRule> default_rules() {
  std::vector<ApertureRule> rules;

  // A pitch slightly above 0.5 mm still falls under the 0.55 limit. Scaling is in percent per
  // axis: one dimension stays at 100, the other shrinks, so 0.30 mm becomes 0.27 mm.
  ApertureRule fine;
  fine.id = "细间距引脚缩宽";
  fine.name = "细间距 (≤0.5mm) 焊盘宽度方向内缩 10%";
  fine.priority = 100;
  fine.maxWidth = 0.35;
  fine.maxPitch = 0.55;
  fine.action = RuleAction::Scale;
  fine.scaleX = 100.0;
  fine.scaleY = 90.0;
  rules.push_back(fine);

  // A 10 mm² pad passes the minimum area of this rule and of the next one; priority 60 against 50
  // is what makes bridging win when both are enabled.
  ApertureRule bridge;
  bridge.id = "超大焊盘网格架桥";
  bridge.name = "超大散热焊盘 (>9mm²) 按 2mm 格架桥，桥宽 0.3mm";
  bridge.priority = 60;
  bridge.minArea = 9.0;
  bridge.action = RuleAction::Bridge;
  bridge.bridgeCell = 2.0;
  bridge.bridgeWidth = 0.3;
  bridge.requireReview = true;
  rules.push_back(bridge);

  ApertureRule large;
  large.id = "大焊盘内缩确认";
  large.name = "大焊盘 (>4mm²) 内缩 0.05mm，并进入人工确认";
  large.priority = 50;
  large.minArea = 4.0;
  large.action = RuleAction::Offset;
  large.offsetMm = -0.05;
  large.requireReview = true;
  rules.push_back(large);

  ApertureRule chip;
  chip.id = "片式阻容防锡珠 V凹";
  chip.name = "0603/0805 片式元件防锡珠，内侧 V 形内凹 20%";
  chip.priority = 30;
  chip.minLength = 0.8;
  chip.maxLength = 1.6;
  chip.minWidth = 0.6;
  chip.shapes = std::vector<PadShape>{PadShape::Rectangle, PadShape::RoundedRectangle};
  chip.action = RuleAction::HomePlate;
  chip.notchDepthPct = 20.0;
  chip.notchWidthPct = 100.0;
  rules.push_back(chip);

  ApertureRule custom;
  custom.id = "异形焊盘人工确认";
  custom.name = "异形焊盘保持 1:1 并进入人工确认队列";
  custom.priority = 10;
  custom.shapes = std::vector<PadShape>{PadShape::Custom};
  custom.action = RuleAction::Copy;
  custom.requireReview = true;
  rules.push_back(custom);

  for (ApertureRule& r : rules) r.disabled = true;
  // Descending priority; the stable sort lets rules of equal priority keep the order in which they
  // were added.
  std::stable_sort(rules.begin(), rules.end(), [](const ApertureRule& a, const ApertureRule& b) {
    return a.priority > b.priority;
  });
  return rules;
}

namespace {

// A ratio shown to hundredths, rounded down. The tiny allowance keeps a ratio that is a whole
// number of hundredths from showing one hundredth less because of its binary representation.
double floor_hundredths(double v) { return std::floor(v * 100.0 + 1e-9) / 100.0; }

}  // namespace

StencilAperture build_stencil_aperture(const PadRecord& pad, PolygonSet outline,
                                       PolygonSet base_outline, std::optional<std::string> rule_id,
                                       std::uint8_t action, ApertureSource source,
                                       const StencilSpec& spec, std::vector<std::string> warnings,
                                       bool review) {
  // Signed areas let a hole wound against its outer ring subtract, while its walls still add to
  // the perimeter. A 2 x 2 mm square with a 1 x 1 mm hole gives area 3 and perimeter 12.
  double signed_area = 0.0;
  double perimeter = 0.0;
  for (const Ring& r : outline) {
    signed_area += ring_signed_area(r);
    perimeter += ring_perimeter(r);
  }
  // The narrowest width whatever the opening's orientation: a turned opening's box would
  // make it look up to twice as wide as it is.
  const double width = opening_width(outline);
  const double area = std::abs(signed_area);
  const double t = spec.thickness;
  // A foil without a usable thickness gives no ratio at all rather than an infinite one.
  const bool thickness_ok = t > 0.0 && std::isfinite(t);
  // A 1.0 x 0.3 mm opening in 0.12 mm foil gives 0.3 / (2.6 x 0.12) = 0.96 here and 0.3 / 0.12 =
  // 2.5 for the aspect ratio.
  const double area_ratio = thickness_ok && perimeter > 0.0 ? area / (perimeter * t) : 0.0;
  const double aspect_ratio = thickness_ok ? width / t : 0.0;

  if (!outline.empty()) {
    if (!thickness_ok)
      warnings.push_back(fmt::format("钢片厚度 {:.2f}mm 无效，无法计算面积比与宽厚比", t));
    // The shown ratio is rounded down so that 0.659 against a limit of 0.66 reads 0.65 < 0.66, not
    // 0.66 < 0.66.
    if (ratio_below(area_ratio, spec.minAreaRatio))
      warnings.push_back(fmt::format("面积比 {:.2f} < {:.2f}（IPC-7525），脱模风险",
                                     floor_hundredths(area_ratio), spec.minAreaRatio));
    if (ratio_below(aspect_ratio, spec.minAspectRatio))
      warnings.push_back(fmt::format("宽厚比 {:.2f} < {:.2f}（IPC-7525）",
                                     floor_hundredths(aspect_ratio), spec.minAspectRatio));
  }

  // The review argument counts for rule-made openings alone; other sources leave the flag false. A
  // custom-shaped pad also raises it unless the spec is fully automatic.
  bool needs_review = false;
  if (source == ApertureSource::Rule)
    needs_review = review || (!spec.fullyAutomatic && pad.shape == PadShape::Custom);

  // The outline is moved from here on, so measurements of it must stay above this point.
  StencilAperture a;
  a.pad = pad;
  a.outline = std::move(outline);
  a.base_outline = std::move(base_outline);
  a.warnings = std::move(warnings);
  a.rule_id = std::move(rule_id);
  a.area = area;
  a.area_ratio = area_ratio;
  a.aspect_ratio = aspect_ratio;
  a.needs_review = needs_review;
  a.source = source;
  a.action = action;
  return a;
}

}  // namespace kv
