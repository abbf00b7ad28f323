#pragma once
// Regions (G36 ... G37): contours collected from D02/D01 and the region object they make.
#include "core/gerber/parse_state.h"

namespace kv {

// Finishes the current contour (kept when it has more than two points) and starts a new
// one at the point.
void start_region_contour(GerberParseState& state, Point point);
// Finishes the current contour, leaves region mode and appends one Region object of all
// finished contours to the current object list (nothing when there are none).
void close_region(GerberParseState& state);

}  // namespace kv
