// The canvas's tool state, cursor and event routing table: which tool owns the pointer for
// each combination of tool, Alt and reference-layer modes, and the handler each event reaches.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/app.h"
#include "app/app_new.h"
#include "support/temp_dir.h"
#include "ui/canvas/pointer_routing.h"

namespace kv::ui {
namespace {

using H = CanvasHandler;
using E = CanvasEvent;

// Takes one app through a chain of claims on the pointer while the vertex tool stays selected. The
// state is worked out afresh from the app, the modifiers and the facts, so it has to be computed
// again after each change.
TEST(CanvasToolState, AltMeasuresAndReferenceModesTakeOverInOrder) {
  // Declared before the app so that it is destroyed after it, and put into the environment before
  // app_new runs.
  test::TempDir home;
  ::setenv("KELVORA_HOME", home.path().c_str(), 1);
  auto app = app_new(AppContext{}, std::nullopt, true);
  app->canvas_tool = CanvasTool::VertexEdit;
  app->selection = {4};
  CanvasToolFacts f;
  f.vertex_target = true;
  CanvasToolState s = canvas_tool_state(*app, {}, f);
  EXPECT_TRUE(s.vertex_on);
  EXPECT_TRUE(s.vertex_target);
  // Alt is an argument of this one call and nothing in the app changes, so the vertex tool is back
  // as soon as a call passes no modifiers.
  s = canvas_tool_state(*app, {false, false, true, false}, f);  // Alt
  EXPECT_TRUE(s.measure_on);
  EXPECT_FALSE(s.vertex_on);

  ReferenceLayer ref;
  ref.drag_mode = true;
  // Set together with drag_mode to show one mode masking the other. The stored box_tool is not
  // altered, which is why clearing drag_mode further down brings kBoxCompare back.
  ref.box_tool = kBoxCompare;
  app->reference_layers = {ref};
  s = canvas_tool_state(*app, {}, f);
  EXPECT_TRUE(s.drag_align_on);
  EXPECT_EQ(s.box_mode, kBoxOff);  // not effective while dragging the layer
  EXPECT_FALSE(s.vertex_on);
  app->reference_layers[0].drag_mode = false;
  s = canvas_tool_state(*app, {}, f);
  EXPECT_EQ(s.box_mode, kBoxCompare);
  // A hidden layer's modes do not count: box_tool is still kBoxCompare here, yet the effective
  // mode is off.
  app->reference_layers[0].visible = false;
  EXPECT_EQ(canvas_tool_state(*app, {}, f).box_mode, kBoxOff);
}

// Each row is one routing call. Rows in which several conditions hold at once fix the priority:
// "move reference" also passes a vertex drag and a complete box, and still has to reach
// MoveReference.
TEST(CanvasRouting, FirstMatchingRowWins) {
  struct Case {
    const char* name;
    E event;
    CanvasToolState tools;
    CanvasToolFacts facts;
    bool box_start, box_end;
    H expected;
  };
  // A state with no flag set acts as the select tool: it starts, follows and ends selection boxes
  // and takes plain clicks.
  CanvasToolState select;
  CanvasToolState measure;
  measure.measure_on = true;
  CanvasToolState measure_box = measure;
  measure_box.measure_mode = MeasureMode::BoundingBox;
  CanvasToolState measure_gap = measure;
  measure_gap.measure_mode = MeasureMode::ObjectGap;
  CanvasToolState align;
  align.drag_align_on = true;
  align.measure_on = false;
  CanvasToolState vertex;
  vertex.vertex_on = true;
  CanvasToolState vertex_t = vertex;
  vertex_t.vertex_target = true;
  CanvasToolState boolean;
  boolean.boolean_on = true;
  CanvasToolState zoom;
  zoom.zoom_box_on = true;
  CanvasToolState box;
  box.box_mode = kBoxIgnoreAreas;
  CanvasToolState two;
  two.two_point_armed = true;
  CanvasToolFacts none;
  // A drag under way is told by the facts, not by the tool. "move vertex" pairs this with the
  // plain select state and still expects MoveVertex.
  CanvasToolFacts vdrag;
  vdrag.vertex_drag = true;
  CanvasToolFacts bstart;
  bstart.boolean_start = true;
  // The start alone lets a drag place the end (BooleanEnd). The commit row passes both ends.
  CanvasToolFacts bboth = bstart;
  bboth.boolean_end = true;
  CanvasToolFacts mstart;
  mstart.measure_start = true;
  CanvasToolFacts mid;
  mid.edge_midpoint_near = true;
  // Grouped by event. The None rows matter as much as the others: gap mode, the vertex tool
  // without a target and a boolean click consume the event instead of falling through to the
  // select tool's box or click. In "no box, nothing" the box has a start but no end, so there is
  // nothing to select with.
  const Case cases[] = {
      {"align grab", E::DragStart, align, none, false, false, H::GrabReference},
      {"measure start", E::DragStart, measure, none, false, false, H::MeasureDragStart},
      {"gap mode drags nothing", E::DragStart, measure_gap, none, false, false, H::None},
      {"vertex grab", E::DragStart, vertex_t, none, false, false, H::GrabVertex},
      {"vertex without target", E::DragStart, vertex, none, false, false, H::None},
      {"boolean start", E::DragStart, boolean, none, false, false, H::BooleanStart},
      {"box start", E::DragStart, select, none, false, false, H::BoxStart},
      {"move reference", E::Drag, align, vdrag, true, true, H::MoveReference},
      {"move vertex", E::Drag, select, vdrag, false, false, H::MoveVertex},
      {"boolean end", E::Drag, boolean, bstart, false, false, H::BooleanEnd},
      {"measure end", E::Drag, measure, mstart, true, true, H::MeasureEnd},
      {"box follows", E::Drag, select, none, true, true, H::BoxFollow},
      {"commit reference", E::DragEnd, align, none, true, true, H::CommitReference},
      {"commit vertex", E::DragEnd, vertex_t, vdrag, false, false, H::CommitVertex},
      {"commit boolean", E::DragEnd, boolean, bboth, false, false, H::CommitBoolean},
      {"reference box", E::DragEnd, box, none, true, true, H::ReferenceBox},
      {"box measure", E::DragEnd, measure_box, none, true, true, H::MeasureBox},
      {"zoom box", E::DragEnd, zoom, none, true, true, H::ZoomBox},
      {"box select", E::DragEnd, select, none, true, true, H::BoxSelect},
      {"no box, nothing", E::DragEnd, select, none, true, false, H::None},
      {"secondary", E::SecondaryClick, align, none, false, false, H::Secondary},
      {"measure click", E::PrimaryClick, measure, none, false, false, H::MeasureClick},
      {"two-point click", E::PrimaryClick, two, none, false, false, H::TwoPointClick},
      {"zoom click", E::PrimaryClick, zoom, none, false, false, H::ZoomClick},
      {"boolean click", E::PrimaryClick, boolean, none, false, false, H::None},
      {"insert vertex", E::PrimaryClick, vertex_t, mid, false, false, H::InsertVertex},
      {"vertex click selects", E::PrimaryClick, vertex_t, none, false, false, H::ClickSelect},
      {"click select", E::PrimaryClick, select, none, false, false, H::ClickSelect},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(route_canvas_event(c.event, c.tools, c.facts, c.box_start, c.box_end), c.expected)
        << c.name;
  }
}

// The second argument says whether the pointer is over the canvas, the third whether it is
// dragging. An empty result means that the tool asks for no shape.
TEST(CanvasRouting, CursorFollowsTheToolAndTwoPointAlignmentWins) {
  CanvasToolState align;
  align.drag_align_on = true;
  EXPECT_EQ(canvas_cursor(align, true, false, {}), CursorShape::Grab);
  EXPECT_EQ(canvas_cursor(align, false, true, {}), CursorShape::Grabbing);  // also off-canvas
  // Neither over the canvas nor dragging, so even an active tool leaves the cursor alone.
  EXPECT_EQ(canvas_cursor(align, false, false, {}), std::nullopt);
  CanvasToolState boolean;
  boolean.boolean_on = true;
  EXPECT_EQ(canvas_cursor(boolean, true, false, {}), CursorShape::Crosshair);
  CanvasToolState zoom;
  zoom.zoom_box_on = true;
  EXPECT_EQ(canvas_cursor(zoom, true, false, {}), CursorShape::ZoomIn);
  CanvasToolState vertex;
  vertex.vertex_on = true;
  // The drag fact keeps the closed hand while the pointer is outside the canvas, as it does for
  // the reference layer above.
  CanvasToolFacts drag;
  drag.vertex_drag = true;
  EXPECT_EQ(canvas_cursor(vertex, false, true, drag), CursorShape::Grabbing);
  EXPECT_EQ(canvas_cursor({}, true, false, {}), std::nullopt);
  // zoom_box_on is still set from above, so this state qualifies for both ZoomIn and Crosshair,
  // and the armed alignment has to win.
  zoom.two_point_armed = true;
  EXPECT_EQ(canvas_cursor(zoom, true, false, {}), CursorShape::Crosshair);
}

}  // namespace
}  // namespace kv::ui
