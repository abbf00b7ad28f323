// Boolean merge and cut of a drawn shape with openings.
#include <gtest/gtest.h>

#include <limits>

#include "app/boolean_edit.h"
#include "app/undo.h"
#include "edit_test_support.h"

namespace kv {
namespace {

using test::box_of;
using test::EditTest;
using test::make_pad;

// Top pads 1 (origin) and 2 (at x = 5), 1 × 0.5 mm, with 0.8 × 0.4 openings; bottom pad 3.
class BooleanEditTest : public EditTest {
 protected:
  void SetUp() override {
    EditTest::SetUp();
    load({make_pad(1, 0, 0), make_pad(2, 5, 0)},
         {make_pad(3, 0, 0, 1.0, 0.5, PadShape::Rectangle, LayerSide::Bottom)});
    top_opening(1).outline = {rect_ring(0, 0, 0.8, 0.4)};
    top_opening(2).outline = {rect_ring(5, 0, 0.8, 0.4)};
  }
  std::string status() const { return app->status.value_or("(none)"); }
};

TEST_F(BooleanEditTest, NothingSelectedAndNothingHitWarns) {
  boolean_edit(*app, {rect_ring(2.5, 3, 1, 1)}, false);
  EXPECT_EQ(status(), "未命中任何开孔焊盘：请先选中焊盘或框选覆盖目标开孔");
  EXPECT_EQ(app->toasts.toasts.back().kind, ToastKind::Warning);
  EXPECT_TRUE(app->undo_stack.empty());
  EXPECT_TRUE(app->edits.top_overrides.empty());
  EXPECT_FALSE(app->dirty);
}

TEST_F(BooleanEditTest, BoxTargetsCountTouchingAndBecomeTheSelection) {
  // The shape's box ends exactly where pad 1's opening box begins (x = 0.4).
  const auto generation = app->recompute_generation;
  boolean_edit(*app, {{{0.4, -0.1}, {0.7, -0.1}, {0.7, 0.1}, {0.4, 0.1}}}, false);
  EXPECT_EQ(status(), "已对 1 个焊盘执行布尔合并 (Ctrl+Z 可撤销)");
  EXPECT_EQ(app->toasts.toasts.back().kind, ToastKind::Success);
  ASSERT_NE(top_override(1), nullptr);
  EXPECT_NEAR(box_of(*top_override(1)).max_x, 0.7, 1e-9);
  EXPECT_TRUE(top_confirmed(1));
  EXPECT_EQ(top_override(2), nullptr);
  EXPECT_EQ(app->selection, (std::set<std::uint32_t>{1}));
  EXPECT_EQ(app->undo_stack.size(), 1u);
  EXPECT_TRUE(app->dirty);
  EXPECT_EQ(app->recompute_generation, generation + 1);

  // A box over both: both changed, in one step.
  app->selection.clear();
  boolean_edit(*app, {rect_ring(2.5, 0, 6, 0.1)}, true);
  EXPECT_EQ(status(), "已对 2 个焊盘执行布尔挖空 (Ctrl+Z 可撤销)");
  EXPECT_EQ(top_override(1)->size(), 2u);  // cut in two
  EXPECT_EQ(app->selection, (std::set<std::uint32_t>{1, 2}));
  EXPECT_EQ(app->undo_stack.size(), 2u);
}

TEST_F(BooleanEditTest, SelectedPadsAreTargetsWhereverTheShapeIs) {
  app->selection = {2};
  const PolygonSet far = {rect_ring(0, 3, 0.5, 0.5)};
  boolean_edit(*app, far, false);
  ASSERT_NE(top_override(2), nullptr);
  EXPECT_EQ(top_override(2)->size(), 2u);  // two separate pieces
  EXPECT_EQ(top_override(1), nullptr);     // under no test of its own
  EXPECT_EQ(app->selection, (std::set<std::uint32_t>{2}));

  // A cut far away leaves the opening's shape, but stores and counts it.
  app->edits = {};
  boolean_edit(*app, far, true);
  EXPECT_EQ(status(), "已对 1 个焊盘执行布尔挖空 (Ctrl+Z 可撤销)");
  ASSERT_NE(top_override(2), nullptr);
  EXPECT_NEAR(polygons_area(*top_override(2)), 0.32, 1e-9);
  EXPECT_TRUE(top_confirmed(2));
}

TEST_F(BooleanEditTest, CutOfTheWholeOpeningLeavesNoOpeningAndMergeOntoABlockedPadUsesThePad) {
  app->selection = {1};
  boolean_edit(*app, {circle_polygon(0, 0, 3)}, true);
  ASSERT_NE(top_override(1), nullptr);
  EXPECT_TRUE(top_override(1)->empty());
  EXPECT_EQ(status(), "已对 1 个焊盘执行布尔挖空 (Ctrl+Z 可撤销)");
  undo(*app);  // the opening is back
  EXPECT_EQ(top_override(1), nullptr);
  EXPECT_FALSE(top_confirmed(1));

  top_opening(1).outline.clear();  // the recompute's blocked opening
  boolean_edit(*app, {rect_ring(0.5, 0, 0.2, 0.2)}, false);
  const BBox b = box_of(*top_override(1));
  EXPECT_NEAR(b.min_x, -0.5, 1e-9);  // the pad's own ring, 1 mm wide
  EXPECT_NEAR(b.max_x, 0.6, 1e-9);
  EXPECT_NEAR(polygons_area(*top_override(1)), 0.5 + 0.1 * 0.2, 1e-9);
}

TEST_F(BooleanEditTest, BothSidesShownActsOnTheTopAndMissingTargetsAreSilent) {
  app->current_side = 2;
  boolean_edit(*app, {rect_ring(0, 0, 0.2, 0.2)}, true);
  EXPECT_NE(top_override(1), nullptr);
  EXPECT_TRUE(app->edits.bot_overrides.empty());

  // Selected ids without an opening on the acting side, and a shape without points.
  app->status.reset();
  const auto steps = app->undo_stack.size();
  app->selection = {3, 9};
  boolean_edit(*app, {rect_ring(0, 0, 1, 1)}, false);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  boolean_edit(*app, {}, false);
  boolean_edit(*app, {{{nan, nan}, {nan, 1}}}, false);
  EXPECT_FALSE(app->status);
  EXPECT_EQ(app->undo_stack.size(), steps);
}

TEST_F(BooleanEditTest, DegenerateResultIsRefusedAndNothingIsStored) {
  // The cut stops 1 nm short of pad 2's right edge: a sliver of no real area would remain.
  app->selection = {1, 2};
  boolean_edit(*app, {{{-1, -1}, {5.4 - 1e-6, -1}, {5.4 - 1e-6, 1}, {-1, 1}}}, true);
  EXPECT_EQ(status(), "布尔挖空后焊盘 #2 的开孔轮廓含面积接近零的环，未作修改");
  EXPECT_EQ(app->toasts.toasts.back().kind, ToastKind::Warning);
  EXPECT_TRUE(app->edits.top_overrides.empty());
  EXPECT_TRUE(app->undo_stack.empty());
  EXPECT_FALSE(app->dirty);
}

}  // namespace
}  // namespace kv
