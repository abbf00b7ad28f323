/*
 * Decides which tool owns the canvas pointer and what each pointer event does, without changing
 * the App. canvas_tool_state reduces the App, the modifiers and the reported facts to flags;
 * canvas_cursor and route_canvas_event then read those flags. Most of the priority is settled
 * while the flags are built: measuring beats dragging the reference, which beats the box tools,
 * and the vertex, zoom-box and boolean tools get the pointer only when those three are off.
 */
#include "ui/canvas/pointer_routing.h"

#include "app/app.h"

namespace kv::ui {

// The lookup rule lives in the const overload alone; the cast only gives back the mutability the
// caller's App already has.
ReferenceLayer* frame_reference(App& app) {
  return const_cast<ReferenceLayer*>(frame_reference(static_cast<const App&>(app)));
}

const ReferenceLayer* frame_reference(const App& app) {
  // A stale index falls through to the first layer: with two layers and an active index of 5,
  // layer 0 is returned.
  if (app.active_reference && *app.active_reference < app.reference_layers.size()) {
    return &app.reference_layers[*app.active_reference];
  }
  return app.reference_layers.empty() ? nullptr : &app.reference_layers.front();
}

CanvasToolState canvas_tool_state(const App& app, const Modifiers& mods,
                                  const CanvasToolFacts& facts) {
  CanvasToolState s;
  s.measure_mode = app.measure_mode;
  // Alt overrides the chosen tool without changing canvas_tool, so letting go brings that tool
  // back.
  s.measure_on = app.canvas_tool == CanvasTool::Measure || mods.alt;
  const ReferenceLayer* ref = frame_reference(app);
  s.drag_align_on = ref != nullptr && ref->visible && ref->drag_mode && !s.measure_on;
  // No layer or a hidden one must give kBoxOff explicitly, because 0 is a real tool
  // (kBoxIgnoreAreas).
  const std::uint8_t box = ref != nullptr && ref->visible ? ref->box_tool : kBoxOff;
  s.box_mode = (box != kBoxOff && !s.measure_on && !s.drag_align_on) ? box : kBoxOff;
  // Not masked by the other tools, so the click routing has to exclude them itself.
  s.two_point_armed = ref != nullptr && ref->two_point_mode;
  const bool free = s.box_mode == kBoxOff && !s.measure_on && !s.drag_align_on;
  s.vertex_on = free && app.canvas_tool == CanvasTool::VertexEdit;
  s.vertex_target =
      s.vertex_on && facts.vertex_target && app.selection.size() == 1 && app.show_apertures;
  s.zoom_box_on = free && app.canvas_tool == CanvasTool::ZoomBox;
  s.boolean_on = free && app.canvas_tool == CanvasTool::BooleanEdit;
  return s;
}

std::optional<CursorShape> canvas_cursor(const CanvasToolState& t, bool hovered,
                                         bool primary_dragging, const CanvasToolFacts& facts) {
  std::optional<CursorShape> c;
  if (t.drag_align_on) {
    if (primary_dragging) {
      c = CursorShape::Grabbing;
    } else if (hovered) {
      c = CursorShape::Grab;
    }
  } else if (t.box_mode != kBoxOff || t.boolean_on) {
    if (hovered) c = CursorShape::Crosshair;
  } else if (t.zoom_box_on) {
    if (hovered) c = CursorShape::ZoomIn;
  } else if (facts.vertex_drag && t.vertex_on) {
    c = CursorShape::Grabbing;
  }
  // Comes last so that the crosshair replaces whatever shape was chosen above.
  if (t.two_point_armed && hovered) c = CursorShape::Crosshair;
  return c;
}

CanvasHandler route_canvas_event(CanvasEvent event, const CanvasToolState& t,
                                 const CanvasToolFacts& f, bool box_start, bool box_end) {
  using H = CanvasHandler;
  const bool box_on = t.box_mode != kBoxOff;
  switch (event) {
    case CanvasEvent::DragStart:
      if (t.drag_align_on) return H::GrabReference;
      if (t.measure_on) {
        return t.measure_mode == MeasureMode::PointDistance ||
                       t.measure_mode == MeasureMode::BoundingBox
                   ? H::MeasureDragStart
                   : H::None;
      }
      if (t.vertex_on) return t.vertex_target ? H::GrabVertex : H::None;
      if (t.boolean_on) return H::BooleanStart;
      return H::BoxStart;
    case CanvasEvent::Drag:
      if (t.drag_align_on) return H::MoveReference;
      // Tests the reported drag rather than vertex_on: pressing Alt midway clears vertex_on, yet
      // the vertex must keep following.
      if (f.vertex_drag) return H::MoveVertex;
      if (t.boolean_on && f.boolean_start) return H::BooleanEnd;
      if (f.measure_start && t.measure_on && t.measure_mode == MeasureMode::PointDistance) {
        return H::MeasureEnd;
      }
      if (box_start) return H::BoxFollow;
      return H::None;
    case CanvasEvent::DragEnd:
      if (t.drag_align_on) return H::CommitReference;
      if (f.vertex_drag) return H::CommitVertex;
      if (f.boolean_start && f.boolean_end) return H::CommitBoolean;
      // A drag that never opened a box ends here with nothing to apply.
      if (!(box_start && box_end)) return H::None;
      if (box_on) return H::ReferenceBox;
      if (t.measure_on && t.measure_mode == MeasureMode::BoundingBox) return H::MeasureBox;
      if (t.zoom_box_on) return H::ZoomBox;
      return H::BoxSelect;
    case CanvasEvent::SecondaryClick:
      return H::Secondary;
    case CanvasEvent::PrimaryClick:
      if (t.measure_on && !t.drag_align_on) return H::MeasureClick;
      if (t.two_point_armed && !t.drag_align_on && !box_on && !t.measure_on) {
        return H::TwoPointClick;
      }
      if (t.zoom_box_on) return H::ZoomClick;
      if (t.boolean_on) return H::None;
      if (t.vertex_target && f.edge_midpoint_near) return H::InsertVertex;
      return H::ClickSelect;
  }
  return H::None;
}

}  // namespace kv::ui
