// The canvas menu on the App: its input from the selection, and what its choices do.
#include <gtest/gtest.h>

#include "app/canvas_menu.h"
#include "app/frame_hooks.h"
#include "edit_test_support.h"

namespace kv {
namespace {

using test::make_pad;

class CanvasMenuTest : public test::EditTest {
 protected:
  // The base set-up has to run first, since the board is loaded into what it prepares.
  void SetUp() override {
    EditTest::SetUp();
    load({make_pad(1, 0, 0), make_pad(2, 5, 0), make_pad(3, 10, 2)},
         {make_pad(8, 0, -5, 1.0, 0.5, PadShape::Rectangle, LayerSide::Bottom)});
    // The size group is entered by hand: pads 1 and 2 share a size, and pad 3 is in no group.
    PadSizeGroup g;
    g.pad_ids = {1, 2};
    g.count = 2;
    app->top_size_groups = {g};
  }
};

TEST_F(CanvasMenuTest, TheInputDescribesTheSelectionOfTheActingSide) {
  app->selection = {2};
  CanvasMenuInput in = canvas_menu_input(*app);
  EXPECT_EQ(in.selected_count, 1u);
  EXPECT_EQ(in.header_aperture_id, 2u);
  // Selecting pad 2 alone offers its whole size group, itself included. With two pads selected
  // there is neither a header id nor a group.
  EXPECT_EQ(in.same_spec_ids, (std::vector<std::uint32_t>{1, 2}));
  EXPECT_FALSE(in.via_avoid_offered);  // the board has no drill holes
  app->selection = {1, 3};
  in = canvas_menu_input(*app);
  EXPECT_EQ(in.selected_count, 2u);
  EXPECT_FALSE(in.header_aperture_id);
  EXPECT_TRUE(in.same_spec_ids.empty());
}

TEST_F(CanvasMenuTest, ChoicesActOnTheSelection) {
  int confirmed = 0;
  FrameHooks hooks;
  // Confirming is routed through the hook, so counting its calls is enough to see that the choice
  // arrived.
  hooks.confirm_selected_apertures = [&](App&) { ++confirmed; };

  app->selection = {2};
  CanvasMenuChoice c;
  c.select_ids = std::vector<std::uint32_t>{1, 2};
  run_canvas_menu_choice(*app, c, hooks);
  // This selection stays in place for the choices below, which rely on pads 1 and 2 being
  // selected.
  EXPECT_EQ(app->selection, (std::set<std::uint32_t>{1, 2}));

  c = {};
  c.confirm = true;
  run_canvas_menu_choice(*app, c, hooks);
  EXPECT_EQ(confirmed, 1);

  // An opening edit is one undo step on the selected openings only.
  const std::size_t undo_before = app->undo_stack.size();
  c = {};
  c.exclude = true;
  run_canvas_menu_choice(*app, c, hooks);
  EXPECT_EQ(app->undo_stack.size(), undo_before + 1);
  // An excluded opening has an override that exists but holds no outline. Pad 3 has no override at
  // all, which means it was left alone; the two states must not be confused.
  ASSERT_TRUE(top_override(1));
  EXPECT_TRUE(top_override(1)->empty());
  EXPECT_TRUE(top_override(2));
  EXPECT_FALSE(top_override(3));

  // Both values are exact in float, so the dialog's doubles can be compared without a tolerance.
  app->context_menu_pos = {12.5f, -3.0f};
  c = {};
  c.add_here = true;
  run_canvas_menu_choice(*app, c, hooks);
  ASSERT_TRUE(app->add_aperture_dialog);
  EXPECT_EQ(app->add_aperture_dialog->side, 0);
  EXPECT_DOUBLE_EQ(app->add_aperture_dialog->center_x, 12.5);
  EXPECT_DOUBLE_EQ(app->add_aperture_dialog->center_y, -3.0);
  EXPECT_DOUBLE_EQ(app->add_aperture_dialog->width, 1.0);
  EXPECT_DOUBLE_EQ(app->add_aperture_dialog->corner_radius, 0.12);

  c = {};
  c.center_view = true;
  run_canvas_menu_choice(*app, c, hooks);
  EXPECT_FLOAT_EQ(app->canvas_view.centre[0], 2.5f);  // the middle of pads 1 and 2
  EXPECT_FLOAT_EQ(app->canvas_view.centre[1], 0.0f);

  c = {};
  c.clear_selection = true;
  run_canvas_menu_choice(*app, c, hooks);
  EXPECT_TRUE(app->selection.empty());
  // Without a stored fingerprint the scene cannot pass as up to date, so the highlight is redrawn.
  EXPECT_FALSE(app->scene_2d_fingerprint);
}

}  // namespace
}  // namespace kv
