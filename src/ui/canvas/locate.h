#pragma once
// The two "locate" camera moves of the canvas menu: centring on one aperture (never zooming
// out below 40 points per mm, pulling the 3-D camera to within 30 mm) and framing the whole
// selection (apertures of the acting side, else the selected raw objects' boxes). Board mm,
// points per mm. An id or object that no longer exists is skipped; nothing selected does
// nothing.
#include <cstdint>
#include <vector>

#include "rules/stencil.h"

#include "ui/canvas/camera.h"

namespace kv {
struct App;
}

namespace kv::ui {

// The acting side's aperture list: bottom when `current_side` is 1, else top.
const std::vector<StencilAperture>& acting_apertures(const App& app);

void centre_on_aperture(App& app, std::uint32_t pad_id);
void frame_selection(App& app, const ScreenRect& view_rect);

}  // namespace kv::ui
