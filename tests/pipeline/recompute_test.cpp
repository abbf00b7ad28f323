/*
 * Runs recompute_apertures on small boards and checks which source decides each opening (manual
 * edit, then library, then rule) and that review findings and glue dots follow the final openings.
 * A test fills an Inputs, changes what it cares about and calls run, which hands over the whole
 * set. Edits are keyed by pad id, which numbered counts from 1 on each side, while the result
 * lists are indexed from 0: pad 3 is top_apertures[2]. The last test runs one set of inputs twice
 * and demands equal results.
 */
#include "pipeline/recompute.h"

#include <gtest/gtest.h>

#include "core/geometry/kernel.h"
#include "rules/stencil.h"
#include "support/stencil_builders.h"

namespace kv {
namespace {

using test::numbered;
using test::rect_pad;
using test::turned_rect;
using test::via;

struct Inputs {
  // Shared, so a copied Inputs points to the same board, and pads changed through one copy show in
  // the other.
  std::shared_ptr<Board> board = std::make_shared<Board>();
  std::vector<ApertureRule> rules;
  StencilSpec spec;
  ManualEditSnapshot edits;
  bool use_library = true;
  std::vector<ExperienceEntry> library;
  std::vector<StepRegion> regions;
  DfmSettings dfm;
  GlueSettings glue;

  // The generation takes no part in the decisions; it only has to come back in the result.
  RecomputeResult run(std::uint64_t generation = 7) const {
    return recompute_apertures(generation, board, rules, spec, edits, use_library, library, regions,
                               dfm, glue);
  }
};

ApertureRule inset_rule() {
  ApertureRule r;
  r.id = "内缩";
  r.action = RuleAction::Offset;
  r.offsetMm = -0.05;
  r.requireReview = true;
  return r;
}

ExperienceEntry entry(double sx, double sy, PolygonSet local) {
  ExperienceEntry e;
  e.sizeX = sx;
  e.sizeY = sy;
  e.shape = PadShape::Rectangle;
  e.localOutline = std::move(local);
  e.enabled = true;
  return e;
}

// Floating point values are compared exactly too, with no tolerance, since two runs on equal
// inputs may not differ at all.
void expect_same(const StencilAperture& a, const StencilAperture& b) {
  EXPECT_EQ(a.pad.id, b.pad.id);
  EXPECT_EQ(a.outline, b.outline);
  EXPECT_EQ(a.base_outline, b.base_outline);
  EXPECT_EQ(a.warnings, b.warnings);
  EXPECT_EQ(a.rule_id, b.rule_id);
  EXPECT_EQ(a.area, b.area);
  EXPECT_EQ(a.area_ratio, b.area_ratio);
  EXPECT_EQ(a.aspect_ratio, b.aspect_ratio);
  EXPECT_EQ(a.needs_review, b.needs_review);
  EXPECT_EQ(a.source, b.source);
  EXPECT_EQ(a.action, b.action);
}

// Four 1.0 × 0.6 pads in a row on the top side; the library knows the size (and, for the
// swapped test, the size turned), pad 1 has a manual override.
Inputs precedence_inputs() {
  Inputs in;
  // Pads 1 and 2 are 1.0 × 0.6, pad 3 is 0.6 × 1.0 and pad 4 is 0.8 × 0.8, which fits no entry and
  // so is left to the rule.
  in.board->top_pads = numbered({rect_pad(0, 0, 0, 1.0, 0.6), rect_pad(0, 5, 0, 1.0, 0.6),
                                 rect_pad(0, 10, 0, 0.6, 1.0), rect_pad(0, 15, 0, 0.8, 0.8)});
  in.rules = {inset_rule()};
  // Library: a 0.9 × 0.5 opening for 1.0 × 0.6 pads (within 0.015 mm).
  in.library = {entry(1.01, 0.595, {turned_rect(0, 0, 0.9, 0.5)})};
  // Pad 1 has the size of the library entry as well, which makes it the case where edit and
  // library compete.
  in.edits.top_overrides[1] = {turned_rect(0, 0, 0.3, 0.3)};
  return in;
}

TEST(Recompute, OverrideBeatsLibraryBeatsRule) {
  const Inputs in = precedence_inputs();
  const RecomputeResult r = in.run();
  ASSERT_EQ(r.top_apertures.size(), 4u);
  struct Row {
    ApertureSource source;
    double w, h;  // box of the final opening
    const char* label;
  };
  const Row rows[] = {
      {ApertureSource::Manual, 0.3, 0.3, "人工"},
      {ApertureSource::Experience, 0.9, 0.5, "经验库"},
      // The entry was made for 1.0 × 0.6; on the 0.6 × 1.0 pad it is turned a quarter turn.
      {ApertureSource::Experience, 0.5, 0.9, "经验库"},
      {ApertureSource::Rule, 0.7, 0.7, "内缩 · Offset"},
  };
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i + 1);
    const StencilAperture& a = r.top_apertures[i];
    EXPECT_EQ(a.pad.id, i + 1);
    EXPECT_EQ(a.source, rows[i].source);
    EXPECT_EQ(decision_source_label(a), rows[i].label);
    const BBox b = polygons_bbox(a.outline);
    EXPECT_NEAR(b.max_x - b.min_x, rows[i].w, 1e-5);
    EXPECT_NEAR(b.max_y - b.min_y, rows[i].h, 1e-5);
    EXPECT_NEAR((b.min_x + b.max_x) / 2, a.pad.center.x, 1e-5);
    // Replaced openings keep no rule warning and never wait for review.
    if (rows[i].source != ApertureSource::Rule) {
      EXPECT_FALSE(a.needs_review);
      EXPECT_FALSE(a.rule_id);
      EXPECT_EQ(a.action, kNoRuleAction);
      EXPECT_EQ(a.outline, a.base_outline);
    } else {
      EXPECT_TRUE(a.needs_review);
    }
  }
  EXPECT_EQ(r.generation, 7u);
}

// Pads 2 and 3 match the entry and fall back to the rule without it; the manual edit on pad 1 does
// not depend on the switch.
TEST(Recompute, LibraryIsUsedOnlyWhenSwitchedOn) {
  Inputs in = precedence_inputs();
  in.use_library = false;
  const RecomputeResult r = in.run();
  EXPECT_EQ(r.top_apertures[0].source, ApertureSource::Manual);
  EXPECT_EQ(r.top_apertures[1].source, ApertureSource::Rule);
  EXPECT_EQ(r.top_apertures[2].source, ApertureSource::Rule);
}

TEST(Recompute, OverridesAndConfirmationsBelongToTheirSide) {
  Inputs in;
  in.rules = {inset_rule()};
  in.board->top_pads = numbered({rect_pad(0, 0, 0, 1, 1), rect_pad(0, 5, 0, 1, 1)});
  in.board->bottom_pads = numbered({rect_pad(0, 0, 0, 1, 1), rect_pad(0, 5, 0, 1, 1)});
  // An empty set is still an override, unlike a pad that has no key in the map.
  in.edits.top_overrides[1] = {};                          // no opening on top pad 1
  in.edits.top_overrides[99] = {turned_rect(0, 0, 1, 1)};  // no such pad
  // Overrides are in board coordinates, while library outlines lie around the origin: this one is
  // centred at x = 5, where bottom pad 2 is.
  in.edits.bot_overrides[2] = {turned_rect(5, 0, 0.5, 0.5)};
  in.edits.top_confirmed = {2};
  in.edits.bot_confirmed = {1};
  const RecomputeResult r = in.run();
  ASSERT_EQ(r.top_apertures.size(), 2u);
  ASSERT_EQ(r.bottom_apertures.size(), 2u);

  EXPECT_EQ(r.top_apertures[0].source, ApertureSource::Manual);
  EXPECT_TRUE(r.top_apertures[0].outline.empty());
  EXPECT_EQ(r.top_apertures[0].area, 0.0);
  // Confirmed: out of review, still the rule's opening and label.
  EXPECT_EQ(r.top_apertures[1].source, ApertureSource::Rule);
  EXPECT_FALSE(r.top_apertures[1].needs_review);
  EXPECT_EQ(decision_source_label(r.top_apertures[1]), "内缩 · Offset");

  EXPECT_EQ(r.bottom_apertures[0].source, ApertureSource::Rule);  // top override of id 1 ignored
  EXPECT_FALSE(r.bottom_apertures[0].needs_review);
  EXPECT_EQ(r.bottom_apertures[1].source, ApertureSource::Manual);
  EXPECT_NEAR(r.bottom_apertures[1].area, 0.25, 1e-12);

  // Review findings only for the unconfirmed rule openings.
  EXPECT_EQ(r.top_dfm.by_kind.count(DfmIssueKind::ManualReview), 0u);
  // Each side has one manual and one confirmed opening, so nothing is left to review on either.
  ASSERT_EQ(r.bottom_dfm.by_kind.count(DfmIssueKind::ManualReview), 0u);
}

TEST(Recompute, ReviewAndGlueSeeTheFinalOpenings) {
  Inputs in;
  in.glue.enabled = true;
  in.board->holes = {via(20, 0, 0.3)};
  // Pad 3 covers x from 17.5 to 18.5 and misses the via at 20, so the via finding can come only
  // from the edited opening, which covers 19.5 to 20.5.
  in.board->top_pads = numbered(
      {rect_pad(0, 0, 0, 1.0, 0.6), rect_pad(0, 1.6, 0, 1.0, 0.6), rect_pad(0, 18, 0, 1, 1)});
  // The user moved opening 3 onto the via.
  in.edits.top_overrides[3] = {turned_rect(20, 0, 1, 1)};
  const RecomputeResult r = in.run();
  ASSERT_EQ(r.top_dfm.by_kind.count(DfmIssueKind::ViaInside), 1u);
  EXPECT_EQ(r.top_dfm.issues[0].title, "#3 开口内含过孔 Ø0.30mm");
  ASSERT_EQ(r.top_glue.size(), 1u);
  // Midway between pads 1 and 2: (0 + 1.6) / 2 = 0.8.
  EXPECT_NEAR(r.top_glue[0].center.x, 0.8, 1e-12);

  // An empty side gives empty lists.
  EXPECT_TRUE(r.bottom_apertures.empty());
  EXPECT_TRUE(r.bottom_dfm.issues.empty());
  EXPECT_TRUE(r.bottom_glue.empty());

  // Without a board there is nothing to decide.
  Inputs none = in;
  none.board = nullptr;
  const RecomputeResult empty = none.run(3);
  EXPECT_TRUE(empty.top_apertures.empty());
  EXPECT_EQ(empty.generation, 3u);
}

TEST(Recompute, SameInputsGiveTheSameResult) {
  Inputs in = precedence_inputs();
  in.glue.enabled = true;
  in.board->holes = {via(5, 0, 0.3)};
  std::vector<PadRecord> pads;
  for (int i = 0; i < 600; ++i) {
    // Rows of 30 pads, 1.6 by 1.3 apart and turned by 0, 45 and 90 degrees in turn; i / 2 below
    // gives two neighbours the same text, so pads 0 and 1 both get C0.
    const double x = (i % 30) * 1.6, y = (i / 30) * 1.3;
    pads.push_back(rect_pad(0, x, y, 1.0, 0.6, (i % 3) * 45.0, PadShape::Rectangle,
                            "C" + std::to_string(i / 2)));
  }
  in.board->bottom_pads = numbered(pads);
  in.rules.push_back(default_rules()[3]);
  in.rules.back().disabled = false;
  in.edits.bot_confirmed = {5, 6};
  const RecomputeResult a = in.run(1);
  const RecomputeResult b = in.run(2);
  ASSERT_EQ(a.top_apertures.size(), b.top_apertures.size());
  ASSERT_EQ(a.bottom_apertures.size(), b.bottom_apertures.size());
  for (std::size_t i = 0; i < a.top_apertures.size(); ++i)
    expect_same(a.top_apertures[i], b.top_apertures[i]);
  for (std::size_t i = 0; i < a.bottom_apertures.size(); ++i)
    expect_same(a.bottom_apertures[i], b.bottom_apertures[i]);
  EXPECT_EQ(a.top_dfm, b.top_dfm);
  EXPECT_EQ(a.bottom_dfm, b.bottom_dfm);
  // Without this and the glue check below, two empty lists would pass as equal.
  EXPECT_FALSE(a.bottom_dfm.issues.empty());
  EXPECT_EQ(a.top_glue, b.top_glue);
  EXPECT_EQ(a.bottom_glue, b.bottom_glue);
  EXPECT_FALSE(a.bottom_glue.empty());
  EXPECT_EQ(a.generation, 1u);
  EXPECT_EQ(b.generation, 2u);
}

}  // namespace
}  // namespace kv
