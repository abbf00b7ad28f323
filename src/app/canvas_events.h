#pragma once
// The canvas's pointer events and the handlers they are routed to. The canvas frame (ui/canvas)
// decides which handler owns an event; it runs the camera and selection handlers itself and
// hands the others — measuring, vertex and boolean editing, reference alignment — to the tools
// that own them through CanvasToolHooks, with the facts the routing needs of those tools. An
// empty hook handles nothing and reports no state, so a tool that is not built yet stays idle.
// Board points in mm (y up), screen points (y down), 32-bit floats.
#include <array>
#include <cstdint>
#include <functional>

#include "app/frame_input.h"

namespace kv {

struct App;

enum class CanvasEvent : std::uint8_t { DragStart, Drag, DragEnd, SecondaryClick, PrimaryClick };

enum class CanvasHandler : std::uint8_t {
  None,
  // drag start
  GrabReference,
  MeasureDragStart,
  GrabVertex,
  BooleanStart,
  BoxStart,
  // drag
  MoveReference,
  MoveVertex,
  BooleanEnd,
  MeasureEnd,
  BoxFollow,
  // drag end
  CommitReference,
  CommitVertex,
  CommitBoolean,
  ReferenceBox,
  MeasureBox,
  ZoomBox,
  BoxSelect,
  // clicks
  Secondary,
  MeasureClick,
  TwoPointClick,
  ZoomClick,
  InsertVertex,
  ClickSelect,
  // the secondary click on a vertex of the vertex-edit target
  DeleteVertex,
};

// One event handed to a tool: the handler, the pointer and this frame's modifiers. For the
// drag end of a box, `box_start` holds the box's other corner.
struct CanvasToolEvent {
  CanvasHandler handler = CanvasHandler::None;
  std::array<float, 2> board{};
  std::array<float, 2> screen{};
  std::array<float, 2> box_start{};
  Modifiers modifiers;
};

// What the routing asks of the tools that other parts own, at the pointer of this frame.
struct CanvasToolFacts {
  bool vertex_target = false;       // vertex edit has its one target aperture
  bool vertex_drag = false;         // a vertex is being dragged
  bool edge_midpoint_near = false;  // an edge midpoint of the target within 11 points
  bool vertex_near = false;         // a vertex of the target within 11 points
  bool boolean_start = false;       // a boolean shape has its start point
  bool boolean_end = false;         // ... and its end point
  bool measure_start = false;       // a measuring drag has its start point
  bool measurement_shown = false;   // a point, object, ring or box measurement is shown
  friend bool operator==(const CanvasToolFacts&, const CanvasToolFacts&) = default;
};

struct CanvasToolHooks {
  std::function<void(App&, const CanvasToolEvent&)> handle;
  std::function<CanvasToolFacts(const App&, std::array<float, 2> pointer_screen)> facts;
  // Empties every measurement (the secondary click that only clears it).
  std::function<void(App&)> clear_measurement;
  // The canvas menu: `open_menu` on the secondary click that reached the selection step,
  // `menu` every frame while a board is loaded (draws the open menu, carries out its choice).
  std::function<void(App&)> open_menu;
  std::function<void(App&)> menu;
};

}  // namespace kv
