#pragma once
// A change of the step-and-repeat copies of the foil layout (columns, rows, gaps), as the
// output tab edits them in `stencil_layout`. The canvas shows every copy, so a layout whose
// copies exceed the caps (copies, and copies × openings) is refused before anything is
// allocated for it.
#include "rules/layout.h"

namespace kv {

struct App;

// After the panels drew, with the layout as it was before them. Nothing when the copies and
// gaps did not change. A refused layout gets its previous copies and gaps back, and the
// status line (with a warning toast) says why; an accepted one rebuilds the 2-D scene at once
// and asks the canvas to fit its view. Returns whether the new layout was kept.
bool apply_panel_layout_edit(App& app, const PanelSettings& before);

}  // namespace kv
