#pragma once
// Which tool owns the canvas pointer in a frame, the cursor it shows, and the table that
// routes each of the five pointer events to its handler (first matching row wins). Plain
// functions of the App, the frame's modifiers and the facts the editing tools report; the
// canvas frame (viewport_ui.h) runs the handler.
#include <optional>

#include "app/app_types.h"
#include "app/canvas_events.h"
#include "app/window_runner.h"

namespace kv {
struct App;
struct ReferenceLayer;
}  // namespace kv

namespace kv::ui {

// The box tools of a reference layer (ReferenceLayer::box_tool).
inline constexpr std::uint8_t kBoxIgnoreAreas = 0;
inline constexpr std::uint8_t kBoxCompare = 1;
inline constexpr std::uint8_t kBoxOff = 2;

struct CanvasToolState {
  bool measure_on = false;          // the measuring tool, or Alt held
  bool drag_align_on = false;       // the frame's reference layer is dragged into place
  std::uint8_t box_mode = kBoxOff;  // effective box mode (off while measuring or dragging)
  bool two_point_armed = false;     // the frame's reference layer waits for alignment points
  bool vertex_on = false;
  bool vertex_target = false;  // vertex edit has its one selected target
  bool zoom_box_on = false;
  bool boolean_on = false;
  MeasureMode measure_mode = MeasureMode::PointDistance;
  friend bool operator==(const CanvasToolState&, const CanvasToolState&) = default;
};

// The reference layer of the frame: the active one when valid, else the first, else none.
ReferenceLayer* frame_reference(App& app);
const ReferenceLayer* frame_reference(const App& app);

CanvasToolState canvas_tool_state(const App& app, const Modifiers& mods,
                                  const CanvasToolFacts& facts);

// The cursor while the canvas is hovered (or, for the grabbing hands, while the drag lasts);
// none leaves the default arrow.
std::optional<CursorShape> canvas_cursor(const CanvasToolState& tools, bool hovered,
                                         bool primary_dragging, const CanvasToolFacts& facts);

// The handler of one event.
CanvasHandler route_canvas_event(CanvasEvent event, const CanvasToolState& tools,
                                 const CanvasToolFacts& facts, bool drag_box_start,
                                 bool drag_box_end);

}  // namespace kv::ui
