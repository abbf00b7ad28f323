// Undo and redo: the 200-step cap, redo emptied by a new step, the round trip of a step,
// steps with and without pads, and what marks the work dirty.
#include <gtest/gtest.h>

#include "app/aperture_commands.h"
#include "app/pad_lists.h"
#include "app/poll_jobs.h"
#include "app/undo.h"
#include "app/undo_snapshot.h"
#include "app_test_support.h"
#include "core/geometry/kernel.h"

namespace kv {
namespace {

using test::AppTest;
using test::make_pads;

class UndoTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    Board board;
    board.top_pads = make_pads(4);
    board.bottom_pads = make_pads(2, LayerSide::Bottom);
    install(std::move(board));
  }
  // One edit-only step: pad `id` gets an opening of width `w`.
  void edit(std::int32_t id, double w) {
    push_undo_snapshot(*app);
    app->edits.top_overrides[id] = {rect_ring(0, 0, w, 0.4)};
  }
};

TEST_F(UndoTest, TheHistoryKeepsTheNewest200Steps) {
  for (int i = 1; i <= 205; ++i) edit(1, i * 0.01);
  ASSERT_EQ(app->undo_stack.size(), kMaxUndoSteps);
  // The oldest step left is the one before edit 6: the state after edit 5.
  EXPECT_EQ(app->undo_stack.front().edits.top_overrides.at(1),
            (PolygonSet{rect_ring(0, 0, 0.05, 0.4)}));
  for (int i = 0; i < 205; ++i) undo(*app);
  EXPECT_EQ(app->edits.top_overrides.at(1), (PolygonSet{rect_ring(0, 0, 0.05, 0.4)}));
  EXPECT_EQ(app->redo_stack.size(), kMaxUndoSteps);
  EXPECT_TRUE(app->undo_stack.empty());
}

TEST_F(UndoTest, StepsGoBackAndForthAndANewStepEmptiesRedo) {
  edit(1, 0.5);
  app->selection = {1, 2};
  const ManualEditSnapshot after = app->edits;
  undo(*app);
  EXPECT_TRUE(app->edits.top_overrides.empty());
  EXPECT_EQ(app->selection, (std::set<std::uint32_t>{1, 2}));  // edit-only: selection stays
  EXPECT_EQ(app->board->top_pads.size(), 4u);
  redo(*app);
  EXPECT_EQ(app->edits, after);
  undo(*app);
  EXPECT_TRUE(app->edits.top_overrides.empty());
  EXPECT_EQ(app->undo_stack.size(), 0u);
  EXPECT_EQ(app->redo_stack.size(), 1u);
  ASSERT_TRUE(app->recompute_job);  // every step recomputes, without refitting the view
  EXPECT_FALSE(app->recompute_job->tags.fit_view);

  edit(2, 0.3);
  EXPECT_TRUE(app->redo_stack.empty());
  const ManualEditSnapshot now = app->edits;
  redo(*app);  // nothing to redo
  EXPECT_EQ(app->edits, now);
}

TEST_F(UndoTest, EmptyStacksChangeNothingNotEvenDirty) {
  app->dirty = false;
  const std::uint64_t generation = app->recompute_generation;
  undo(*app);
  redo(*app);
  EXPECT_FALSE(app->dirty);
  EXPECT_EQ(app->recompute_generation, generation);
}

TEST_F(UndoTest, UndoOfClearAllBringsBackPadsAndEditsAndRedoRemovesThemAgain) {
  app->edits.top_overrides[2] = {rect_ring(2, 0, 0.8, 0.4)};
  app->edits.bot_confirmed = {1};
  const ManualEditSnapshot edits = app->edits;
  app->selection = {3};
  clear_all_apertures(*app);
  EXPECT_TRUE(app->board->top_pads.empty());
  EXPECT_TRUE(app->board->bottom_pads.empty());
  EXPECT_TRUE(app->top_size_groups.empty());

  app->selection = {9};
  app->dirty = false;
  undo(*app);
  EXPECT_EQ(app->board->top_pads.size(), 4u);
  EXPECT_EQ(app->board->bottom_pads.size(), 2u);
  EXPECT_EQ(app->edits, edits);
  EXPECT_TRUE(app->selection.empty());  // pads came back: the selection is emptied
  ASSERT_EQ(app->top_size_groups.size(), 1u);
  EXPECT_EQ(app->top_size_groups[0].count, 4u);
  EXPECT_TRUE(app->dirty);

  redo(*app);
  EXPECT_TRUE(app->board->top_pads.empty());
  EXPECT_TRUE(app->edits.top_overrides.empty());
  EXPECT_TRUE(app->bottom_size_groups.empty());
}

TEST_F(UndoTest, RedoMarksDirtyOnlyWithPads) {
  edit(1, 0.5);
  undo(*app);
  app->dirty = false;
  redo(*app);
  EXPECT_TRUE(app->dirty);  // the board has pads

  // Without pads on either side an edit-only redo leaves the work clean; undo still marks it.
  Board empty;
  install(std::move(empty));
  edit(1, 0.5);
  undo(*app);
  EXPECT_TRUE(app->dirty);
  app->dirty = false;
  redo(*app);
  EXPECT_FALSE(app->dirty);
}

TEST_F(UndoTest, ParametersChangedAfterAnEditStayWhenItIsUndone) {
  edit(1, 0.5);
  app->spec.thickness = 0.15;
  undo(*app);
  EXPECT_EQ(app->spec.thickness, 0.15);
}

TEST_F(UndoTest, AStepWithPadsAbandonsTheRunningRecompute) {
  clear_all_apertures(*app);
  ASSERT_TRUE(app->recompute_job);
  const std::uint64_t before = app->recompute_job->tags.generation;
  undo(*app);
  ASSERT_TRUE(app->recompute_job);
  EXPECT_GT(app->recompute_job->tags.generation, before);
  EXPECT_EQ(app->recompute_generation, app->recompute_job->tags.generation);
}

TEST_F(UndoTest, AnExtractionThatChangesNothingTakesNoStep) {
  app->dirty = false;
  PadExtractionResult same;
  same.top.pads = clone_pad_list(app->board->top_pads);
  same.top.source = app->top_pad_source;
  apply_pad_extraction(*app, same);
  EXPECT_TRUE(app->undo_stack.empty());
  EXPECT_FALSE(app->dirty);

  // The same pads from another source change what a saved project extracts: one step.
  PadExtractionResult other = same;
  other.top.source.kind = PadSourceRecord::Kind::Layer;
  other.top.source.layer = "t.gtp";
  apply_pad_extraction(*app, other);
  EXPECT_EQ(app->undo_stack.size(), 1u);
  EXPECT_TRUE(app->dirty);
  EXPECT_EQ(app->top_pad_source, other.top.source);
  undo(*app);
  EXPECT_EQ(app->top_pad_source, PadSourceRecord{});  // the source comes back with the pads
}

}  // namespace
}  // namespace kv
