// Commands on the openings: confirm, approve, replace, clear all and restore — each one undo
// step, none when nothing changes — and the side bookkeeping of set_current_side.
#include <gtest/gtest.h>

#include <cmath>

#include "app/aperture_commands.h"
#include "app/current_side.h"
#include "app/undo.h"
#include "app_test_support.h"
#include "core/geometry/kernel.h"

namespace kv {
namespace {

using test::AppTest;
using test::make_pads;

// Starts each test with four top pads and three bottom pads; the different counts show which side
// a result came from.
class ApertureCommandTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    Board board;
    board.top_pads = make_pads(4);
    board.bottom_pads = make_pads(3, LayerSide::Bottom);
    install(std::move(board));
    // Cleared after the install, so that a later true comes from the command under test.
    app->dirty = false;
  }
  // An opening reduced to its pad id and review flag.
  StencilAperture aperture(std::uint32_t id, bool review) {
    StencilAperture a;
    a.pad = test::make_pad(id, 0, 0);
    a.needs_review = review;
    return a;
  }
};

TEST_F(ApertureCommandTest, ConfirmTakesOneStepUnlessNothingIsNew) {
  confirm_selected_apertures(*app);  // empty selection
  EXPECT_TRUE(app->undo_stack.empty());
  EXPECT_FALSE(app->dirty);

  app->selection = {2, 77};  // 77 has no opening: confirmed all the same
  confirm_selected_apertures(*app);
  EXPECT_EQ(app->edits.top_confirmed, (PadIdSet{2, 77}));
  EXPECT_EQ(app->undo_stack.size(), 1u);
  EXPECT_TRUE(app->dirty);
  ASSERT_TRUE(app->recompute_job);
  // The recompute must not refit the view, or confirming an opening would move the picture under
  // the user.
  EXPECT_FALSE(app->recompute_job->tags.fit_view);

  app->dirty = false;
  // Together with the cleared dirty flag, the remembered generation shows whether the repeated
  // call started any work.
  const std::uint64_t generation = app->recompute_generation;
  confirm_selected_apertures(*app);  // already confirmed: no change
  EXPECT_EQ(app->undo_stack.size(), 1u);
  EXPECT_FALSE(app->dirty);
  EXPECT_EQ(app->recompute_generation, generation);
}

// With both sides shown (current side 2) a command acts on the top; with the bottom alone (current
// side 1) it acts on the bottom.
TEST_F(ApertureCommandTest, CommandsActOnTheTopWhenBothSidesAreShownAndOnTheBottomAlone) {
  app->show_bottom = true;
  set_current_side(*app);
  ASSERT_EQ(app->current_side, 2);
  app->selection = {1};
  confirm_selected_apertures(*app);
  EXPECT_EQ(app->edits.top_confirmed, (PadIdSet{1}));
  EXPECT_TRUE(app->edits.bot_confirmed.empty());

  app->show_top = false;
  set_current_side(*app);
  ASSERT_EQ(app->current_side, 1);
  EXPECT_EQ(acting_side(*app), LayerSide::Bottom);
  replace_aperture_shape(*app, 3, {rect_ring(0, 0, 1, 1)}, "顶点编辑");
  EXPECT_EQ(app->edits.bot_overrides.count(3), 1u);
  // Replacing a shape also confirms the pad, and both entries go to the acting side.
  EXPECT_EQ(app->edits.bot_confirmed, (PadIdSet{3}));
  EXPECT_TRUE(app->edits.top_overrides.empty());
}

TEST_F(ApertureCommandTest, ApproveConfirmsEveryPendingOpeningInOneStep) {
  approve_pending_apertures(*app);  // nothing pending
  EXPECT_TRUE(app->undo_stack.empty());

  // Pad 1 is pending on the bottom but not on the top, so a command that ignored the flag or used
  // the wrong side would confirm 1 as well.
  app->top_apertures = {aperture(1, false), aperture(2, true), aperture(4, true)};
  app->bottom_apertures = {aperture(1, true)};
  approve_pending_apertures(*app);
  EXPECT_EQ(app->edits.top_confirmed, (PadIdSet{2, 4}));
  EXPECT_TRUE(app->edits.bot_confirmed.empty());
  EXPECT_EQ(app->undo_stack.size(), 1u);
  EXPECT_TRUE(app->dirty);
  approve_pending_apertures(*app);  // the recompute has not cleared the flags yet: no change
  EXPECT_EQ(app->undo_stack.size(), 1u);
}

TEST_F(ApertureCommandTest, ReplaceStoresTheOutlineAndReportsLabelAndPad) {
  replace_aperture_shape(*app, 7, {}, "删除顶点");  // empty outline: no opening
  // An empty override is not the same as a missing one: the entry must exist, and its emptiness
  // says that the pad has no opening.
  ASSERT_EQ(app->edits.top_overrides.count(7), 1u);
  EXPECT_TRUE(app->edits.top_overrides.at(7).empty());
  EXPECT_EQ(app->edits.top_confirmed, (PadIdSet{7}));
  EXPECT_EQ(app->status, "删除顶点 · 焊盘 #7 (Ctrl+Z 可撤销)");
  EXPECT_EQ(app->toasts.toasts.back().kind, ToastKind::Info);
  EXPECT_TRUE(app->dirty);
  EXPECT_EQ(app->undo_stack.size(), 1u);

  const PolygonSet outline{rect_ring(0, 0, 0.9, 0.4)};
  replace_aperture_shape(*app, 7, outline, "新增顶点");  // replaces the earlier override
  EXPECT_EQ(app->edits.top_overrides.at(7), outline);
  EXPECT_EQ(app->undo_stack.size(), 2u);
  // The label differs from the last call but the outline does not, and the outline decides whether
  // there is a change.
  replace_aperture_shape(*app, 7, outline, "顶点编辑");  // the same opening again
  EXPECT_EQ(app->undo_stack.size(), 2u);
}

TEST_F(ApertureCommandTest, ClearAllAndRestoreInitial) {
  // An edit and a selection are put in place so that clearing has more to remove than the pads.
  app->edits.top_overrides[1] = {rect_ring(0, 0, 0.5, 0.5)};
  app->selection = {1};
  clear_all_apertures(*app);
  EXPECT_TRUE(app->board->top_pads.empty() && app->board->bottom_pads.empty());
  EXPECT_EQ(app->edits, ManualEditSnapshot{});
  EXPECT_TRUE(app->selection.empty());
  EXPECT_TRUE(app->dirty);
  EXPECT_EQ(app->undo_stack.size(), 1u);
  EXPECT_EQ(app->status, "已清空全部开孔（可 Ctrl+Z 撤销）");
  // Clearing again changes nothing: no step, the same text.
  app->dirty = false;
  // With the dirty flag reset first, a second clearing that did any work would show in the flag or
  // in the undo count.
  clear_all_apertures(*app);
  EXPECT_EQ(app->undo_stack.size(), 1u);
  EXPECT_FALSE(app->dirty);
  EXPECT_EQ(app->status, "已清空全部开孔（可 Ctrl+Z 撤销）");

  // Set directly, so it has no undo step of its own; the restore must drop it and the undo at the
  // end must bring it back.
  app->edits.bot_confirmed = {2};
  restore_initial_apertures(*app);
  // The pads return although both lists were emptied, so the initial pads have to be kept apart
  // from the lists that commands change.
  EXPECT_EQ(app->board->top_pads.size(), 4u);
  EXPECT_EQ(app->board->bottom_pads.size(), 3u);
  EXPECT_EQ(app->edits, ManualEditSnapshot{});
  // The size groups are rebuilt with the pads: the three bottom pads form one group.
  ASSERT_EQ(app->bottom_size_groups.size(), 1u);
  EXPECT_EQ(app->bottom_size_groups[0].count, 3u);
  EXPECT_EQ(app->status, "已还原初始开孔（顶 4 / 底 3，可 Ctrl+Z 撤销）");
  EXPECT_EQ(app->undo_stack.size(), 2u);
  app->dirty = false;
  restore_initial_apertures(*app);  // already the initial state
  EXPECT_EQ(app->undo_stack.size(), 2u);
  EXPECT_FALSE(app->dirty);

  // One undo goes back to the state just before the restore, with no pads and bottom pad 2
  // confirmed, not to the state before the clearing.
  undo(*app);
  EXPECT_TRUE(app->board->top_pads.empty());
  EXPECT_EQ(app->edits.bot_confirmed, (PadIdSet{2}));
}

// Without a board each command returns before it touches the undo stack, the status, the dirty
// flag or the recompute job.
TEST_F(AppTest, CommandsNeedABoard) {
  clear_all_apertures(*app);
  restore_initial_apertures(*app);
  EXPECT_TRUE(app->undo_stack.empty());
  EXPECT_FALSE(app->status);
  mark_dirty_and_recompute(*app);
  EXPECT_FALSE(app->dirty);
  EXPECT_FALSE(app->recompute_job);
}

// A board without pads still gets its recompute but is not marked dirty.
TEST_F(AppTest, MarkDirtyAndRecomputeMarksOnlyWorkOnPads) {
  install(Board{});
  mark_dirty_and_recompute(*app);
  EXPECT_FALSE(app->dirty);
  EXPECT_TRUE(app->recompute_job);
}

TEST_F(AppTest, SideChangesTurnTheCameraAndPickTheReferenceLayer) {
  struct Case {
    bool top, bottom;
    float pitch_before;
    std::uint8_t side;
    float pitch_after;
  };
  // The rows for the bottom alone match a pitch that is negated and then held between -1.35 and
  // -0.45: 0.2 would give -0.2 and ends at -0.45, 1.5 would give -1.5 and ends at -1.35. A pitch
  // already below zero, such as -0.9, is kept.
  const Case cases[] = {
      {false, true, 0.2f, 1, -0.45f}, {false, true, 1.5f, 1, -1.35f},
      {false, true, 0.0f, 1, -0.45f}, {false, true, -0.9f, 1, -0.9f},  // already below
      {true, true, 0.2f, 2, 0.2f},  // both sides: the pitch stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.top << c.bottom << " " << c.pitch_before);
    // Each row starts from the top alone, so that the second call sees a real change of side. The
    // pitch is set after the first call, which may itself turn the camera.
    app->show_top = true;
    app->show_bottom = false;
    set_current_side(*app);
    app->orbit_camera.pitch = c.pitch_before;
    app->show_top = c.top;
    app->show_bottom = c.bottom;
    set_current_side(*app);
    EXPECT_EQ(app->current_side, c.side);
    EXPECT_FLOAT_EQ(app->orbit_camera.pitch, c.pitch_after);
  }
  // Back to the top from below.
  app->show_top = true;
  app->show_bottom = false;
  // Already below the board, so it is the change back to the top that has to bring the pitch above
  // zero.
  app->orbit_camera.pitch = -2.0f;
  app->reference_layers.resize(3);
  app->reference_layers[0].bound_side = 0;
  app->reference_layers[1].bound_side = 1;
  app->reference_layers[2].bound_side = 1;
  app->active_reference = 0;
  app->show_top = false;
  app->show_bottom = true;
  set_current_side(*app);
  EXPECT_EQ(app->active_reference, 1u);  // the first one compared with the bottom
  app->show_top = true;
  app->show_bottom = false;
  // Selected just before the change of side, which must drop it because pad ids belong to one
  // side.
  app->selection = {4};
  set_current_side(*app);
  EXPECT_EQ(app->active_reference, 0u);
  EXPECT_TRUE(app->selection.empty());
  EXPECT_GT(app->orbit_camera.pitch, 0.0f);

  // No change of side: selection and reference stay, the scenes are still rebuilt.
  app->selection = {4};
  // Layer 2 is bound to the bottom while the top is current, so a fresh pick would show as a move
  // to layer 0.
  app->active_reference = 2;
  // Any set value serves here; the call has to empty both fingerprints to force the rebuild.
  app->scene_2d_fingerprint = 1;
  app->scene_3d_fingerprint = 2;
  set_current_side(*app);
  EXPECT_EQ(app->selection, (std::set<std::uint32_t>{4}));
  EXPECT_EQ(app->active_reference, 2u);
  EXPECT_FALSE(app->scene_2d_fingerprint || app->scene_3d_fingerprint);

  // Both hidden: the openings are hidden, the side is kept.
  app->show_top = false;
  // The bottom has been hidden since the step before, so now neither side is shown.
  set_current_side(*app);
  EXPECT_FALSE(app->show_apertures);
  EXPECT_EQ(app->current_side, 0);
}

}  // namespace
}  // namespace kv
