// The batch edit of the selected openings and its nineteen edits.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

#include "app/aperture_edits.h"
#include "app/selection_edit.h"
#include "edit_test_support.h"
#include "rules/templates.h"

namespace kv {
namespace {

using test::box_of;
using test::EditTest;
using test::make_pad;
using test::near_sets;
using test::opening;

// Used both for coordinates in mm and for areas in mm².
constexpr double kTol = 1e-6;

Hole via(double x, double y, double d) {
  Hole h;
  h.x = x;
  h.y = y;
  h.diameter = d;
  return h;
}

// Compares only the centre and size of the bounding box, so a different shape with the same
// extents passes. Cases where the shape matters also check the area, the ring count or the
// orientation.
void expect_box(const PolygonSet& s, double cx, double cy, double w, double h, double tol = kTol) {
  const BBox b = box_of(s);
  EXPECT_NEAR((b.min_x + b.max_x) / 2, cx, tol);
  EXPECT_NEAR((b.min_y + b.max_y) / 2, cy, tol);
  EXPECT_NEAR(b.max_x - b.min_x, w, tol);
  EXPECT_NEAR(b.max_y - b.min_y, h, tol);
}

// Counter-clockwise rings add and clockwise ones subtract, so a ring left reversed by a mirror
// shows as a negative sum.
double signed_area(const PolygonSet& s) {
  double a = 0;
  for (const Ring& r : s) a += ring_signed_area(r);
  return a;
}

// Top pads: 1 a 1 × 0.5 pad at the origin with a 0.8 × 0.4 opening; 2 the same pad turned
// 90° at (5, 0); 3 a pad with a hole; 4 a pad at (10, 0) whose opening is a small triangle
// off its centre (to see mirrors). Bottom: pad 1 and pad 7 at (0, -5).
class SelectionEditTest : public EditTest {
 protected:
  void SetUp() override {
    EditTest::SetUp();
    PadRecord p2 = make_pad(2, 5, 0, 1.0, 0.5);
    // The outline is in board coordinates and already turned, 0.5 wide and 1.0 high, while the
    // pad's own size stays 1.0 × 0.5 along its own axes. Rotation and outline must agree, or edits
    // along the pad's axes would not fit the shape.
    p2.rotation_deg = 90.0;
    p2.outline = rect_ring(5, 0, 0.5, 1.0);
    PadRecord p3 = make_pad(3, 20, 0, 2.0, 2.0);
    // Listed clockwise, so the hole has a negative signed area; the copy-pad case relies on this.
    p3.holes = {{{20.2, 0.2}, {20.2, -0.2}, {19.8, -0.2}, {19.8, 0.2}}};
    // Pad id 1 is on both sides, so an edit that lands on the wrong side can be noticed.
    load({make_pad(1, 0, 0, 1.0, 0.5), p2, p3, make_pad(4, 10, 0, 1.0, 0.5)},
         {make_pad(1, 0, -5, 1.0, 0.5, PadShape::Rectangle, LayerSide::Bottom),
          make_pad(7, 0, -5, 1.0, 0.5, PadShape::Rectangle, LayerSide::Bottom)});
    // Set after the load, because these lines replace outlines in the opening list that the load
    // fills.
    top_opening(1).outline = {rect_ring(0, 0, 0.8, 0.4)};
    top_opening(2).outline = {rect_ring(5, 0, 0.4, 0.8)};
    top_opening(4).outline = {{{10.1, 0.1}, {10.4, 0.1}, {10.1, 0.2}}};
  }

  // Applies `edit` to one selected pad and returns what became of its override.
  EditOutcome run(std::uint32_t id, const ApertureEdit& edit) {
    app->selection = {id};
    // Goes through the batch instead of calling the edit directly, so each case also covers
    // finding the opening and storing the result.
    apply_edit_to_selection(*app, edit);
    const PolygonSet* o = top_override(id);
    // Clear is returned when the confirmation is gone as well as the override. A pad that was
    // never edited gives the same answer, so a test of clearing must first store an override.
    if (!o) return top_confirmed(id) ? EditOutcome{} : EditOutcome::clear();
    EXPECT_TRUE(top_confirmed(id));
    return EditOutcome::set(*o);
  }
};

TEST_F(SelectionEditTest, EveryEditGivesItsOpening) {
  const PadRecord& pad1 = top_opening(1).pad;
  TemplateParams tp;
  struct Case {
    const char* name;
    std::uint32_t pad;
    ApertureEdit edit;
    std::function<void(const EditOutcome&)> check;
  };
  const PolygonSet local = {rect_ring(0, 0, 0.8, 0.4)};
  // Pad 1 is 1.0 × 0.5 and its opening 0.8 × 0.4, so the base of a percentage shows in the result.
  // Scaling by 50 and 200 percent gives 0.5 × 1.0 from the pad, but would give 0.4 × 0.8 from the
  // opening; 10 percent of the area is 0.05 from the pad, but 0.032 from the opening. In the
  // same-spec case the reference outline sits 0.1 to the right of its pad's centre; turned by 90°
  // it sits 0.1 above the centre of pad 2, at (5, 0.1), and measures 0.4 × 0.6.
  const Case cases[] = {
      {"grid bridge: 3 × 2 cells of the pad cut the opening into six pieces", 1,
       grid_bridge_edit(0.4, 0.1),
       [](const EditOutcome& o) {
         // A positive area means an outer ring, so six such rings are six separate pieces and not
         // fewer pieces with holes.
         EXPECT_EQ(o.outline.size(), 6u);
         for (const Ring& r : o.outline) EXPECT_GT(ring_signed_area(r), 0);
       }},
      {"scale percent: of the pad's size, not the opening's", 1, scale_percent_edit(50, 200),
       [](const EditOutcome& o) { expect_box(o.outline, 0, 0, 0.5, 1.0); }},
      {"scale size", 1, scale_size_edit(0.6, 0.3),
       [](const EditOutcome& o) { expect_box(o.outline, 0, 0, 0.6, 0.3); }},
      {"scale size on a turned pad works along the pad's own axes", 2, scale_size_edit(0.6, 0.3),
       [](const EditOutcome& o) { expect_box(o.outline, 5, 0, 0.3, 0.6); }},
      {"area", 1, area_edit(0.08),
       [](const EditOutcome& o) {
         // The 2:1 proportion is kept: the opening has 0.32, a quarter of that is 0.08, so both
         // sides halve to 0.4 × 0.2.
         EXPECT_NEAR(polygons_area(o.outline), 0.08, kTol);
         expect_box(o.outline, 0, 0, 0.4, 0.2);
       }},
      {"area percent: of the pad's area", 1, area_percent_edit(10),
       [](const EditOutcome& o) { EXPECT_NEAR(polygons_area(o.outline), 0.05, kTol); }},
      {"offset grows every side", 1, offset_edit(0.05),
       [](const EditOutcome& o) { expect_box(o.outline, 0, 0, 0.9, 0.5); }},
      {"offset shrinks every side", 1, offset_edit(-0.1),
       [](const EditOutcome& o) {
         // Each side moves in by 0.1, so 0.8 × 0.4 becomes 0.6 × 0.2. The area of exactly 0.12
         // shows that the corners stay square.
         expect_box(o.outline, 0, 0, 0.6, 0.2);
         EXPECT_NEAR(polygons_area(o.outline), 0.12, kTol);
       }},
      {"translate", 1, translate_edit(0.1, -0.2),
       [](const EditOutcome& o) { expect_box(o.outline, 0.1, -0.2, 0.8, 0.4); }},
      {"rotate a quarter turn about the pad centre", 1, rotate_quarter_edit(),
       [](const EditOutcome& o) {
         expect_box(o.outline, 0, 0, 0.4, 0.8);
         EXPECT_GT(signed_area(o.outline), 0);
       }},
      {"mirror vertical negates the pad-frame y and keeps the ring counter-clockwise", 4,
       mirror_vertical_edit(),
       [](const EditOutcome& o) {
         // The triangle lies 0.1 to 0.2 above the centre and ends up as far below it, with x
         // unchanged. Mirroring reverses the direction of a ring, so the edit has to turn the
         // point order round again to keep the area positive.
         const BBox b = box_of(o.outline);
         EXPECT_NEAR(b.min_y, -0.2, kTol);
         EXPECT_NEAR(b.max_y, -0.1, kTol);
         EXPECT_NEAR(b.min_x, 10.1, kTol);
         EXPECT_GT(signed_area(o.outline), 0);
       }},
      {"mirror horizontal negates the pad-frame x", 4, mirror_horizontal_edit(),
       [](const EditOutcome& o) {
         // The triangle reaches from 0.1 to 0.4 right of the centre at x = 10, which becomes 9.6
         // to 9.9 on the left.
         const BBox b = box_of(o.outline);
         EXPECT_NEAR(b.min_x, 9.6, kTol);
         EXPECT_NEAR(b.max_x, 9.9, kTol);
         EXPECT_NEAR(b.min_y, 0.1, kTol);
         EXPECT_GT(signed_area(o.outline), 0);
       }},
      {"pad rectangle ignores the opening", 1, pad_rectangle_edit(),
       [](const EditOutcome& o) {
         ASSERT_EQ(o.outline.size(), 1u);
         EXPECT_EQ(o.outline[0].size(), 4u);
         expect_box(o.outline, 0, 0, 1.0, 0.5);
       }},
      {"bridge shrink: 0.02 mm off every side", 1, bridge_shrink_edit(),
       [](const EditOutcome& o) { expect_box(o.outline, 0, 0, 0.76, 0.36); }},
      {"copy pad: outer ring then its holes", 3, copy_pad_edit(),
       [](const EditOutcome& o) {
         // A failed ASSERT leaves only this lambda, which protects the index below; the loop goes
         // on with the next case.
         ASSERT_EQ(o.outline.size(), 2u);
         EXPECT_EQ(o.outline[0], rect_ring(20, 0, 2, 2));
         EXPECT_LT(ring_signed_area(o.outline[1]), 0);
       }},
      {"block: an empty opening", 1, block_edit(),
       [](const EditOutcome& o) {
         // Set with an empty outline is not the same as Clear: the first stores a blocked opening,
         // the second removes the override.
         EXPECT_EQ(o.kind, EditOutcome::Kind::Set);
         EXPECT_TRUE(o.outline.empty());
       }},
      {"avoid vias cuts a clearance circle around a hole in the opening", 1,
       avoid_vias_edit({via(0, 0, 0.1), via(3, 3, 0.1)}, 0.05),
       [](const EditOutcome& o) {
         // The radius of 0.05 plus the clearance of 0.05 cuts a circle of radius 0.1. The via at
         // (3, 3) is far outside and must not add a ring, so two remain: the outline and the cut.
         // The area tolerance is wide because the circle is made of straight segments.
         ASSERT_EQ(o.outline.size(), 2u);
         EXPECT_NEAR(polygons_area(o.outline), 0.32 - std::numbers::pi * 0.1 * 0.1, 1e-3);
       }},
      {"template", 1, template_edit(ApertureTemplate::Diamond, tp),
       [&](const EditOutcome& o) {
         // The expected shape comes from the same builder, so this checks that pad, template and
         // parameters are passed on, not what a diamond looks like.
         EXPECT_EQ(o.outline, build_template_shape(pad1, ApertureTemplate::Diamond, tp));
       }},
      {"same-spec copy follows the target pad's rotation", 2,
       same_spec_copy_edit(pad1, {rect_ring(0.1, 0, 0.6, 0.4)}),
       [](const EditOutcome& o) { expect_box(o.outline, 5, 0.1, 0.4, 0.6); }},
      {"place local on a pad of the reference's orientation", 1, place_local_edit(local, 1.0, 0.5),
       [](const EditOutcome& o) { expect_box(o.outline, 0, 0, 0.8, 0.4); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the override of the previous case. The batch stores overrides and does not write to
    // the outlines in the opening list, so each case on pad 1 starts again from 0.8 × 0.4.
    app->edits = {};
    c.check(run(c.pad, c.edit));
  }
  app->edits = {};
  // An override and a confirmation are put in place first; without them `run` would report Clear
  // even if the edit did nothing.
  app->edits.top_overrides[1] = {rect_ring(0, 0, 0.1, 0.1)};
  app->edits.top_confirmed.insert(1);
  EXPECT_EQ(run(1, clear_override_edit()).kind, EditOutcome::Kind::Clear);
}

// An empty selection takes no undo step and starts no recompute, unlike a selection whose ids
// merely have no opening, tested next.
TEST_F(SelectionEditTest, EmptySelectionLeavesEverythingAlone) {
  const auto generation = app->recompute_generation;
  app->selection.clear();
  apply_edit_to_selection(*app, block_edit());
  EXPECT_TRUE(app->undo_stack.empty());
  EXPECT_FALSE(app->dirty);
  EXPECT_EQ(app->recompute_generation, generation);
  EXPECT_TRUE(app->edits.top_overrides.empty());
}

TEST_F(SelectionEditTest, OneUndoStepPerBatchAndIdsWithoutOpeningAreSkipped) {
  // Pad 4 is not selected, so its override must outlive the batch: with the new ones for 1, 2 and
  // 3 that makes four.
  app->edits.top_overrides[4] = {rect_ring(10, 0, 0.2, 0.2)};
  const ManualEditSnapshot before = app->edits;
  const auto generation = app->recompute_generation;

  app->selection = {1, 2, 3, 42};
  apply_edit_to_selection(*app, block_edit());
  ASSERT_EQ(app->undo_stack.size(), 1u);
  EXPECT_EQ(app->undo_stack.back().edits, before);
  // The batch changes edits but not the board, so its undo step carries no pads.
  EXPECT_FALSE(app->undo_stack.back().pads);
  EXPECT_TRUE(app->dirty);
  EXPECT_EQ(app->recompute_generation, generation + 1);
  EXPECT_EQ(app->edits.top_overrides.size(), 4u);
  EXPECT_EQ(top_override(42), nullptr);
  EXPECT_FALSE(top_confirmed(42));
  EXPECT_EQ(app->selection, (std::set<std::uint32_t>{1, 2, 3, 42}));

  // Only ids without an opening: still one step and a recompute, nothing stored.
  app->dirty = false;
  app->selection = {40, 41};
  const ManualEditSnapshot after_first = app->edits;
  apply_edit_to_selection(*app, block_edit());
  EXPECT_EQ(app->undo_stack.size(), 2u);
  EXPECT_TRUE(app->dirty);
  EXPECT_EQ(app->recompute_generation, generation + 2);
  EXPECT_EQ(app->edits, after_first);
}

TEST_F(SelectionEditTest, LargeBatchGivesEachPadWhatItsOwnEditGivesAndUsesTheFirstOpening) {
  // Enough pads for the batch to run on the thread pool; each opening a different size, and
  // a second opening of pad 1000 late in the list that the lookup must not find.
  std::vector<PadRecord> pads;
  // Widths grow by 0.001 from pad to pad, so a result stored under a neighbour's id would not
  // match.
  for (std::uint32_t i = 0; i < 300; ++i) {
    pads.push_back(make_pad(1000 + i, i * 2.0, 0, 0.5 + i * 0.001, 0.4));
  }
  load(pads);
  StencilAperture late = opening(make_pad(1000, 99, 99));
  late.outline = {rect_ring(99, 99, 0.1, 0.1)};
  app->top_apertures.push_back(late);
  std::vector<PolygonSet> expected;
  for (std::size_t i = 0; i < pads.size(); ++i) {
    // Computed one at a time before the batch, straight from the edit, as the reference for the
    // batch's results. The index works because the openings are in the order of the loaded pads,
    // with the extra one behind them.
    expected.push_back(bridge_shrink_edit()(app->top_apertures[i]).outline);
    app->selection.insert(pads[i].id);
  }
  apply_edit_to_selection(*app, bridge_shrink_edit());
  EXPECT_EQ(app->undo_stack.size(), 1u);
  ASSERT_EQ(app->edits.top_overrides.size(), pads.size());
  for (std::size_t i = 0; i < pads.size(); ++i) {
    ASSERT_NE(top_override(pads[i].id), nullptr);
    EXPECT_EQ(*top_override(pads[i].id), expected[i]) << pads[i].id;
  }
  // The first opening, 0.5 × 0.4, loses 0.02 on every side. Had the lookup taken the later opening
  // of pad 1000, the box would lie around (99, 99).
  expect_box(*top_override(1000), 0, 0, 0.46, 0.36);
}

TEST_F(SelectionEditTest, ActingSideIsTheBottomOnlyWhenItAloneIsCurrent) {
  // Both sides shown: the top side is edited; pad 7 exists only on the bottom and is skipped.
  app->current_side = 2;
  app->selection = {1, 7};
  apply_edit_to_selection(*app, block_edit());
  EXPECT_NE(top_override(1), nullptr);
  EXPECT_EQ(top_override(7), nullptr);
  EXPECT_TRUE(app->edits.bot_overrides.empty());

  app->current_side = 1;
  // On the bottom both ids have an opening, so two overrides are expected where the top gave one.
  app->selection = {1, 7};
  apply_edit_to_selection(*app, translate_edit(1, 0));
  ASSERT_EQ(app->edits.bot_overrides.size(), 2u);
  expect_box(app->edits.bot_overrides.at(7), 1, -5, 1.0, 0.5);
  EXPECT_TRUE(app->edits.bot_confirmed.contains(1));
  EXPECT_TRUE(app->edits.top_overrides.at(1).empty());  // the top stays blocked
}

TEST_F(SelectionEditTest, PercentagesAreClampedTo5And400) {
  struct Case {
    ApertureEdit edit;
    ApertureEdit same_as;
  };
  // A value out of range must give exactly what the limit gives. Zero and negative percentages
  // also end at 5, so scaling cannot collapse or flip an opening.
  const Case cases[] = {
      {scale_percent_edit(1, 1000), scale_percent_edit(5, 400)},
      {scale_percent_edit(-50, 0), scale_percent_edit(5, 5)},
      {area_percent_edit(1), area_percent_edit(5)},
      {area_percent_edit(1000), area_percent_edit(400)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(1, c.edit).outline, run(1, c.same_as).outline);
  }
  // Pins the limits to numbers: 5 percent of 1.0 is 0.05 and 400 percent of 0.5 is 2.0. Comparing
  // pairs alone would also pass if both edits were wrong in the same way.
  expect_box(run(1, scale_percent_edit(1, 1000)).outline, 0, 0, 0.05, 2.0);
  EXPECT_NEAR(polygons_area(run(1, area_percent_edit(1000)).outline), 2.0, kTol);
}

TEST_F(SelectionEditTest, FourQuarterTurnsAndTwoMirrorsGiveTheOpeningBack) {
  // On the pad at 0°, on the turned pad and on one at an odd angle.
  PadRecord odd = make_pad(9, 30, 0, 1.0, 0.5);
  // At 37° the pad's axes match neither board axis, so a mirror about the board's axes instead of
  // the pad's would give another shape.
  odd.rotation_deg = 37.0;
  // Added to the opening list only; the edits are called directly on the opening and need no pad
  // on the board.
  app->top_apertures.push_back(opening(odd, PolygonSet{{{30.1, 0.1}, {30.4, 0.1}, {30.1, 0.3}}}));
  for (const std::uint32_t id : {1u, 2u, 4u, 9u}) {
    SCOPED_TRACE(id);
    const PolygonSet start = top_opening(id).outline;
    const std::pair<ApertureEdit, int> identities[] = {
        {rotate_quarter_edit(), 4}, {mirror_vertical_edit(), 2}, {mirror_horizontal_edit(), 2}};
    for (const auto& [edit, times] : identities) {
      StencilAperture a = top_opening(id);
      // Works on a copy and feeds each result into the next call, so the steps add up while the
      // fixture's opening stays as it was.
      for (int i = 0; i < times; ++i) a.outline = edit(a).outline;
      EXPECT_TRUE(near_sets(a.outline, start, 1e-12)) << times;
    }
  }
}

TEST_F(SelectionEditTest, ClearBlockAndRepeatedShrink) {
  // Clearing a pad without an override removes only its confirmation.
  app->edits.top_confirmed.insert(2);
  app->selection = {2};
  apply_edit_to_selection(*app, clear_override_edit());
  EXPECT_TRUE(app->edits.top_overrides.empty());
  EXPECT_FALSE(top_confirmed(2));

  // Block, then clear: back to the automatic opening.
  app->selection = {1};
  apply_edit_to_selection(*app, block_edit());
  ASSERT_NE(top_override(1), nullptr);
  // Block had stored an empty override; clearing must remove the entry itself, not just fill it
  // again.
  apply_edit_to_selection(*app, clear_override_edit());
  EXPECT_EQ(top_override(1), nullptr);
  EXPECT_FALSE(top_confirmed(1));

  // The shrink starts from the current opening: twice is 0.04 mm per side.
  StencilAperture& a = top_opening(1);
  // The edit returns its result without changing `a`, so it is written back by hand. The second
  // call then starts from 0.76 × 0.36 and gives 0.72 × 0.32.
  a.outline = bridge_shrink_edit()(a).outline;
  expect_box(bridge_shrink_edit()(a).outline, 0, 0, 0.72, 0.32);
}

TEST_F(SelectionEditTest, WorkingOutlineOfABlockedOpeningIsThePadsOuterRing) {
  top_opening(3).outline.clear();
  EXPECT_EQ(working_outline(top_opening(3)), PolygonSet{rect_ring(20, 0, 2, 2)});
  // With that outline to work on, a blocked opening can be moved: the 2 × 2 ring goes from (20, 0)
  // to (21, 1).
  expect_box(run(3, translate_edit(1, 1)).outline, 21, 1, 2, 2);
}

TEST_F(SelectionEditTest, SameSpecCopyOfAnEmptyOpeningBlocksEveryTarget) {
  app->selection = {1, 2, 4};
  apply_edit_to_selection(*app, same_spec_copy_edit(top_opening(1).pad, {}));
  for (const std::uint32_t id : {1u, 2u, 4u}) {
    // The override has to exist and be empty. A missing one would mean the automatic opening, not
    // a blocked one.
    ASSERT_NE(top_override(id), nullptr);
    EXPECT_TRUE(top_override(id)->empty());
  }
}

TEST_F(SelectionEditTest, PlaceLocalTurnsOnlyBeyond0_02mmOfDifference) {
  // Pad 5 stands upright (0.6 wide, 1.2 high); the local outline is landscape.
  app->top_apertures.push_back(opening(make_pad(5, 40, 0, 0.6, 1.2)));
  const PolygonSet local = {rect_ring(0, 0, 1.0, 0.2)};
  struct Case {
    double x, y;
    bool turns;
  };
  // Against the upright pad, 1.00 × 0.99 is landscape but differs by just 0.01, so it does not
  // turn; 1.03 × 1.00 differs by 0.03 and does. 1.0 × 2.0 differs by far more, yet is upright like
  // the pad and stays.
  const Case cases[] = {
      {1.00, 1.01, false},  // orientations differ, but not by more than 0.02
      {1.00, 0.99, false}, {1.03, 1.00, true},
      {2.0, 1.0, true},    {1.0, 2.0, false},  // the same orientation as the pad
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << " x " << c.y);
    const PolygonSet placed = run(5, place_local_edit(local, c.x, c.y)).outline;
    // A turn swaps the sides of the 1.0 × 0.2 outline; the centre stays on the pad either way.
    if (c.turns) {
      expect_box(placed, 40, 0, 0.2, 1.0);
    } else {
      expect_box(placed, 40, 0, 1.0, 0.2);
    }
  }
}

}  // namespace
}  // namespace kv
