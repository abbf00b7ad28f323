/*
 * Moves the canvas camera to an aperture or to the selection, working from the lists in the
 * application state. Centring replaces the selection and also moves the 3-D camera's target, while
 * framing only reads the selection and sets the 2-D centre and zoom.
 */
#include "ui/canvas/locate.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/app.h"

namespace kv::ui {

const std::vector<StencilAperture>& acting_apertures(const App& app) {
  return app.current_side == 1 ? app.bottom_apertures : app.top_apertures;
}

void centre_on_aperture(App& app, std::uint32_t pad_id) {
  // The id is selected before it is looked up, so an unknown id is still selected while the
  // cameras stay put.
  app.selection = {pad_id};
  const auto& list = acting_apertures(app);
  const auto it = std::find_if(list.begin(), list.end(),
                               [&](const StencilAperture& a) { return a.pad.id == pad_id; });
  if (it != list.end()) {
    CanvasView& v = app.canvas_view;
    cancel_smooth_zoom(v);
    v.centre = {static_cast<float>(it->pad.center.x), static_cast<float>(it->pad.center.y)};
    v.zoom = std::max(v.zoom, 40.0f);
    app.orbit_camera.target = {v.centre[0], v.centre[1], 0.0f};
    app.orbit_camera.distance = std::min(app.orbit_camera.distance, 30.0f);
  }
  app.scene_2d_fingerprint.reset();
}

void frame_selection(App& app, const ScreenRect& view_rect) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  // Inverted limits, so the first box sets all four, and they stay inverted when nothing matches.
  double x0 = inf, y0 = inf, x1 = -inf, y1 = -inf;
  const auto add = [&](double ax, double ay, double bx, double by) {
    x0 = std::min(x0, ax);
    y0 = std::min(y0, ay);
    x1 = std::max(x1, bx);
    y1 = std::max(y1, by);
  };
  if (!app.selection.empty()) {
    for (const StencilAperture& a : acting_apertures(app)) {
      if (!app.selection.contains(a.pad.id)) continue;
      const double hw = a.pad.width / 2, hh = a.pad.height / 2;
      add(a.pad.center.x - hw, a.pad.center.y - hh, a.pad.center.x + hw, a.pad.center.y + hh);
    }
  } else if (!app.selected_objects.empty() && app.board) {
    for (const GerberObjectRef& r : app.selected_objects) {
      if (r.layer >= app.board->layers.size()) continue;
      const auto& layer = app.board->layers[r.layer].gerber_layer;
      if (!layer || r.object >= layer->objects.size()) continue;
      const BBox& b = layer->objects[r.object].bbox;
      // The negated tests drop empty boxes and those with NaN limits.
      if (!(b.min_x <= b.max_x) || !(b.min_y <= b.max_y)) continue;
      add(b.min_x, b.min_y, b.max_x, b.max_y);
    }
  }
  // Gives up only when neither side has an extent, so a flat horizontal line can still be framed.
  // The next test drops limits that are inverted on one axis.
  if (!(x1 > x0) && !(y1 > y0)) return;
  if (!(x1 >= x0) || !(y1 >= y0)) return;
  CanvasView& v = app.canvas_view;
  cancel_smooth_zoom(v);
  v.centre = {static_cast<float>((x0 + x1) / 2), static_cast<float>((y0 + y1) / 2)};
  const float size = std::max(static_cast<float>(std::max(x1 - x0, y1 - y0)), 0.5f);
  // The factor 2.2 leaves a margin: 10 mm in an 880 × 660 view gives 660 / 22 = 30 points per mm,
  // so the selection spans 300 points.
  v.zoom =
      std::clamp(std::min(view_rect.width(), view_rect.height()) / (size * 2.2f), 1.0f, 2000.0f);
}

}  // namespace kv::ui
