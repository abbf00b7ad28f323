/*
 * Checks how aperture rules are matched to pads and turned into stencil openings. Most tests build
 * pads and one or more rules, run apply_rules_to_side and compare outline, area, rule id, warnings
 * and review flag with figures worked out by hand. Some go a step lower: build_rule_pass_context
 * gathers what depends on the whole pad list (pitch groups, component centres), and match_rule,
 * pad_pitch or apply_rule_to_pad then read it for one pad. The context therefore has to be built
 * from the finished rule and the complete pad list first. Turned openings are measured in the
 * pad's own frame, so one set of expected numbers serves several angles.
 */
#include "rules/rule_pass.h"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "core/geometry/kernel.h"
#include "rules/pad_frame.h"
#include "rules/stencil.h"
#include "support/stencil_builders.h"

namespace kv {
namespace {

using test::numbered;
using test::rect_pad;
using test::turned_rect;

// Apart from id and action the record keeps its defaults, which set no limit, so the rule matches
// a pad until a test narrows or disables it.
ApertureRule enabled_rule(RuleAction action) {
  ApertureRule r;
  r.id = "R";
  r.action = action;
  return r;
}

// The box of a set in the frame of a pad (turned back by its rotation).
BBox frame_box(const PadRecord& pad, const PolygonSet& set) {
  // The negated angle undoes the pad's rotation; the helpers take degrees, while std::cos and
  // std::sin need radians.
  const double a = -pad.rotation_deg * std::numbers::pi / 180.0;
  BBox b;
  for (const Ring& r : set)
    for (Point p : r) {
      // The centre is subtracted before turning, so an opening still centred on its pad gives a
      // box around (0, 0).
      const double x = p.x - pad.center.x, y = p.y - pad.center.y;
      bbox_add(b, Point{x * std::cos(a) - y * std::sin(a), x * std::sin(a) + y * std::cos(a)});
    }
  return b;
}

TEST(RuleMatching, EveryLimitAdmitsItsBoundAndRejectsBeyond) {
  // Pad 1.2 × 0.6 (long side 1.2, short side 0.6, area 0.72) in a row of pitch 1.0.
  struct Case {
    const char* name;
    // The lambdas in the table capture nothing, so they convert to a plain function pointer. A
    // case that needs a captured value would not fit this type.
    void (*set)(ApertureRule&);
    bool matches;
  };
  // The length and width limits are tried at the exact side and 0.01 past it. The area and pitch
  // limits are tried a little to either side of 0.72 and 1.0 and not at the value itself. Each
  // case sets one field, so a failure points to a single limit.
  const Case cases[] = {
      {"no limits", [](ApertureRule&) {}, true},
      {"shapes admit rectangle",
       [](ApertureRule& r) { r.shapes = std::vector{PadShape::Rectangle}; }, true},
      {"shapes exclude rectangle",
       [](ApertureRule& r) { r.shapes = std::vector{PadShape::Circle}; }, false},
      {"empty shape list admits all", [](ApertureRule& r) { r.shapes = std::vector<PadShape>{}; },
       true},
      {"minLength at long side", [](ApertureRule& r) { r.minLength = 1.2; }, true},
      {"minLength above", [](ApertureRule& r) { r.minLength = 1.21; }, false},
      {"maxLength at long side", [](ApertureRule& r) { r.maxLength = 1.2; }, true},
      {"maxLength below", [](ApertureRule& r) { r.maxLength = 1.19; }, false},
      {"minWidth at short side", [](ApertureRule& r) { r.minWidth = 0.6; }, true},
      {"minWidth above", [](ApertureRule& r) { r.minWidth = 0.61; }, false},
      {"maxWidth at short side", [](ApertureRule& r) { r.maxWidth = 0.6; }, true},
      {"maxWidth below", [](ApertureRule& r) { r.maxWidth = 0.59; }, false},
      {"minArea below area", [](ApertureRule& r) { r.minArea = 0.7; }, true},
      {"minArea above area", [](ApertureRule& r) { r.minArea = 0.73; }, false},
      {"maxArea above area", [](ApertureRule& r) { r.maxArea = 0.73; }, true},
      {"maxArea below area", [](ApertureRule& r) { r.maxArea = 0.7; }, false},
      {"maxPitch above pitch", [](ApertureRule& r) { r.maxPitch = 1.01; }, true},
      {"maxPitch below pitch", [](ApertureRule& r) { r.maxPitch = 0.99; }, false},
      {"disabled", [](ApertureRule& r) { r.disabled = true; }, false},
  };
  // The pad is turned by 90°: the limits read the long and short side, not the axes.
  const std::vector<PadRecord> pads =
      numbered({rect_pad(0, 0, 0, 1.2, 0.6, 90), rect_pad(0, 1, 0, 1.2, 0.6, 90)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh rule for each case keeps one case's limit from leaking into the next.
    std::vector<ApertureRule> rules{enabled_rule(RuleAction::Copy)};
    c.set(rules[0]);
    // The rule must be changed before this call, since the context is built from the rule list.
    // Both pads go in because one alone would have no pitch for the maxPitch cases.
    const RulePassContext ctx = build_rule_pass_context(rules, pads, {});
    EXPECT_EQ(match_rule(ctx, pads[0]) != nullptr, c.matches);
    // Applying the rule must agree with matching it: a rejected pad still yields an aperture, but
    // without a rule id and with kNoRuleAction. The 0 is the number of RuleAction::Copy.
    const StencilAperture a = apply_rule_to_pad(ctx, pads[0]);
    EXPECT_EQ(a.rule_id.has_value(), c.matches);
    EXPECT_EQ(a.action, c.matches ? 0 : kNoRuleAction);
  }
}

TEST(RuleMatching, FirstEnabledRuleInListOrderWins) {
  // The three copies differ just in what is set below. The first is disabled, the second allows an
  // area up to 0.1 against the pad's 1.0, so the search has to pass over both and reach the third.
  std::vector<ApertureRule> rules(3, enabled_rule(RuleAction::Copy));
  rules[0].id = "off";
  rules[0].disabled = true;
  rules[1].id = "too small";
  rules[1].maxArea = 0.1;
  rules[2].id = "fits";
  const std::vector<PadRecord> pads = numbered({rect_pad(0, 0, 0, 1, 1)});
  const auto out = apply_rules_to_side(rules, pads, {});
  EXPECT_EQ(out[0].rule_id, "fits");
  // The label joins the id of the winning rule and the name of its action.
  EXPECT_EQ(decision_source_label(out[0]), "fits · Copy");
}

// Pitch belongs to a group of pads of like size and shape, not to the single pad: each member gets
// the smallest centre distance found anywhere in its group.
TEST(PadPitch, SmallestDistanceWithinSameSizeAndShape) {
  struct Case {
    const char* name;
    std::vector<PadRecord> pads;
    std::optional<double> pitch_of_first;
  };
  std::vector<PadRecord> many;
  // 2001 equal pads spaced 0.5 apart would have a pitch of 0.5; one pad over the group limit of
  // 2000 makes the result empty instead.
  for (int i = 0; i < 2001; ++i) many.push_back(rect_pad(0, i * 0.5, 0, 0.3, 0.3));
  // The nearest pair is neither the first pair in x nor in list order.
  const std::vector<PadRecord> scattered{rect_pad(0, 0, 0, 0.3, 0.3), rect_pad(0, 10, 0, 0.3, 0.3),
                                         rect_pad(0, 0.5, 3, 0.3, 0.3),
                                         rect_pad(0, 10.2, 0.1, 0.3, 0.3)};
  // Centres 0.00005 apart count as the same place and give no pitch. In the case with a third pad
  // at 0.7, the smallest distance that counts is 0.7 - 0.00005 = 0.69995. In the scattered case
  // the first pad's nearest neighbour is about 3.04 away, yet it reports the 0.2236 between the
  // pads at x 10 and 10.2.
  const Case cases[] = {
      {"group of one", {rect_pad(0, 0, 0, 0.3, 0.3)}, std::nullopt},
      {"row of three",
       {rect_pad(0, 0, 0, 0.3, 0.3), rect_pad(0, 0.8, 0, 0.3, 0.3), rect_pad(0, 1.3, 0, 0.3, 0.3)},
       0.5},
      {"coincident centres only",
       {rect_pad(0, 0, 0, 0.3, 0.3), rect_pad(0, 0.00005, 0, 0.3, 0.3)},
       std::nullopt},
      {"coincident pair ignored, next pair counts",
       {rect_pad(0, 0, 0, 0.3, 0.3), rect_pad(0, 0.00005, 0, 0.3, 0.3),
        rect_pad(0, 0.7, 0, 0.3, 0.3)},
       0.69995},
      {"other size is another group",
       {rect_pad(0, 0, 0, 0.3, 0.3), rect_pad(0, 0.4, 0, 0.32, 0.3)},
       std::nullopt},
      {"same size to 0.01 mm is one group",
       {rect_pad(0, 0, 0, 0.3, 0.3), rect_pad(0, 0.4, 0, 0.302, 0.3)},
       0.4},
      {"width and height swapped is one group",
       {rect_pad(0, 0, 0, 0.3, 0.6), rect_pad(0, 0.9, 0, 0.6, 0.3)},
       0.9},
      {"other shape is another group",
       {rect_pad(0, 0, 0, 0.3, 0.3), rect_pad(0, 0.4, 0, 0.3, 0.3, 0, PadShape::Circle)},
       std::nullopt},
      {"more than 2000 pads: no pitch", many, std::nullopt},
      {"nearest pair found anywhere", scattered, std::hypot(0.2, 0.1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto pads = numbered(c.pads);
    // No rules are needed here, because the pitch groups come from the pads alone.
    const RulePassContext ctx = build_rule_pass_context({}, pads, {});
    const std::optional<double> p = pad_pitch(ctx, pads[0]);
    // This has to stop the test on a mismatch, because the expected value is dereferenced below
    // once p holds a value.
    ASSERT_EQ(p.has_value(), c.pitch_of_first.has_value());
    if (p) {
      EXPECT_NEAR(*p, *c.pitch_of_first, 1e-9);
    }
  }
}

TEST(RuleMatching, PadWithoutPitchNeverMeetsMaxPitch) {
  std::vector<ApertureRule> rules{enabled_rule(RuleAction::Copy), enabled_rule(RuleAction::Remove)};
  // The limit of 10 is generous, so the lone pad fails it for having no pitch and not for having a
  // large one. A missing pitch must not be read as 0, which would pass.
  rules[0].maxPitch = 10.0;
  rules[1].id = "fallback";
  const auto out = apply_rules_to_side(rules, numbered({rect_pad(0, 0, 0, 0.3, 0.3)}), {});
  EXPECT_EQ(out[0].rule_id, "fallback");
}

// One rule applied to a 2 × 1 pad at one angle. The expected numbers are given in the pad's frame
// and so do not change with the rotation.
struct ActionCase {
  const char* name;
  ApertureRule rule;
  double rotation;
  double area;              // expected opening area
  double frame_w, frame_h;  // expected extent of the opening in the pad's own frame
  // Number of rings in the resulting outline; 1 means the opening stayed in one piece without
  // holes.
  std::size_t rings;
};

TEST(RuleActions, ShapeOfTheOpeningOnAxisAndTurnedPads) {
  // The setter is a template parameter, not a function pointer, because the round-corner case
  // captures rc.
  auto with = [](RuleAction a, auto set) {
    ApertureRule r = enabled_rule(a);
    set(r);
    return r;
  };
  const double rc = 0.2;  // corner radius
  // Rounded 2 × 1 rectangle: the corners lose (4 - π)·r², less the chord loss of 0.15-rad arcs.
  const double rounded = 2.0 - (4 - std::numbers::pi) * rc * rc;
  std::vector<ActionCase> cases;
  // The angles 0 and 90 keep the sides on the board axes. At 30 they do not, which shows up any
  // step that works on board axes instead of the pad's.
  for (double rot : {0.0, 90.0, 30.0}) {
    cases.push_back({"copy", enabled_rule(RuleAction::Copy), rot, 2.0, 2.0, 1.0, 1});
    // The long side becomes 2 × 0.8 = 1.6 and the short side 1 × 0.5 = 0.5, so the area is 0.8.
    cases.push_back({"scale 80 % x, 50 % y",
                     with(RuleAction::Scale,
                          [](ApertureRule& r) {
                            r.scaleX = 80;
                            r.scaleY = 50;
                          }),
                     rot, 0.8, 1.6, 0.5, 1});
    // An inset moves each edge by 0.1, so each side loses 0.2: 2 becomes 1.8 and 1 becomes 0.8.
    // The expected area is their full product, since shrinking costs nothing at the corners.
    cases.push_back({"offset -0.1 (bevelled)",
                     with(RuleAction::Offset, [](ApertureRule& r) { r.offsetMm = -0.1; }), rot,
                     1.8 * 0.8, 1.8, 0.8, 1});
    cases.push_back({"round corners",
                     with(RuleAction::RoundCorners, [&](ApertureRule& r) { r.cornerRadius = rc; }),
                     rot, rounded, 2.0, 1.0, 1});
    // Radius 0 has to give the plain rectangle back, not an empty opening.
    cases.push_back({"round corners radius 0",
                     with(RuleAction::RoundCorners, [](ApertureRule& r) { r.cornerRadius = 0; }),
                     rot, 2.0, 2.0, 1.0, 1});
  }
  for (const ActionCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " at " << c.rotation << "°");
    // The pad sits at (5, 3), away from the origin, so an action that turned or scaled about the
    // origin would fail the centring checks below.
    const PadRecord pad = rect_pad(1, 5, 3, 2.0, 1.0, c.rotation);
    const auto out = apply_rules_to_side({c.rule}, {pad}, {});
    ASSERT_EQ(out.size(), 1u);
    const StencilAperture& a = out[0];
    EXPECT_EQ(a.outline.size(), c.rings);
    // The tolerance leaves room for corners made of straight chords, which lose roughly 0.0005 at
    // radius 0.2.
    EXPECT_NEAR(a.area, c.area, 2e-3);
    const BBox b = frame_box(pad, a.outline);
    EXPECT_NEAR(b.max_x - b.min_x, c.frame_w, 2e-5);
    EXPECT_NEAR(b.max_y - b.min_y, c.frame_h, 2e-5);
    EXPECT_NEAR((b.max_x + b.min_x) / 2, 0.0, 2e-5);  // still centred on the pad
    EXPECT_NEAR((b.max_y + b.min_y) / 2, 0.0, 2e-5);
    // The two outlines are equal because the default spec applies no shrink. They part only when a
    // shrink factor differs from 1.
    EXPECT_EQ(a.outline, a.base_outline);
    EXPECT_EQ(a.rule_id, "R");
    EXPECT_EQ(a.action, static_cast<std::uint8_t>(c.rule.action));
  }
}

TEST(RuleActions, FinePitchRuleNarrowsTheShortSideInEveryFrameOrientation) {
  // The built-in fine-pitch rule on a row of four pads at 0.5 mm pitch across their short
  // side, the pad frame given either way round and turned.
  ApertureRule fine = default_rules()[0];
  // The built-in rules come disabled and would match nothing without this.
  fine.disabled = false;
  struct Case {
    const char* name;
    double w, h, rot;
    double short_side, long_side;  // expected opening
  };
  // The rule scales the short side to 90 %: 0.25 × 0.9 = 0.225, with the long side kept at 1.5. In
  // the last case the short side of 0.4 is over the rule's maximum width of 0.35, so the pad stays
  // as it is.
  const Case cases[] = {
      {"width 0.25, height 1.5", 0.25, 1.5, 0, 0.225, 1.5},
      {"width 1.5, height 0.25", 1.5, 0.25, 0, 0.225, 1.5},
      {"width 0.25, height 1.5 at 30°", 0.25, 1.5, 30, 0.225, 1.5},
      {"width 1.5, height 0.25 at 30°", 1.5, 0.25, 30, 0.225, 1.5},
      {"width 0.25, height 1.5 at 45°", 0.25, 1.5, 45, 0.225, 1.5},
      {"width 1.5, height 0.25 at 45°", 1.5, 0.25, 45, 0.225, 1.5},
      {"a pad 0.4 wide is left alone", 0.4, 1.5, 0, 0.4, 1.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The row runs along the short side, turned with the pads.
    const double r = c.rot * std::numbers::pi / 180.0;
    // Unit vector along the short side in the pad frame: (1, 0) if the width is the smaller side,
    // else (0, 1).
    const double ux = c.w < c.h ? 1.0 : 0.0, uy = 1.0 - ux;
    // The vector is turned with the pad and made 0.5 long. At 30° with the width as short side it
    // is (0.433, 0.25), which keeps the centre distance at 0.5 and so under the rule's maxPitch of
    // 0.55.
    const Point step{0.5 * (ux * std::cos(r) - uy * std::sin(r)),
                     0.5 * (ux * std::sin(r) + uy * std::cos(r))};
    std::vector<PadRecord> row;
    for (int k = 0; k < 4; ++k)
      row.push_back(rect_pad(0, 10 + k * step.x, 5 + k * step.y, c.w, c.h, c.rot));
    const auto out = apply_rules_to_side({fine}, numbered(row), {});
    for (const StencilAperture& a : out) {
      const BBox b = frame_box(a.pad, a.outline);
      const double fw = b.max_x - b.min_x, fh = b.max_y - b.min_y;
      // Smaller and larger extent are compared instead of x and y, because the short side lies on
      // either frame axis depending on the case.
      EXPECT_NEAR(std::min(fw, fh), c.short_side, 1e-9);
      EXPECT_NEAR(std::max(fw, fh), c.long_side, 1e-9);
      // True for the narrowed pads (0.225) and false for the 0.4 pad, which no rule may claim.
      EXPECT_EQ(a.rule_id.has_value(), c.short_side < 0.4);
    }
  }
}

TEST(RuleActions, ScaleFactorsReadAlongTheLongAndTheShortSide) {
  // scaleX 80 along the long side, scaleY 50 along the short side: a 2 × 1 pad and the same
  // pad written 1 × 2 turned by 90° give the same opening.
  ApertureRule scale = enabled_rule(RuleAction::Scale);
  scale.scaleX = 80;
  scale.scaleY = 50;
  const auto wide = apply_rules_to_side({scale}, {rect_pad(1, 0, 0, 2, 1)}, {});
  const auto tall = apply_rules_to_side({scale}, {rect_pad(1, 0, 0, 1, 2, 90)}, {});
  for (const auto* out : {&wide, &tall}) {
    // The board-axis box is enough here, because the long side of both pads ends up along board x.
    const BBox b = polygons_bbox((*out)[0].outline);
    EXPECT_NEAR(b.max_x - b.min_x, 1.6, 1e-9);
    EXPECT_NEAR(b.max_y - b.min_y, 0.5, 1e-9);
  }
  // A square pad's long side is its x axis.
  const auto square = apply_rules_to_side({scale}, {rect_pad(1, 0, 0, 1, 1)}, {});
  // With equal sides there is no long side to find, so scaleX goes to x: 1 × 0.8 = 0.8, and scaleY
  // to y: 1 × 0.5 = 0.5.
  const BBox b = polygons_bbox(square[0].outline);
  EXPECT_NEAR(b.max_x - b.min_x, 0.8, 1e-9);
  EXPECT_NEAR(b.max_y - b.min_y, 0.5, 1e-9);
}

TEST(RuleActions, OffsetCutsSquareCornersAndRemoveLeavesNothing) {
  const PadRecord pad = rect_pad(1, 0, 0, 1, 1);
  // Growing by 0.1 adds 4 × 0.1 = 0.4 along the edges. Square corners would add another 4 × 0.01,
  // bevelled ones add about 0.02, and the tolerance is tight enough to tell these apart.
  ApertureRule grow = enabled_rule(RuleAction::Offset);
  grow.offsetMm = 0.1;
  const auto grown = apply_rules_to_side({grow}, {pad}, {});
  EXPECT_NEAR(grown[0].area, 1.4206, 2e-3);  // bevelled: not the 1.44 of a square corner

  const auto removed = apply_rules_to_side({enabled_rule(RuleAction::Remove)}, {pad}, {});
  // A removed pad still gets a result entry that names its rule. Its empty outline raises no ratio
  // warning, although both ratios are 0.
  EXPECT_TRUE(removed[0].outline.empty());
  EXPECT_EQ(removed[0].area, 0.0);
  EXPECT_EQ(removed[0].area_ratio, 0.0);
  EXPECT_TRUE(removed[0].warnings.empty());
  EXPECT_EQ(decision_source_label(removed[0]), "R · Remove");
}

TEST(RuleActions, HomePlateCutsTheNotchFacingTheComponentBody) {
  // The tests pick built-in rules by position, so a change in the order of default_rules() changes
  // what is tested here. This one asks for a notch depth of 20 % and a width of 100 %.
  ApertureRule rule = default_rules()[3];
  rule.disabled = false;
  struct Case {
    const char* name;
    double rotation;
    Point other_pad;           // the component's second pad; its centre decides the body side
    std::vector<Point> notch;  // expected triangle in board coordinates
  };
  // The apex lies 20 % of 0.9 = 0.18 inside the edge at 0.45, hence 0.27. The base lies 0.01
  // outside the edge, at 0.46, and reaches 0.01 past both ends of the 1.0 side, hence ±0.51. The
  // turned cases are the same points rotated by 90°: (0.46, -0.51) becomes (0.51, 0.46).
  const Case cases[] = {
      {"body to the right", 0, {1.6, 0}, {{0.46, -0.51}, {0.46, 0.51}, {0.27, 0}}},
      {"body to the left", 0, {-1.6, 0}, {{-0.46, -0.51}, {-0.46, 0.51}, {-0.27, 0}}},
      // Turned by 90°: the pad's x axis points up; the body above is along +x of the frame.
      {"turned pad, body above", 90, {0, 1.6}, {{0.51, 0.46}, {-0.51, 0.46}, {0, 0.27}}},
      {"turned pad, body below", 90, {0, -1.6}, {{0.51, -0.46}, {-0.51, -0.46}, {0, -0.27}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<PadRecord> pads =
        numbered({rect_pad(0, 0, 0, 0.9, 1.0, c.rotation, PadShape::Rectangle, "C1"),
                  rect_pad(0, c.other_pad.x, c.other_pad.y, 0.9, 1.0, c.rotation,
                           PadShape::Rectangle, "C1")});
    const RulePassContext ctx = build_rule_pass_context(std::span(&rule, 1), pads, {});
    // Components are keyed by designator and hold sums of pad centres, so the centre is the sum
    // divided by the pad count. For the first case that is (0 + 1.6) / 2 = 0.8.
    const auto& comp = ctx.components.at("C1");
    // pads[0] sits at the origin, so the component centre is the vector towards the body.
    const PolygonSet cut = v_notch_cut(pads[0], comp.sum_x / 2, comp.sum_y / 2, 20, 100);
    ASSERT_EQ(cut.size(), 1u);
    ASSERT_EQ(cut[0].size(), 3u);
    // The points are compared by index, so their order counts too: the two base corners first,
    // then the apex.
    for (std::size_t k = 0; k < 3; ++k) {
      EXPECT_NEAR(cut[0][k].x, c.notch[k].x, 1e-9);
      EXPECT_NEAR(cut[0][k].y, c.notch[k].y, 1e-9);
    }
    // The same notch is now cut through the whole rule path, where the direction comes from the
    // context and the percentages from the rule.
    const StencilAperture a = apply_rule_to_pad(ctx, pads[0]);
    // The notch takes away the triangle's part inside the pad: base 1.0, depth 0.18.
    // The part of the triangle inside the pad: depth 0.18, width 1.02 × 0.18 / 0.19 at the edge.
    EXPECT_NEAR(a.area, 0.9 - 0.5 * 0.18 * (1.02 * 0.18 / 0.19), 1e-6);
    EXPECT_TRUE(a.warnings.empty());
    EXPECT_FALSE(a.needs_review);
    EXPECT_EQ(decision_source_label(a), "片式阻容防锡珠 V凹 · HomePlate");
  }
}

TEST(RuleActions, HomePlateWithoutBodyDirectionKeepsThePadAndAsksForReview) {
  ApertureRule rule = default_rules()[3];
  rule.disabled = false;
  // The rule itself must not ask for review; otherwise the flag checked below would be set without
  // the missing direction causing it.
  ASSERT_FALSE(rule.requireReview);
  const char* fallback = "防锡珠：无位号，无法判断器件本体方向，暂按 1:1 开孔，请人工确认";
  struct Case {
    const char* name;
    std::vector<PadRecord> pads;
  };
  // In each case there is no vector from the first pad to a component centre: no component at all,
  // a component whose centre is the pad's own, or two pads at one spot. All of them give the full
  // 0.9 × 1.0 pad and the same message.
  const Case cases[] = {
      {"no designator", {rect_pad(0, 0, 0, 0.9, 1.0), rect_pad(0, 1.6, 0, 0.9, 1.0)}},
      {"component of one pad", {rect_pad(0, 0, 0, 0.9, 1.0, 0, PadShape::Rectangle, "R1")}},
      {"centre on the pad",
       {rect_pad(0, 0, 0, 0.9, 1.0, 0, PadShape::Rectangle, "R1"),
        rect_pad(0, 0, 0, 0.9, 1.0, 0, PadShape::Rectangle, "R1")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto out = apply_rules_to_side({rule}, numbered(c.pads), {});
    EXPECT_NEAR(out[0].area, 0.9, 1e-12);
    ASSERT_FALSE(out[0].warnings.empty());
    EXPECT_EQ(out[0].warnings[0], fallback);
    EXPECT_TRUE(out[0].needs_review);
  }
}

// A side is divided into equal cells no longer than the cell size, and a bridge is laid on each
// inner border. A side of 5 with 2 mm cells gives three cells of 1.667 and two bridges; a side of
// 1.5 fits in one cell and gets none.
TEST(RuleActions, GridBridgesSplitLargePadsIntoWindows) {
  ApertureRule rule = enabled_rule(RuleAction::Bridge);  // 2 mm cells, 0.3 mm bridges
  struct Case {
    const char* name;
    PadRecord pad;
    std::size_t bridges;
    std::size_t windows;
    double area;
  };
  // The four crossings are subtracted twice with the bars and so are added back once: 25 - 6 + 4 ×
  // 0.09 = 19.36, which is (5 - 0.6)². The 5 × 1.5 pad has two bars and no crossing: 7.5 - 0.9 =
  // 6.6.
  const Case cases[] = {
      {"5 × 5: 2 + 2 bridges, 9 windows", rect_pad(1, 0, 0, 5, 5), 4, 9,
       25 - 2 * 2 * 0.3 * 5 + 4 * 0.09},
      {"5 × 5 turned 45°", rect_pad(1, 2, 2, 5, 5, 45), 4, 9, 25 - 2 * 2 * 0.3 * 5 + 4 * 0.09},
      {"1.5 × 1.5: one cell, unchanged", rect_pad(1, 0, 0, 1.5, 1.5), 0, 1, 2.25},
      {"5 × 1.5: two vertical bridges", rect_pad(1, 0, 0, 5, 1.5, 90), 2, 3, 7.5 - 2 * 0.3 * 1.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PolygonSet bridges = grid_bridges(c.pad, rule.bridgeCell, rule.bridgeWidth);
    EXPECT_EQ(bridges.size(), c.bridges);
    const auto out = apply_rules_to_side({rule}, {c.pad}, {});
    EXPECT_EQ(out[0].outline.size(), c.windows);
    EXPECT_NEAR(out[0].area, c.area, 1e-4);
  }
  // The vertical bridges of the 5 × 5 pad sit at ±0.833 mm.
  const PolygonSet b = grid_bridges(rect_pad(1, 0, 0, 5, 5), 2, 0.3);
  // The first two points of a bridge ring lie on opposite sides of its centre line, so the mean of
  // their x is the bridge position. The 5 mm side starts at -2.5, and one cell of 5/3 further is
  // -5/6.
  EXPECT_NEAR((b[0][0].x + b[0][1].x) / 2, -5.0 / 6, 1e-9);
  EXPECT_NEAR((b[1][0].x + b[1][1].x) / 2, 5.0 / 6, 1e-9);
  // The bars run past the pad so that the cut goes clean through its edge and does not depend on
  // coinciding borders.
  EXPECT_NEAR(b[0][0].y, -2.55, 1e-9);  // 0.05 mm beyond the pad
}

TEST(RuleActions, AnOpeningTheRuleErasesIsFlaggedForReview) {
  struct Case {
    const char* name;
    RuleAction action;
    double value;
    const char* warning;
  };
  // The short side is 0.6, so a radius of 0.35 is over its half of 0.3 and an inset of 0.6 goes
  // past the middle. The messages give the inset as a positive length with three decimals.
  const Case cases[] = {
      {"corner radius over half the short side", RuleAction::RoundCorners, 0.35,
       "规则「R」圆角 R0.350mm 超过焊盘短边一半，开口被完全消除，请人工确认"},
      {"inset deeper than half the pad", RuleAction::Offset, -0.6,
       "规则「R」内缩 0.600mm 过大，开口被完全消除，请人工确认"},
      {"scaled to nothing", RuleAction::Scale, 0.0,
       "规则「R」(Scale) 使开口被完全消除，请人工确认"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ApertureRule rule = enabled_rule(c.action);
    rule.cornerRadius = c.value;
    rule.offsetMm = c.value;
    rule.scaleX = c.value;
    const auto out = apply_rules_to_side({rule}, {rect_pad(1, 0, 0, 1.2, 0.6)}, {});
    EXPECT_NEAR(out[0].area, 0.0, 1e-9);
    ASSERT_FALSE(out[0].warnings.empty());
    // The message about the erased opening comes first, ahead of anything the ratio checks may
    // add.
    EXPECT_EQ(out[0].warnings[0], c.warning);
    EXPECT_TRUE(out[0].needs_review);
  }
  // Removing on purpose is not an accident.
  const auto removed =
      apply_rules_to_side({enabled_rule(RuleAction::Remove)}, {rect_pad(1, 0, 0, 1, 1)}, {});
  EXPECT_FALSE(removed[0].needs_review);
}

TEST(OpenModes, OneToOneModesCopyThePadWhateverTheRules) {
  // Remove is chosen because its effect is plain: a mode that did run the rules would leave an
  // empty outline.
  ApertureRule remove = enabled_rule(RuleAction::Remove);
  const std::vector<PadRecord> pads =
      numbered({rect_pad(0, 0, 0, 1, 0.5), rect_pad(0, 4, 2, 1, 0.5, 45)});
  for (OpenMode mode :
       {OpenMode::CompanyStandard, OpenMode::OneToOneExposed, OpenMode::MergeOnly}) {
    SCOPED_TRACE(open_mode_name(mode));
    StencilSpec spec;
    spec.openMode = mode;
    const auto out = apply_rules_to_side({remove}, pads, spec);
    ASSERT_EQ(out.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
      // CompanyStandard is the contrast case, where the rules do run. The other two modes return
      // the pad outline point for point, with no trace of a rule.
      if (mode == OpenMode::CompanyStandard) {
        EXPECT_TRUE(out[i].outline.empty());
      } else {
        EXPECT_EQ(out[i].outline, PolygonSet{pads[i].outline});
        EXPECT_FALSE(out[i].rule_id);
        EXPECT_EQ(out[i].action, kNoRuleAction);
        EXPECT_EQ(decision_source_label(out[i]), "1:1");
      }
    }
  }
}

TEST(OpenModes, DefaultRulesCopyEveryPad) {
  // Once enabled, some built-in rules would fit these pads: the 3 × 3 pad is over the 4 mm²
  // minimum, and the C1 pads meet the size limits of the notch rule. Plain copies therefore show
  // that the rules are off by default.
  const std::vector<PadRecord> pads =
      numbered({rect_pad(0, 0, 0, 3, 3), rect_pad(0, 5, 0, 1.0, 0.6, 0, PadShape::Rectangle, "C1"),
                rect_pad(0, 6.6, 0, 1.0, 0.6, 0, PadShape::Rectangle, "C1")});
  const auto out = apply_rules_to_side(default_rules(), pads, {});
  for (std::size_t i = 0; i < pads.size(); ++i) {
    EXPECT_EQ(out[i].outline, PolygonSet{pads[i].outline});
    EXPECT_FALSE(out[i].rule_id);
    EXPECT_EQ(out[i].action, kNoRuleAction);
    EXPECT_TRUE(out[i].warnings.empty());
  }
}

TEST(OpenModes, ShrinkScalesAboutThePadsBoxCentreInEveryMode) {
  // Pads' box spans x -1..11, y -0.5..4.5: centre (5, 2).
  const std::vector<PadRecord> pads = numbered({rect_pad(0, 0, 0, 2, 1), rect_pad(0, 10, 4, 2, 1)});
  ApertureRule scale = enabled_rule(RuleAction::Scale);
  scale.scaleY = 50;
  for (OpenMode mode :
       {OpenMode::CompanyStandard, OpenMode::OneToOneExposed, OpenMode::MergeOnly}) {
    SCOPED_TRACE(open_mode_name(mode));
    StencilSpec spec;
    spec.openMode = mode;
    // The two factors differ and lie on opposite sides of 1, so swapping the axes would be
    // noticed.
    spec.shrinkX = 1.002;
    spec.shrinkY = 0.999;
    const auto out = apply_rules_to_side({scale}, pads, spec);
    // The rule halves the height of 1 in CompanyStandard; the other modes skip it and keep 1.
    const double h = mode == OpenMode::CompanyStandard ? 0.5 : 1.0;
    for (std::size_t i = 0; i < 2; ++i) {
      const BBox base = polygons_bbox(out[i].base_outline);
      const BBox cut = polygons_bbox(out[i].outline);
      EXPECT_NEAR(base.max_y - base.min_y, h, 1e-9);  // the rule result, unscaled
      // Each opening moves as well as changes size, because the centre is shared by all pads. A
      // left edge at -1 goes to 5 + 1.002 × (-6) = -1.012.
      EXPECT_NEAR(cut.min_x, 5 + 1.002 * (base.min_x - 5), 1e-12);
      EXPECT_NEAR(cut.max_y, 2 + 0.999 * (base.max_y - 2), 1e-12);
    }
  }
  // Factors within 1e-9 of 1 change nothing.
  StencilSpec nearly;
  // Applied to the second pad, this factor would shift its edges by up to 3e-9. The exact
  // comparison below would catch that, so the step really has to be skipped.
  nearly.shrinkX = 1.0 + 5e-10;
  const auto out = apply_rules_to_side({}, pads, nearly);
  EXPECT_EQ(out[1].outline, PolygonSet{pads[1].outline});
}

TEST(RulePass, ResultsFollowPadOrderWhateverTheScheduling) {
  std::vector<PadRecord> pads;
  // A grid of 60 columns and 50 rows with slightly varying widths and four angles, so that
  // neighbouring results differ and a swapped pair can be seen.
  for (int i = 0; i < 3000; ++i)
    pads.push_back(
        rect_pad(0, (i % 60) * 1.0, (i / 60) * 1.0, 0.5 + 0.001 * (i % 7), 0.4, (i % 4) * 30.0));
  pads = numbered(pads);
  ApertureRule offset = enabled_rule(RuleAction::Offset);
  offset.offsetMm = -0.03;
  const auto first = apply_rules_to_side({offset}, pads, {});
  const auto second = apply_rules_to_side({offset}, pads, {});
  ASSERT_EQ(first.size(), pads.size());
  for (std::size_t i = 0; i < pads.size(); ++i) {
    // A hard assertion ends the loop at the first mismatch and so avoids thousands of repeated
    // failures.
    ASSERT_EQ(first[i].pad.id, pads[i].id);
    ASSERT_EQ(first[i].outline, second[i].outline);
  }
  // An empty pad list is valid input and gives an empty result.
  EXPECT_TRUE(apply_rules_to_side({offset}, {}, {}).empty());
}

}  // namespace
}  // namespace kv
