// The add-custom-aperture dialog's result and its frame.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "app/add_aperture.h"
#include "app/undo.h"
#include "edit_test_support.h"

namespace kv {
namespace {

using test::box_of;
using test::EditTest;
using test::make_pad;

// Builds the dialog's values for one aperture. The default centre (3, 4) lies off the origin, so a
// pad built without its centre would fail the position check. Side 0 is the top and 1 the bottom.
AddApertureDialog values(PadShape shape, double w, double h, double r = 0.12, double x = 3.0,
                         double y = 4.0, std::uint8_t side = 0) {
  AddApertureDialog v;
  v.shape = shape;
  v.width = w;
  v.height = h;
  v.corner_radius = r;
  v.center_x = x;
  v.center_y = y;
  v.side = side;
  return v;
}

// Each row gives the dialog values and the pad expected from them. An empty radius means the pad
// must have none; an empty point count means the count is not checked, as for the circle and the
// obround.
TEST(CustomAperturePad, SizesShapesAndTheCornerRadiusRule) {
  struct Case {
    const char* what;
    AddApertureDialog v;
    PadShape shape;
    double w, h;
    std::optional<double> radius;
    std::optional<std::size_t> points;
  };
  // Sizes of zero or less come out as 0.05. A corner radius is held between limits: 10 on a height
  // of 0.6 becomes 0.27, just short of half the height, and 0 becomes 0.01. Four corners of six
  // points make the 24 points of a rounded rectangle.
  const Case cases[] = {
      {"zero width, negative height",
       values(PadShape::Rectangle, 0, -1),
       PadShape::Rectangle,
       0.05,
       0.05,
       {},
       4},
      {"rounded 1 × 0.6, radius 10", values(PadShape::RoundedRectangle, 1, 0.6, 10),
       PadShape::RoundedRectangle, 1, 0.6, 0.27, 24},
      {"rounded, radius 0", values(PadShape::RoundedRectangle, 1, 0.6, 0),
       PadShape::RoundedRectangle, 1, 0.6, 0.01, 24},
      {"circle ignores the height",
       values(PadShape::Circle, 0.8, 5),
       PadShape::Circle,
       0.8,
       0.8,
       {},
       {}},
      {"obround", values(PadShape::Obround, 2, 1), PadShape::Obround, 2, 1, {}, {}},
      {"any other shape is a rectangle",
       values(PadShape::Custom, 1, 2),
       PadShape::Rectangle,
       1,
       2,
       {},
       4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PadRecord p = custom_aperture_pad(c.v);
    EXPECT_EQ(p.shape, c.shape);
    EXPECT_DOUBLE_EQ(p.width, c.w);
    EXPECT_DOUBLE_EQ(p.height, c.h);
    EXPECT_EQ(p.corner_radius.has_value(), c.radius.has_value());
    if (c.radius) {
      EXPECT_NEAR(*p.corner_radius, *c.radius, 1e-12);
    }
    if (c.points) {
      EXPECT_EQ(p.outline.size(), *c.points);
    }
    // The size is measured on the outline's points as well as read from the record, so an outline
    // that disagrees with the stored width or height fails here.
    const BBox b = box_of({p.outline});
    EXPECT_NEAR(b.max_x - b.min_x, c.w, 1e-3);
    EXPECT_NEAR(b.max_y - b.min_y, c.h, 1e-3);
    EXPECT_NEAR((b.min_x + b.max_x) / 2, 3.0, 1e-3);
    EXPECT_GT(ring_signed_area(p.outline), 0);  // counter-clockwise
    // Area and perimeter are stored in the record, so they are compared with values computed
    // afresh from the outline.
    EXPECT_NEAR(p.area, std::fabs(ring_signed_area(p.outline)), 1e-12);
    EXPECT_NEAR(p.perimeter, ring_perimeter(p.outline), 1e-12);
    EXPECT_EQ(p.source, PadSource::Composite);
    EXPECT_EQ(p.object_count, 1u);
    EXPECT_TRUE(p.holes.empty());
    EXPECT_EQ(p.rotation_deg, 0.0);
  }
  // The rounded rectangle's first arc runs from the bottom edge to the right edge about the
  // corner centre (x + w/2 − r, y − h/2 + r), six points at fifths of the quarter turn.
  const PadRecord rr = custom_aperture_pad(values(PadShape::RoundedRectangle, 1, 0.6, 10, 0, 0));
  // The radius of 10 after the limit seen in the table. The pad is centred on the origin, so its
  // right edge is at 0.5 and its bottom edge at -0.3.
  const double r = 0.27;
  for (int k = 0; k < 6; ++k) {
    // k = 0 gives -90 degrees and the point (0.23, -0.3) on the bottom edge; k = 5 gives 0 degrees
    // and the point (0.5, -0.03) on the right edge.
    const double t = (-90.0 + 18.0 * k) * std::numbers::pi / 180.0;
    EXPECT_NEAR(rr.outline[k].x, 0.5 - r + r * std::cos(t), 1e-12);
    EXPECT_NEAR(rr.outline[k].y, -0.3 + r + r * std::sin(t), 1e-12);
  }
  EXPECT_NEAR(rr.outline[6].y, 0.3 - r, 1e-12);  // the second arc starts at angle 0
  // With equal sides an obround has no straight part left, so its outline must equal the circle's
  // exactly, point for point.
  EXPECT_EQ(custom_aperture_pad(values(PadShape::Obround, 1, 1)).outline,
            custom_aperture_pad(values(PadShape::Circle, 1, 1)).outline);
}

class AddApertureTest : public EditTest {};

// The largest id, 418, stands in the middle of the list: taking the last pad's id plus one would
// give 8, and counting the pads would give 4.
TEST_F(AddApertureTest, NewPadGetsTheNextIdIsOpenedSelectedAndReported) {
  std::vector<PadRecord> top = {make_pad(3, 0, 0), make_pad(418, 2, 0), make_pad(7, 4, 0)};
  load(top);
  // Two pads are selected beforehand to show that the new pad replaces the selection instead of
  // joining it.
  app->selection = {3, 7};
  const auto generation = app->recompute_generation;
  add_custom_aperture(*app, values(PadShape::Circle, 0.8, 2, 0.12, 10, 10, 0));

  // The new pad is expected at the end of the list, so the count is asserted before back() is
  // read.
  ASSERT_EQ(app->board->top_pads.size(), 4u);
  const PadRecord& p = app->board->top_pads.back();
  EXPECT_EQ(p.id, 419u);  // one more than the largest, though lower ids are free
  EXPECT_EQ(p.side, LayerSide::Top);
  ASSERT_NE(top_override(419), nullptr);
  EXPECT_EQ(*top_override(419), PolygonSet{p.outline});
  EXPECT_TRUE(top_confirmed(419));
  EXPECT_EQ(app->selection, (std::set<std::uint32_t>{419}));
  EXPECT_EQ(app->inspector_tab, InspectorTab::Pad);
  EXPECT_TRUE(app->dirty);
  // Adding the pad, its override and its confirmation together ask for a single recompute.
  EXPECT_EQ(app->recompute_generation, generation + 1);
  ASSERT_EQ(app->undo_stack.size(), 1u);
  ASSERT_TRUE(app->undo_stack.back().pads);
  // The undo step holds the state before the addition: three pads, and edits without the new
  // override.
  EXPECT_EQ(app->undo_stack.back().pads->first.size(), 3u);
  EXPECT_TRUE(app->undo_stack.back().edits.top_overrides.empty());
  // The height of 2 given above does not count for a circle, so the message shows the width twice.
  EXPECT_EQ(app->status, "已新增自定义开孔 #419 (0.800×0.800 mm · Ctrl+Z 可撤销)");
  EXPECT_EQ(app->toasts.toasts.back().kind, ToastKind::Info);
  // The size groups must already include the new pad when the command returns, without waiting for
  // the recompute.
  std::size_t grouped = 0;
  for (const PadSizeGroup& g : app->top_size_groups) grouped += g.pad_ids.size();
  EXPECT_EQ(grouped, 4u);

  // One Ctrl+Z takes the pad and its opening away again.
  undo(*app);
  ASSERT_EQ(app->board->top_pads.size(), 3u);
  EXPECT_EQ(app->board->top_pads.back().id, 7u);
  EXPECT_EQ(top_override(419), nullptr);
  EXPECT_FALSE(top_confirmed(419));
  EXPECT_TRUE(app->undo_stack.empty());
}

// The last argument of values, 1, puts the pad on the bottom, which is hidden and empty at the
// start.
TEST_F(AddApertureTest, FirstPadOfAHiddenSideShowsItAndBothSidesBecomeCurrent) {
  load({make_pad(1, 0, 0)});
  ASSERT_TRUE(app->show_top);
  ASSERT_FALSE(app->show_bottom);
  add_custom_aperture(*app, values(PadShape::RoundedRectangle, 1, 0.6, 10, 0, 0, 1));
  ASSERT_EQ(app->board->bottom_pads.size(), 1u);
  // Ids are counted per side: the top already has a pad 1, and the first bottom pad gets 1 too.
  EXPECT_EQ(app->board->bottom_pads[0].id, 1u);
  EXPECT_TRUE(app->show_bottom);
  // 2 means that both sides are shown.
  EXPECT_EQ(app->current_side, 2);
  EXPECT_TRUE(app->edits.bot_confirmed.contains(1));
  // With id 1 in use on both sides, an override stored on the wrong side would change the existing
  // top pad.
  EXPECT_TRUE(app->edits.top_overrides.empty());
  EXPECT_EQ(app->status, "已新增自定义开孔 #1 (1.000×0.600 mm · Ctrl+Z 可撤销)");
}

// NaN and infinity are each tried as a size and as a position. All four calls must leave the pads
// and the undo stack alone and set the status text.
TEST_F(AddApertureTest, ValuesThatAreNotNumbersAddNothing) {
  load({make_pad(1, 0, 0)});
  for (const double bad :
       {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    AddApertureDialog v = values(PadShape::Circle, bad, 1);
    add_custom_aperture(*app, v);
    v = values(PadShape::Rectangle, 1, 1, 0.1, bad, 0);
    add_custom_aperture(*app, v);
  }
  EXPECT_EQ(app->board->top_pads.size(), 1u);
  EXPECT_TRUE(app->undo_stack.empty());
  EXPECT_EQ(app->status, "自定义开孔的位置或尺寸不是有效数字，未新增开孔");
}

TEST_F(AddApertureTest, DialogFrameEnterEscapeCancelAndEditedValues) {
  load({make_pad(1, 0, 0)});
  int shown = 0;
  // Makes a dialog body that counts its calls, writes a width into the values it is given and
  // returns a fixed answer. The counter is captured by reference so that all bodies share it; the
  // answer and width are copied because the returned lambda outlives the parameters.
  auto body = [&](AddApertureAnswer answer, double new_width) {
    return [&shown, answer, new_width](AddApertureDialog& v) {
      ++shown;
      v.width = new_width;
      return answer;
    };
  };
  FrameInput none;
  FrameInput enter;
  press_key(enter, Key::Enter);
  FrameInput enter_in_field = enter;
  // The same key press with a text field focused, which must not count as a confirmation.
  enter_in_field.text_focus = true;
  FrameInput escape;
  press_key(escape, Key::Escape);

  // Closed: nothing is shown.
  host_add_aperture_dialog(*app, enter, body({}, 2));
  EXPECT_EQ(shown, 0);

  // No request: the edited copy is kept. Enter in a number field does not confirm.
  app->add_aperture_dialog = AddApertureDialog{};
  host_add_aperture_dialog(*app, none, body({}, 2));
  host_add_aperture_dialog(*app, enter_in_field, body({}, 2.5));
  ASSERT_TRUE(app->add_aperture_dialog);
  // The second frame's width has replaced the first frame's 2, so edits carry over while the
  // dialog stays open.
  EXPECT_EQ(app->add_aperture_dialog->width, 2.5);
  EXPECT_EQ(app->board->top_pads.size(), 1u);

  // Escape closes without showing; cancel closes without adding.
  host_add_aperture_dialog(*app, escape, body({}, 3));
  EXPECT_FALSE(app->add_aperture_dialog);
  // Still the two calls from before: the Escape frame never ran the body.
  EXPECT_EQ(shown, 2);
  app->add_aperture_dialog = AddApertureDialog{};
  // The answer asks to cancel while Enter is pressed in the same frame; cancel has to win.
  host_add_aperture_dialog(*app, enter, body({false, true}, 3));
  EXPECT_FALSE(app->add_aperture_dialog);
  EXPECT_EQ(app->board->top_pads.size(), 1u);

  // Enter confirms with the values as edited in this frame.
  app->add_aperture_dialog = AddApertureDialog{};
  // The width of 1.5 is written in the very frame that confirms, so the pad has to be made after
  // the body has run.
  host_add_aperture_dialog(*app, enter, body({}, 1.5));
  EXPECT_FALSE(app->add_aperture_dialog);
  ASSERT_EQ(app->board->top_pads.size(), 2u);
  EXPECT_EQ(app->board->top_pads.back().width, 1.5);
}

// The confirm comes from the answer here, not from a key. Without a board the dialog closes and no
// undo step or status text is left behind.
TEST_F(AddApertureTest, ConfirmWithoutABoardOnlyCloses) {
  app->add_aperture_dialog = AddApertureDialog{};
  host_add_aperture_dialog(*app, FrameInput{}, [](AddApertureDialog&) {
    return AddApertureAnswer{true, false};
  });
  EXPECT_FALSE(app->add_aperture_dialog);
  EXPECT_FALSE(app->board);
  EXPECT_TRUE(app->undo_stack.empty());
  EXPECT_FALSE(app->status);
}

}  // namespace
}  // namespace kv
