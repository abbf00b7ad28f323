#pragma once
// The side every edit acts on, derived from the two side toggles of the view.
#include <vector>

#include "core/identify/layer_class.h"
#include "model/stencil.h"

namespace kv {

struct App;

// Bottom while only the bottom is shown (`current_side` 1), top otherwise — also when both
// sides are shown.
LayerSide acting_side(const App& app);

// The working opening list of a side, and of the acting side.
const std::vector<StencilAperture>& side_apertures(const App& app, LayerSide side);
const std::vector<StencilAperture>& acting_apertures(const App& app);

// From `show_top` / `show_bottom`: both shown → 2, top → 0, bottom → 1, and the openings
// shown; neither → openings hidden and `current_side` kept. On a change of side the first
// reference layer compared with the new side (the top for "both") becomes active, the
// selection is emptied and the 3-D camera turns to look at that side (pitch sign, magnitude
// 0.45..1.35; "both" keeps it). Every call clears both scene fingerprints.
void set_current_side(App& app);

}  // namespace kv
