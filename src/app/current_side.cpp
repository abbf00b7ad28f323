/*
 * Picks the opening list by side and, when the side toggles change, brings the current side,
 * active reference, selection and camera into line.
 */
#include "app/current_side.h"

#include <algorithm>
#include <cmath>

#include "app/app.h"

namespace kv {

LayerSide acting_side(const App& app) {
  return app.current_side == 1 ? LayerSide::Bottom : LayerSide::Top;
}

const std::vector<StencilAperture>& side_apertures(const App& app, LayerSide side) {
  return side == LayerSide::Bottom ? app.bottom_apertures : app.top_apertures;
}

const std::vector<StencilAperture>& acting_apertures(const App& app) {
  return side_apertures(app, acting_side(app));
}

void set_current_side(App& app) {
  std::uint8_t side = app.current_side;
  bool changed = false;
  if (app.show_top || app.show_bottom) {
    app.show_apertures = true;
    side = app.show_top ? (app.show_bottom ? 2 : 0) : 1;
    changed = side != app.current_side;
    app.current_side = side;
  } else {
    app.show_apertures = false;
  }
  if (changed) {
    // Showing both sides (2) counts as top here; without a matching layer the active reference
    // stays.
    const std::uint8_t wanted = side == 1 ? 1 : 0;
    for (std::size_t i = 0; i < app.reference_layers.size(); ++i) {
      if (app.reference_layers[i].bound_side == wanted) {
        app.active_reference = i;
        break;
      }
    }
    app.selection.clear();
    float& pitch = app.orbit_camera.pitch;
    // A flip to the bottom turns pitch 0.1 into -0.45; a pitch already on the wanted side is left
    // as it is, even outside the range.
    const float magnitude = std::clamp(std::fabs(pitch), 0.45f, 1.35f);
    if (side == 1 && pitch >= 0.0f) pitch = -magnitude;
    if (side == 0 && pitch < 0.0f) pitch = magnitude;
  }
  app.scene_2d_fingerprint.reset();
  app.scene_3d_fingerprint.reset();
}

}  // namespace kv
