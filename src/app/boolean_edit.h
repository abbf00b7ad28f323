#pragma once
// The canvas's boolean tool: a drawn rectangle or circle added to openings (merge) or cut out
// of them. Targets are the selected pads, or with nothing selected every opening of the acting
// side whose box overlaps the shape's box (touching counts). All new outlines are computed and
// checked first; a result that is not a storable outline (rules/outline_check.h) refuses the
// whole operation with a status text, and nothing is stored. Otherwise one undo step, the new
// outlines as confirmed overrides (an emptied opening stays as "no opening"), the changed pads
// selected when nothing was, a recompute, and "已对 {} 个焊盘执行布尔合并|布尔挖空".
#include "core/geometry/geometry.h"

namespace kv {

struct App;

// `shape` in board mm (the canvas hands one ring); `cut` subtracts instead of uniting.
void boolean_edit(App& app, const PolygonSet& shape, bool cut);

}  // namespace kv
