// Deleting and duplicating the selected openings: what they remove or add, the ids and offsets
// of copies, the edits they keep or drop, and that one undo brings all of it back.
#include <gtest/gtest.h>

#include "app/current_side.h"
#include "app/selection_commands.h"
#include "app/undo.h"
#include "edit_test_support.h"
#include "rules/edits.h"

namespace kv {
namespace {

using test::make_pad;
using test::near_sets;

class SelectionCommandTest : public test::EditTest {
 protected:
  // Ids come back in the order of the board's list, so comparing them checks the order of the pads
  // as well as which ones are left.
  std::vector<std::uint32_t> top_ids() const {
    std::vector<std::uint32_t> ids;
    for (const PadRecord& p : app->board->top_pads) ids.push_back(p.id);
    return ids;
  }
  // Dereferences the status, so it may be called only once a command has set a message.
  const std::string& last_status() const { return *app->status; }
};

TEST_F(SelectionCommandTest, DeleteRemovesTheSelectedPadsAndTheEditsOfEverySelectedId) {
  load(test::make_pads(4));
  app->edits.top_overrides[2] = {rect_ring(2, 0, 0.5, 0.5)};
  app->edits.top_overrides[9] = {rect_ring(9, 0, 0.5, 0.5)};
  app->edits.top_confirmed = {2, 3, 9};
  // A second owner of the old board. The delete has to put a new board into the app rather than
  // change this shared one, which the size check on `before` confirms.
  const std::shared_ptr<const Board> before = app->board;
  // Emptied here so that a job found after the command can only have been started by the delete.
  app->recompute_job.reset();

  app->selection = {2, 3, 9};  // 9 is no pad of the side
  delete_selected_apertures(*app);
  EXPECT_EQ(top_ids(), (std::vector<std::uint32_t>{1, 4}));
  // The count is of pads removed, 2, not of the three selected ids.
  EXPECT_EQ(last_status(), "已删除 2 个开孔 (Ctrl+Z 可撤销)");
  EXPECT_TRUE(app->edits.top_overrides.empty());
  EXPECT_TRUE(app->edits.top_confirmed.empty());
  EXPECT_TRUE(app->selection.empty());
  EXPECT_TRUE(app->dirty);
  EXPECT_EQ(app->undo_stack.size(), 1u);
  ASSERT_TRUE(app->recompute_job);
  EXPECT_FALSE(app->recompute_job->tags.fit_view);
  EXPECT_EQ(before->top_pads.size(), 4u) << "a holder of the old board keeps it unchanged";

  // The one step restores pads and edits together, including the override and confirmation of id
  // 9, which never had a pad here.
  undo(*app);
  EXPECT_EQ(top_ids(), (std::vector<std::uint32_t>{1, 2, 3, 4}));
  EXPECT_EQ(app->edits.top_overrides.size(), 2u);
  EXPECT_EQ(app->edits.top_confirmed, (PadIdSet{2, 3, 9}));
}

// Each case runs both commands. A command that does nothing must not leave an undo step, mark the
// document dirty, or replace the status and the selection.
TEST_F(SelectionCommandTest, CommandsWithoutEffectTakeNoStep) {
  struct Case {
    const char* name;
    bool show_apertures;
    std::set<std::uint32_t> selection;
    bool board;
  };
  const Case cases[] = {
      {"openings hidden", false, {1}, true},
      {"empty selection", true, {}, true},
      {"selection matches nothing", true, {42}, true},
      {"no board", true, {1}, false},
  };
  for (const Case& c : cases) {
    load(test::make_pads(2));
    // The board is dropped after the load, so the rest of the state is the same as in the other
    // cases.
    if (!c.board) app->board.reset();
    app->show_apertures = c.show_apertures;
    app->selection = c.selection;
    // Id 42 has a confirmation but no pad. When it alone is selected, a delete that went by ids
    // without first finding a pad would erase this entry. In the delete test above the edits of id
    // 9 do go, because pads 2 and 3 were removed in the same step.
    app->edits.top_confirmed = {42};
    const auto status = app->status;
    // The duplicate runs on what the delete left, without another load; that works because neither
    // may change anything.
    for (auto command : {delete_selected_apertures, duplicate_selected_apertures}) {
      command(*app);
      EXPECT_TRUE(app->undo_stack.empty()) << c.name;
      EXPECT_FALSE(app->dirty) << c.name;
      EXPECT_EQ(app->status, status) << c.name;
      EXPECT_EQ(app->selection, c.selection) << c.name;
      EXPECT_EQ(app->edits.top_confirmed, (PadIdSet{42})) << c.name;
    }
  }
}

// The shift is half the pad's width, held between 0.15 and 0.5. Width 0.2 gives 0.1, raised to
// 0.15; width 0.6 gives 0.3; width 2.0 gives 1.0, cut to 0.5. The largest id is 57, so the copies
// become 58, 59 and 60.
TEST_F(SelectionCommandTest, DuplicateShiftsByHalfTheWidthWithinLimitsAndNumbersAfterTheLargest) {
  std::vector<PadRecord> pads = {make_pad(57, 0, 0, 0.2, 0.2), make_pad(3, 5, 0, 0.6, 0.4),
                                 make_pad(10, 10, 0, 2.0, 1.0)};
  pads[2].holes = {{{9.9, -0.1}, {9.9, 0.1}, {10.1, 0.1}, {10.1, -0.1}}};
  load(pads);
  // The rules gave pad 10 another shape than its pad: the copy keeps that shape.
  top_opening(10).outline = {rect_ring(10, 0, 1.5, 0.8)};
  app->selected_objects = {GerberObjectRef{0, 1}};
  // The set iterates as 3, 10, 57, while the openings are listed as 57, 3, 10. Numbering by the
  // set would give 58 to the copy of pad 3 instead of pad 57.
  app->selection = {57, 3, 10};
  duplicate_selected_apertures(*app);

  const std::vector<PadRecord>& after = app->board->top_pads;
  ASSERT_EQ(after.size(), 6u);
  struct Expect {
    std::uint32_t id;
    double dx;
    Point source_centre;
  };
  // Copies in the order of the opening list, not of the ids.
  const Expect expect[] = {{58, 0.15, {0, 0}}, {59, 0.3, {5, 0}}, {60, 0.5, {10, 0}}};
  // Copies are appended behind the three originals, so the copy of `after[k]` is `after[3 + k]`.
  for (std::size_t k = 0; k < 3; ++k) {
    const PadRecord& copy = after[3 + k];
    const Expect& e = expect[k];
    EXPECT_EQ(copy.id, e.id);
    EXPECT_EQ(copy.side, LayerSide::Top);
    EXPECT_NEAR(copy.center.x, e.source_centre.x + e.dx, 1e-12);
    EXPECT_NEAR(ring_bbox(copy.outline).min_x, ring_bbox(after[k].outline).min_x + e.dx, 1e-12);
    const PolygonSet* stored = top_override(e.id);
    ASSERT_NE(stored, nullptr);
    // Each copy stores the shifted opening of its source as an override, even where the source has
    // no override of its own. For pad 10 that is the 1.5 × 0.8 shape moved by 0.5, not the 2.0 ×
    // 1.0 pad.
    EXPECT_TRUE(near_sets(*stored, translate_polygon_set(top_opening(after[k].id).outline, e.dx, 0),
                          1e-12));
    EXPECT_TRUE(top_confirmed(e.id));
  }
  // Holes move with the outline: the first corner goes from 9.9 to 10.4.
  EXPECT_NEAR(after[5].holes[0][0].x, 10.4, 1e-12);
  EXPECT_EQ(app->selection, (std::set<std::uint32_t>{58, 59, 60}));
  EXPECT_TRUE(app->selected_objects.empty());
  EXPECT_EQ(app->inspector_tab, InspectorTab::Pad);
  EXPECT_EQ(last_status(), "已复制 3 个开孔（可用方向键微移定位，Ctrl+Z 撤销）");
  EXPECT_EQ(app->undo_stack.size(), 1u);

  undo(*app);
  EXPECT_EQ(app->board->top_pads.size(), 3u);
  EXPECT_TRUE(app->edits.top_overrides.empty());
  EXPECT_TRUE(app->edits.top_confirmed.empty());
}

TEST_F(SelectionCommandTest, CommandsActOnTheBottomWhileOnlyTheBottomIsShown) {
  load(test::make_pads(2), test::make_pads(3, LayerSide::Bottom));
  app->show_top = false;
  app->show_bottom = true;
  // Called after both flags are set, so that the current side follows from the new visibility.
  set_current_side(*app);
  app->selection = {2};
  duplicate_selected_apertures(*app);
  ASSERT_EQ(app->board->bottom_pads.size(), 4u);
  EXPECT_EQ(app->board->bottom_pads.back().id, 4u);
  EXPECT_EQ(app->board->bottom_pads.back().side, LayerSide::Bottom);
  EXPECT_TRUE(app->edits.bot_confirmed.contains(4));
  EXPECT_EQ(app->board->top_pads.size(), 2u);

  // Takes one original and the copy just made. Pads 2 and 3 stay, and the copy's confirmation goes
  // with it.
  app->selection = {1, 4};
  delete_selected_apertures(*app);
  ASSERT_EQ(app->board->bottom_pads.size(), 2u);
  EXPECT_TRUE(app->edits.bot_confirmed.empty());
  EXPECT_EQ(app->board->top_pads.size(), 2u);
}

// The id is the largest 32-bit value, so the next one would wrap to 0. The command gives a
// message, but adds no pad and takes no undo step.
TEST_F(SelectionCommandTest, DuplicateRefusesWhenTheIdsAreUsedUp) {
  load({make_pad(0xFFFFFFFFu, 0, 0)});
  app->selection = {0xFFFFFFFFu};
  duplicate_selected_apertures(*app);
  EXPECT_EQ(app->board->top_pads.size(), 1u);
  EXPECT_TRUE(app->undo_stack.empty());
  EXPECT_EQ(last_status(), "焊盘编号已用尽，无法复制开孔");
}

}  // namespace
}  // namespace kv
