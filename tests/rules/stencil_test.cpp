/*
 * Checks the built-in rule table, the step that turns a finished outline into a stencil aperture,
 * and the label that names where a decision came from. build_stencil_aperture gets a pad, its
 * outline and a spec. It derives the area, the area ratio (area over perimeter times foil
 * thickness) and the aspect ratio (narrowest width over thickness), adds a warning for each ratio
 * below its minimum and settles the review flag. The expected warnings are compared as full texts,
 * so wording, rounding and order are all fixed here.
 */
#include "rules/stencil.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "support/stencil_builders.h"

namespace kv {
namespace {

using test::rect_pad;
using test::turned_rect;

// The built-in rule table, one row a rule, highest priority first; every field not named
// keeps the default rule record's value.
TEST(DefaultRules, AreTheBuiltInTableAllDisabled) {
  using S = std::vector<PadShape>;
  // The fields a row leaves out are meant to keep their defaults.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
  const std::vector<ApertureRule> table = {
      {.id = "细间距引脚缩宽",
       .name = "细间距 (≤0.5mm) 焊盘宽度方向内缩 10%",
       .priority = 100,
       .maxWidth = 0.35,
       .maxPitch = 0.55,
       .action = RuleAction::Scale,
       .scaleX = 100,
       .scaleY = 90},
      {.id = "超大焊盘网格架桥",
       .name = "超大散热焊盘 (>9mm²) 按 2mm 格架桥，桥宽 0.3mm",
       .priority = 60,
       .minArea = 9.0,
       .action = RuleAction::Bridge,
       .bridgeCell = 2.0,
       .bridgeWidth = 0.3,
       .requireReview = true},
      {.id = "大焊盘内缩确认",
       .name = "大焊盘 (>4mm²) 内缩 0.05mm，并进入人工确认",
       .priority = 50,
       .minArea = 4.0,
       .action = RuleAction::Offset,
       .offsetMm = -0.05,
       .requireReview = true},
      {.id = "片式阻容防锡珠 V凹",
       .name = "0603/0805 片式元件防锡珠，内侧 V 形内凹 20%",
       .priority = 30,
       .shapes = S{PadShape::Rectangle, PadShape::RoundedRectangle},
       .minLength = 0.8,
       .maxLength = 1.6,
       .minWidth = 0.6,
       .action = RuleAction::HomePlate,
       .notchDepthPct = 20,
       .notchWidthPct = 100},
      {.id = "异形焊盘人工确认",
       .name = "异形焊盘保持 1:1 并进入人工确认队列",
       .priority = 10,
       .shapes = S{PadShape::Custom},
       .action = RuleAction::Copy,
       .requireReview = true},
  };
#pragma GCC diagnostic pop
  // The order is part of the contract: the rule pass takes the first match in the list, and its
  // tests pick built-in rules by index.
  const std::vector<ApertureRule> rules = default_rules();
  ASSERT_EQ(rules.size(), table.size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(table[i].id);
    // The rows leave the disabled flag out, so it is set on a copy before the whole record is
    // compared.
    ApertureRule want = table[i];
    want.disabled = true;
    EXPECT_EQ(rules[i], want);
  }
}

// One outline measured under one spec. The warnings are the complete list in order, so an extra
// message fails as well as a missing one.
struct RatioCase {
  const char* name;
  PolygonSet outline;
  StencilSpec spec;
  double area, area_ratio, aspect_ratio;
  std::vector<std::string> warnings;
};

TEST(BuildStencilAperture, AreaRatiosAndIpcWarnings) {
  StencilSpec thin_foil;
  // Both ratios divide by the thickness, so 0 must be caught and reported instead of giving
  // infinity.
  thin_foil.thickness = 0.0;
  StencilSpec lax;
  lax.minAreaRatio = 0.625;  // equal to the ratio: not below it
  lax.minAspectRatio = 2.5;
  // On 0.12 foil this square has area 0.09 and perimeter 1.2, so its area ratio is 0.09 / (1.2 ×
  // 0.12) = 0.625 and its aspect ratio 0.3 / 0.12 = 2.5.
  const Ring sq03 = turned_rect(0, 0, 0.3, 0.3);
  // A hole of 0.1 × 0.1 (clockwise) in a 1 × 1 opening.
  Ring hole = turned_rect(0, 0, 0.1, 0.1);
  // Reversing the points makes the ring clockwise, which marks it as a hole. Its 0.01 is taken
  // from the area, leaving 0.99, while its 0.4 is added to the perimeter, giving 4.4.
  std::reverse(hole.begin(), hole.end());

  // An empty outline means no opening and stays silent, whereas a ring without area is a failed
  // opening and gets both warnings. For the two separate pieces the perimeters add up, 3.6 + 3.0 =
  // 6.6, but the aspect ratio uses the wider piece alone: 0.8 / 0.12.
  const RatioCase cases[] = {
      {"empty outline: no ratio, no warning", {}, {}, 0, 0, 0, {}},
      {"ring of two points has no area",
       {{{0, 0}, {1, 0}}},
       {},
       0,
       0,
       0,
       {"面积比 0.00 < 0.66（IPC-7525），脱模风险", "宽厚比 0.00 < 1.50（IPC-7525）"}},
      {"0.3 square at 0.12: ratio 0.625 shown rounded down",
       {sq03},
       {},
       0.09,
       0.625,
       2.5,
       {"面积比 0.62 < 0.66（IPC-7525），脱模风险"}},
      {"ratios exactly at the minimums raise nothing", {sq03}, lax, 0.09, 0.625, 2.5, {}},
      {"narrow slot: aspect warning only",
       {turned_rect(0, 0, 3.0, 0.15)},
       {},
       0.45,
       0.45 / (6.3 * 0.12),
       1.25,
       {"面积比 0.59 < 0.66（IPC-7525），脱模风险", "宽厚比 1.25 < 1.50（IPC-7525）"}},
      {"holes subtract and count in the perimeter",
       {turned_rect(0, 0, 1, 1), hole},
       {},
       0.99,
       0.99 / (4.4 * 0.12),
       1.0 / 0.12,
       {}},
      {"bridged pieces: widest piece's short side, all perimeters",
       {turned_rect(-1, 0, 0.8, 1.0), turned_rect(1, 0, 0.5, 1.0)},
       {},
       1.3,
       1.3 / (6.6 * 0.12),
       0.8 / 0.12,
       {}},
      {"foil thickness 0 gives no ratio and says so",
       {sq03},
       thin_foil,
       0.09,
       0,
       0,
       {"钢片厚度 0.00mm 无效，无法计算面积比与宽厚比", "面积比 0.00 < 0.66（IPC-7525），脱模风险",
        "宽厚比 0.00 < 1.50（IPC-7525）"}},
  };
  // One pad serves every case, because the figures must come from the outline and not from the
  // pad's own size.
  const PadRecord pad = rect_pad(1, 0, 0, 0.3, 0.3);
  for (const RatioCase& c : cases) {
    SCOPED_TRACE(c.name);
    const StencilAperture a = build_stencil_aperture(
        {.pad = pad, .outline = c.outline, .base_outline = c.outline}, c.spec);
    EXPECT_NEAR(a.area, c.area, 1e-12);
    EXPECT_NEAR(a.area_ratio, c.area_ratio, 1e-12);
    EXPECT_NEAR(a.aspect_ratio, c.aspect_ratio, 1e-12);
    // Guards the case with thickness 0, where a plain division would not be finite.
    EXPECT_TRUE(std::isfinite(a.area_ratio));
    EXPECT_EQ(a.warnings, c.warnings);
  }
}

TEST(BuildStencilAperture, AspectRatioOfTurnedOpeningsFromTheirNarrowestWidth) {
  // A 0.15 × 1.0 slot on the default 0.12 mm foil: aspect ratio 1.25 however it is turned (its
  // box at 45° is 0.81 wide, which would pass).
  for (double rot : {0.0, 30.0, 45.0, 90.0}) {
    SCOPED_TRACE(rot);
    // The width is 0.15 / 0.12 = 1.25 times the foil thickness at every angle, so the width has to
    // be measured across the slot and not from its box.
    const PadRecord pad = rect_pad(1, 4, 2, 0.15, 1.0, rot);
    const StencilAperture a = build_stencil_aperture(
        {.pad = pad, .outline = {pad.outline}, .base_outline = {pad.outline}}, {});
    EXPECT_NEAR(a.aspect_ratio, 1.25, 1e-9);
    // The area ratio, 0.15 / (2.3 × 0.12) or about 0.54, is too low as well. Its warning comes
    // first, which puts the aspect warning at index 1.
    ASSERT_EQ(a.warnings.size(), 2u);
    EXPECT_EQ(a.warnings[1], "宽厚比 1.25 < 1.50（IPC-7525）");
  }
}

TEST(BuildStencilAperture, RuleWarningsComeBeforeIpcWarnings) {
  const PadRecord pad = rect_pad(3, 0, 0, 0.3, 0.3);
  const StencilAperture a = build_stencil_aperture({.pad = pad,
                                                    .outline = {pad.outline},
                                                    .base_outline = {pad.outline},
                                                    .rule_id = std::string("r"),
                                                    .action = RuleAction::Offset,
                                                    .warnings = {"规则提示"}},
                                                   {});
  // One message is handed in and one is added. The aspect ratio of this opening is 2.5 and raises
  // nothing.
  ASSERT_EQ(a.warnings.size(), 2u);
  EXPECT_EQ(a.warnings[0], "规则提示");
  EXPECT_EQ(a.warnings[1], "面积比 0.62 < 0.66（IPC-7525），脱模风险");
  // Rule id, action and pad pass through unchanged.
  EXPECT_EQ(a.rule_id, "r");
  EXPECT_EQ(a.action, RuleAction::Offset);
  EXPECT_EQ(a.pad.id, 3u);
}

TEST(BuildStencilAperture, RatioOnAHundredthIsNotShownOneHundredthLess) {
  // 0.29 as computed here lies a hair below 0.29 in binary; the text must still say 0.29.
  StencilSpec spec;
  // With a side of 0.116 the ratio is 0.116 / (4 × 0.1) = 0.29. The minimum is raised to 0.9 so
  // that the warning carrying the text appears at all.
  spec.thickness = 0.1;
  spec.minAreaRatio = 0.9;
  const Ring r = turned_rect(0, 0, 0.116, 0.116);
  const StencilAperture a = build_stencil_aperture(
      {.pad = rect_pad(1, 0, 0, 0.116, 0.116), .outline = {r}, .base_outline = {r}}, spec);
  EXPECT_NEAR(a.area_ratio, 0.29, 1e-12);
  ASSERT_FALSE(a.warnings.empty());
  // The text rounds down to hundredths, as with 0.625 shown as 0.62. Without a small allowance for
  // binary error this would read 0.28.
  EXPECT_EQ(a.warnings[0], "面积比 0.29 < 0.90（IPC-7525），脱模风险");
}

TEST(BuildStencilAperture, ReviewDependsOnSourceShapeAndAutomation) {
  StencilSpec automatic;
  automatic.fullyAutomatic = true;
  struct Case {
    const char* name;
    ApertureSource source;
    PadShape shape;
    StencilSpec spec;
    // What the caller asks for, as opposed to the flag that results.
    bool review;
    bool expected;
  };
  // For a rule's opening, review follows if it was asked for, or if the pad is custom and the run
  // is not fully automatic. Manual and library openings are not sent to review even when it is
  // asked for.
  const Case cases[] = {
      {"rule, custom pad, not automatic", ApertureSource::Rule, PadShape::Custom, {}, false, true},
      {"rule, custom pad, fully automatic", ApertureSource::Rule, PadShape::Custom, automatic,
       false, false},
      {"rule, rectangle", ApertureSource::Rule, PadShape::Rectangle, {}, false, false},
      {"rule asks for review", ApertureSource::Rule, PadShape::Rectangle, automatic, true, true},
      {"manual custom pad", ApertureSource::Manual, PadShape::Custom, {}, true, false},
      {"library custom pad", ApertureSource::Experience, PadShape::Custom, {}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PadRecord pad = rect_pad(1, 0, 0, 1, 1, 0, c.shape);
    EXPECT_EQ(build_stencil_aperture({.pad = pad,
                                      .outline = {pad.outline},
                                      .base_outline = {pad.outline},
                                      .source = c.source,
                                      .review = c.review},
                                     c.spec)
                  .needs_review,
              c.expected);
  }
}

TEST(DecisionSourceLabel, NamesTheOrigin) {
  struct Case {
    ApertureSource source;
    std::optional<std::string> rule_id;
    std::optional<RuleAction> action;
    const char* label;
  };
  // A rule label needs both the id and the action; with either one missing the opening counts as a
  // plain 1:1 copy. The other sources have fixed labels and need neither.
  const Case cases[] = {
      {ApertureSource::Rule, std::string("大焊盘内缩确认"), RuleAction::Offset,
       "大焊盘内缩确认 · Offset"},
      {ApertureSource::Rule, std::string("细间距引脚缩宽"), RuleAction::Scale,
       "细间距引脚缩宽 · Scale"},
      {ApertureSource::Rule, std::string("x"), std::nullopt, "1:1"},
      {ApertureSource::Rule, std::nullopt, RuleAction::Copy, "1:1"},
      {ApertureSource::Experience, std::nullopt, std::nullopt, "经验库"},
      {ApertureSource::Manual, std::nullopt, std::nullopt, "人工"},
      {ApertureSource::ThroughHole, std::nullopt, std::nullopt, "通孔不开孔"},
  };
  for (const Case& c : cases) {
    // The aperture is filled by hand instead of being built, so the label is tested on source,
    // rule id and action without any geometry.
    StencilAperture a;
    a.source = c.source;
    a.rule_id = c.rule_id;
    a.action = c.action;
    EXPECT_EQ(decision_source_label(a), c.label);
  }
}

}  // namespace
}  // namespace kv
