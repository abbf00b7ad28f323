#pragma once
// What the select tool does with the canvas pointer: the click selection (apertures of the
// acting side, a bottom aperture under a click with both sides shown, raw objects of the
// overlay layers, reference pads, then apertures near the point), the box selection (aperture
// centres first, else whole raw objects; a box under 4 points acts as a click at its end) and
// the selection a secondary click makes before the canvas menu opens, after the clicks that
// only leave a mode. Ctrl toggles, Shift adds. Every change of selection clears the 2-D scene's
// fingerprint and rebuilds the scene at once, so the highlight shows in the same frame. Picks
// that find nothing fall through; stale layer or object indices are skipped by the queries.
#include <array>

#include "app/canvas_events.h"

namespace kv {
struct App;
}

namespace kv::ui {

using BoardPoint = std::array<float, 2>;

void click_select(App& app, BoardPoint p, const Modifiers& mods);
void box_select(App& app, BoardPoint start, BoardPoint end, const Modifiers& mods);

// The secondary click at `p`. Returns whether the canvas menu opens (nothing consumed the
// click and a board is loaded); `facts` and `tools` say whether a vertex or a measurement takes
// the click first.
bool secondary_click(App& app, BoardPoint p, const CanvasToolFacts& facts,
                     const CanvasToolHooks& tools, bool vertex_target, const Modifiers& mods);

// Pick tolerances in mm at a zoom in points per mm.
float raw_click_tolerance(float zoom);   // clamp(4/zoom, 0.002, 0.35)
float near_click_tolerance(float zoom);  // clamp(5/zoom, 0.002, 0.3)

}  // namespace kv::ui
