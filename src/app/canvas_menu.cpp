// The canvas menu's input and the execution of its choice.
#include "app/canvas_menu.h"

#include <algorithm>
#include <limits>
#include <variant>

#include "app/aperture_edits.h"
#include "app/app.h"
#include "app/current_side.h"
#include "app/frame_hooks.h"
#include "app/panel_requests.h"
#include "app/selection_edit.h"

namespace kv {

namespace {

bool bottom_acts(const App& app) { return acting_side(app) == LayerSide::Bottom; }

// The D code of a flash or draw; none for a region.
std::optional<std::uint32_t> object_d_code(const GerberObject& o) {
  if (const auto* f = std::get_if<Flash>(&o.kind)) {
    // A flash or draw without an aperture falls through to the empty result, like a region.
    if (f->aperture) return f->aperture->d_code;
  } else if (const auto* d = std::get_if<Draw>(&o.kind)) {
    if (d->aperture) return d->aperture->d_code;
  }
  return std::nullopt;
}

// Gives null without a board, for an index past the layers, or for a layer with no parsed data.
// The pointer is borrowed, so callers must not keep it once the layer is replaced.
const GerberLayer* parsed_layer(const App& app, std::size_t index) {
  if (!app.board || index >= app.board->layers.size()) return nullptr;
  return app.board->layers[index].gerber_layer.get();
}

void select_d_code(App& app, std::size_t layer_index, std::uint32_t d_code) {
  const GerberLayer* layer = parsed_layer(app, layer_index);
  // Returns before clearing, so an unusable layer leaves the current object selection as it was.
  if (layer == nullptr) return;
  app.selected_objects.clear();
  for (std::size_t i = 0; i < layer->objects.size(); ++i) {
    // An empty optional never equals a number, so objects without a D code are passed over.
    if (object_d_code(layer->objects[i]) == d_code) {
      app.selected_objects.insert(GerberObjectRef{layer_index, i});
    }
  }
  // Direct changes to either selection in these functions are paired with this reset; keep the
  // pair together when adding another.
  app.scene_2d_fingerprint.reset();
}

// Centres the 2-D view on the middle of the selected openings' pads (the zoom stays).
void centre_on_selection(App& app) {
  // Starts as an inside-out box, so the first selected opening sets all four bounds. Pads 1 mm
  // wide at x = 0 and x = 10 span -0.5 to 10.5 and centre the view on 5.
  double x0 = std::numeric_limits<double>::infinity(), y0 = x0;
  double x1 = -x0, y1 = -x0;
  for (const StencilAperture& a : acting_apertures(app)) {
    if (!app.selection.contains(a.pad.id)) continue;
    x0 = std::min(x0, a.pad.center.x - a.pad.width * 0.5);
    x1 = std::max(x1, a.pad.center.x + a.pad.width * 0.5);
    y0 = std::min(y0, a.pad.center.y - a.pad.height * 0.5);
    y1 = std::max(y1, a.pad.center.y + a.pad.height * 0.5);
  }
  // Still inside out when no selected id belongs to the acting side; the view then stays where it
  // is.
  if (x0 > x1 || y0 > y1) return;
  cancel_smooth_zoom(app.canvas_view);
  app.canvas_view.centre = {static_cast<float>((x0 + x1) * 0.5),
                            static_cast<float>((y0 + y1) * 0.5)};
}

}  // namespace

// Reads the App without changing it. The header id, size group and D code target are filled only
// when exactly one opening, or one raw object, is selected.
CanvasMenuInput canvas_menu_input(const App& app) {
  CanvasMenuInput in;
  in.selected_count = app.selection.size();
  if (app.selection.size() == 1) {
    const std::uint32_t id = *app.selection.begin();
    in.header_aperture_id = id;
    const auto& groups = bottom_acts(app) ? app.bottom_size_groups : app.top_size_groups;
    for (const PadSizeGroup& g : groups) {
      // The first group containing the id supplies the list, which includes the id itself. If no
      // group has it, the list keeps its default.
      if (std::find(g.pad_ids.begin(), g.pad_ids.end(), id) != g.pad_ids.end()) {
        in.same_spec_ids = g.pad_ids;
        break;
      }
    }
  }
  in.via_avoid_offered = app.board && !app.board->holes.empty();
  in.selected_gerber_count = app.selected_objects.size();
  if (app.selected_objects.size() == 1) {
    const GerberObjectRef ref = *app.selected_objects.begin();
    const GerberLayer* layer = parsed_layer(app, ref.layer);
    // The stored reference is checked against the layer's present object count before it is used
    // as an index.
    if (layer != nullptr && ref.object < layer->objects.size()) {
      if (auto d = object_d_code(layer->objects[ref.object])) {
        in.same_dcode_target = std::pair<std::uint64_t, std::uint32_t>{ref.layer, *d};
      }
    }
  }
  return in;
}

// One chain of alternatives: the first field that is set runs and the rest are ignored, so the
// order decides if several are set.
void run_canvas_menu_choice(App& app, const CanvasMenuChoice& c, const FrameHooks& hooks) {
  const bool selected = !app.selection.empty();
  if (c.select_ids) {
    // Replaces the opening selection, with repeated ids merged by the set; selected raw objects
    // are left alone.
    app.selection = std::set<std::uint32_t>(c.select_ids->begin(), c.select_ids->end());
    app.scene_2d_fingerprint.reset();
  } else if (c.confirm) {
    // A hook that is not set makes the choice do nothing.
    if (hooks.confirm_selected_apertures) hooks.confirm_selected_apertures(app);
  } else if (c.duplicate) {
    if (hooks.duplicate_selected_apertures) hooks.duplicate_selected_apertures(app);
  } else if (c.delete_) {
    if (hooks.delete_selected_apertures) hooks.delete_selected_apertures(app);
  } else if (c.add_here) {
    AddApertureDialog d;
    // The dialog takes the side as a number: 1 for the bottom, 0 otherwise.
    d.side = bottom_acts(app) ? 1 : 0;
    d.center_x = app.context_menu_pos[0];
    d.center_y = app.context_menu_pos[1];
    app.add_aperture_dialog = d;
  } else if (c.one_to_one) {
    if (selected) apply_edit_to_selection(app, copy_pad_edit());
  } else if (c.exclude) {
    if (selected) apply_edit_to_selection(app, block_edit());
  } else if (c.restore_auto) {
    if (selected) apply_edit_to_selection(app, clear_override_edit());
  } else if (c.size_offset_mm) {
    if (selected) apply_edit_to_selection(app, offset_edit(*c.size_offset_mm));
  } else if (c.rotate_90) {
    if (selected) apply_edit_to_selection(app, rotate_quarter_edit());
  } else if (c.avoid_via) {
    // The holes come from the board, so this edit needs one as well as a selection.
    if (selected && app.board) {
      apply_edit_to_selection(app, avoid_vias_edit(app.board->holes, app.dfm_settings.via_margin));
    }
  } else if (c.select_dcode) {
    select_d_code(app, static_cast<std::size_t>(c.select_dcode->first), c.select_dcode->second);
  } else if (c.center_view) {
    if (app.selection.size() == 1) {
      locate_aperture(app, *app.selection.begin());
    } else {
      // Also reached with nothing selected, where the function returns without moving the view.
      centre_on_selection(app);
    }
  } else if (c.clear_selection) {
    // Clears openings and raw objects alike, unlike the choices that select, which replace just
    // one of the two.
    app.selection.clear();
    app.selected_objects.clear();
    app.scene_2d_fingerprint.reset();
  }
}

}  // namespace kv
