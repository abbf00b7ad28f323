// The D-code and drill tables: layer choice, size and the row requests.
#include "app/aperture_tables.h"

#include <fmt/format.h>

#include <algorithm>

#include "app/app.h"
#include "app/scene_sync.h"
#include "app/status.h"

namespace kv {

// The stored index is the position in the board's layers, not in this list: if only layers 0 and 2
// hold Gerber data, the entries carry 0 and 2.
std::vector<TableLayer> aperture_table_layers(const App& app) {
  std::vector<TableLayer> out;
  if (!app.board) return out;
  for (std::size_t i = 0; i < app.board->layers.size(); ++i) {
    const LayerRecord& r = app.board->layers[i];
    if (r.gerber_layer) out.push_back({i, r.name});
  }
  return out;
}

// With layers 0, 2 and 5 listed, a kept 3 is dropped; an overlay on 5 then gives 5, and no overlay
// gives 0.
std::optional<std::size_t> choose_table_layer(const std::vector<TableLayer>& layers,
                                              std::optional<std::size_t> kept,
                                              const std::set<std::size_t>& overlays) {
  auto listed = [&](std::size_t i) {
    return std::any_of(layers.begin(), layers.end(),
                       [&](const TableLayer& l) { return l.index == i; });
  };
  if (kept && listed(*kept)) return kept;
  // Walks the list rather than the overlay set, so overlays that are not listed are passed over.
  for (const TableLayer& l : layers) {
    if (overlays.contains(l.index)) return l.index;
  }
  if (!layers.empty()) return layers.front().index;
  return std::nullopt;
}

// A screen of 800 × 600 gives 752 × 540: the width fits its range, the height of 552 is cut.
std::array<float, 2> aperture_tables_size(std::array<float, 2> screen) {
  return {std::clamp(screen[0] - 48.0f, 500.0f, 780.0f),
          std::clamp(screen[1] - 48.0f, 380.0f, 540.0f)};
}

// The factor 1.35 leaves a margin around the box. A 10 × 4 mm box gives about 38.5; a single point
// counts as 0.5 mm, which avoids dividing by zero and ends at the limit of 260.
float locate_box_zoom(const BBox& box) {
  const double side =
      std::max(std::max(box.max_x - box.min_x, 0.5), std::max(box.max_y - box.min_y, 0.5));
  return static_cast<float>(std::clamp(520.0 / (1.35 * side), 1.0, 260.0));
}

void locate_box(App& app, const BBox& box) {
  // Cancelled before the view is written, or a running zoom could carry on from the new position.
  cancel_smooth_zoom(app.canvas_view);
  app.canvas_view.centre = {static_cast<float>((box.min_x + box.max_x) / 2),
                            static_cast<float>((box.min_y + box.max_y) / 2)};
  app.canvas_view.zoom = locate_box_zoom(box);
}

void select_dcode_objects(App& app, const SelectDcodeRequest& r) {
  // The layer is made an overlay and its mesh requested, so that the selected objects can be seen.
  app.overlay_layers.insert(r.layer);
  request_layer_mesh(app, r.layer);
  if (app.outline_only_view) request_layer_outline(app, r.layer);
  app.selection.clear();
  app.selected_objects.clear();
  // Object indices count within one layer, so each is stored together with its layer.
  for (std::size_t o : r.objects) app.selected_objects.insert({r.layer, o});
  app.inspector_tab = InspectorTab::Pad;
  // An absent fingerprint forces the 2-D scene to be rebuilt with the new selection.
  app.scene_2d_fingerprint.reset();
  if (r.locate) locate_box(app, r.box);
  set_status(app, ToastKind::Info,
             fmt::format("已选中 {} 共 {} 个图元", r.label, r.objects.size()));
}

void highlight_drill_size(App& app, const HighlightDrillRequest& r) {
  app.drill_highlight = DrillHighlight{r.diameter_um, r.kind};
  if (r.locate) locate_box(app, r.box);
  set_status(app, ToastKind::Info, fmt::format("已高亮钻孔 {}（按 Esc 可清除）", r.label));
}

// Clearing comes before highlighting, so an answer with both ends with the new highlight. Closing
// does not discard the other requests.
void apply_aperture_tables_answer(App& app, const ApertureTablesAnswer& a) {
  if (a.close) app.aperture_tables_open = false;
  if (a.clear_highlight) app.drill_highlight.reset();
  if (a.select_dcode) select_dcode_objects(app, *a.select_dcode);
  if (a.highlight_drill) highlight_drill_size(app, *a.highlight_drill);
}

void host_aperture_tables(App& app, bool escape, std::array<float, 2> screen,
                          const std::function<ApertureTablesAnswer(const std::vector<TableLayer>&,
                                                                   std::array<float, 2>)>& show) {
  if (!app.aperture_tables_open) return;
  if (!app.board || escape) {
    app.aperture_tables_open = false;
    return;
  }
  const std::vector<TableLayer> layers = aperture_table_layers(app);
  // Stored back each frame, so a layer that has left the list is replaced before the window is
  // shown.
  app.aperture_tables_layer =
      choose_table_layer(layers, app.aperture_tables_layer, app.overlay_layers);
  apply_aperture_tables_answer(app, show(layers, aperture_tables_size(screen)));
}

}  // namespace kv
