/*
 * Turns clicks, boxes and secondary clicks on the canvas into changes of two sets, aperture ids in
 * `selection` and raw objects in `selected_objects`, plus one chosen pad per reference layer. An
 * exact aperture hit is tried first, and weaker candidates count only when it finds nothing.
 * Without Ctrl or Shift, a click or box empties all three before it adds its hits. Those two
 * always end by rebuilding the scene, while the secondary click does so only when it has replaced
 * the selection.
 */
#include "ui/canvas/canvas_selection.h"

#include <fmt/format.h>

#include <algorithm>

#include "app/app.h"
#include "app/canvas/aperture_index.h"
#include "app/canvas/hit_test.h"
#include "app/current_side.h"
#include "app/scene_sync.h"
#include "app/selection_queries.h"
#include "app/status.h"
#include "ui/canvas/locate.h"
#include "ui/canvas/pointer_routing.h"

namespace kv::ui {

namespace {

void clear_reference_selection(App& app) {
  for (ReferenceLayer& r : app.reference_layers) {
    // The finding belongs to the chosen pad, so the two are reset together.
    r.selected_ref_pad.reset();
    r.current_finding.reset();
  }
}

void clear_all(App& app) {
  app.selection.clear();
  app.selected_objects.clear();
  clear_reference_selection(app);
}

// `erase` reports how many ids it removed, so with Ctrl a present id goes and the function ends,
// while an absent one falls through to the insert. Without Ctrl, a present id stays selected.
void toggle_or_add(std::set<std::uint32_t>& set, std::uint32_t id, bool ctrl) {
  if (ctrl && set.erase(id) > 0) return;
  set.insert(id);
}

// Ctrl removes the objects when all of them are selected already, else adds them all.
void apply_objects(App& app, const std::vector<GerberObjectRef>& objects, bool ctrl) {
  // Decided before the loop, because the loop changes the set being tested. With two of three
  // objects selected, a Ctrl click adds the third and the next one removes all three.
  const bool all_selected = std::all_of(objects.begin(), objects.end(), [&](const auto& o) {
    return app.selected_objects.contains(o);
  });
  for (const GerberObjectRef& o : objects) {
    if (ctrl && all_selected) {
      app.selected_objects.erase(o);
    } else {
      app.selected_objects.insert(o);
    }
  }
}

void refresh_scene(App& app) {
  app.scene_2d_fingerprint.reset();
  sync_scenes(app);
}

// Picks on a side's openings go through that side's pick index.
std::optional<std::uint32_t> pick(App& app, LayerSide side, BoardPoint p, float tol) {
  return pick_side_aperture_at(app, side, p[0], p[1], tol);
}

}  // namespace

// The reach stays 4 points on screen until a limit applies: 0.1 mm at zoom 40, but 0.35 mm instead
// of 0.4 at zoom 10. There the near tolerance stops at 0.3 mm, so it is not always the wider of
// the two.
float raw_click_tolerance(float zoom) { return std::clamp(4.0f / zoom, 0.002f, 0.35f); }
float near_click_tolerance(float zoom) { return std::clamp(5.0f / zoom, 0.002f, 0.3f); }

void click_select(App& app, BoardPoint p, const Modifiers& mods) {
  const float zoom = app.canvas_view.zoom;
  std::optional<std::uint32_t> a, b;
  if (app.show_apertures) {
    a = pick(app, acting_side(app), p, 0.0f);
    // The bottom side is tried only when both sides are shown and the acting side has no exact
    // hit.
    if (!a && app.current_side == 2) b = pick(app, LayerSide::Bottom, p, 0.0f);
  }
  // A plain click on empty board therefore deselects everything, reference pads included.
  if (!mods.ctrl && !mods.shift) clear_all(app);
  if (a) {
    toggle_or_add(app.selection, *a, mods.ctrl);
    app.inspector_tab = InspectorTab::Pad;
  } else if (b) {
    app.show_top = false;
    app.show_bottom = true;
    set_current_side(app);
    // Replaces the aperture set even under Ctrl or Shift, as the acting side has just changed. Raw
    // objects selected earlier stay in that case.
    app.selection = {*b};
    app.inspector_tab = InspectorTab::Pad;
    set_status(app, ToastKind::Info, fmt::format("已切至底层并选中底层开孔 #{}", *b));
  } else {
    std::vector<GerberObjectRef> objects;
    if (app.board) {
      objects =
          pick_gerber_objects_at(*app.board, app.overlay_layers, p, raw_click_tolerance(zoom));
    }
    if (!objects.empty()) {
      apply_objects(app, objects, mods.ctrl);
      app.inspector_tab = InspectorTab::Pad;
    } else {
      // Reference pads: the active layer first, then the others from the last to the first.
      std::vector<std::size_t> order;
      // The stored index may lie past the end of the list, so it is checked before use.
      if (app.active_reference && *app.active_reference < app.reference_layers.size()) {
        order.push_back(*app.active_reference);
      }
      // Counts down without wrapping below zero. With four layers and layer 1 active the order is
      // 1, 3, 2, 0; without an active layer it is 3, 2, 1, 0, and the test against the front then
      // skips nothing.
      for (std::size_t i = app.reference_layers.size(); i-- > 0;) {
        if (order.empty() || i != order.front()) order.push_back(i);
      }
      bool hit = false;
      for (std::size_t i : order) {
        ReferenceLayer& ref = app.reference_layers[i];
        if (!ref.visible || ref.flash_hidden) continue;
        const auto k = pick_shape(ref.pads, p[0], p[1], near_click_tolerance(zoom));
        if (!k) continue;
        hit = true;
        app.active_reference = i;
        // Ctrl on the pad already chosen lets it go. `hit` is already set, so neither another
        // layer nor the nearby aperture search takes the same click.
        if (mods.ctrl && ref.selected_ref_pad == k) {
          ref.selected_ref_pad.reset();
          ref.current_finding.reset();
          break;
        }
        ref.selected_ref_pad = k;
        ref.current_finding.reset();
        // The first finding that refers to this pad becomes current; without one it stays empty
        // from the reset above.
        for (std::size_t f = 0; f < ref.findings.size(); ++f) {
          if (ref.findings[f].ref_index == k) {
            ref.current_finding = f;
            break;
          }
        }
        app.inspector_tab = InspectorTab::Pad;
        break;
      }
      if (!hit && app.show_apertures) {
        if (const auto near = pick(app, acting_side(app), p, near_click_tolerance(zoom))) {
          toggle_or_add(app.selection, *near, mods.ctrl);
          app.inspector_tab = InspectorTab::Pad;
        }
      }
    }
  }
  refresh_scene(app);
}

void box_select(App& app, BoardPoint s, BoardPoint e, const Modifiers& mods) {
  const float zoom = app.canvas_view.zoom;
  // Both sides must be short on screen: at zoom 20 a drag of 0.15 × 0.15 mm is 3 × 3 points and
  // counts as a click, but 0.15 × 0.3 mm is a box.
  const bool tiny = std::abs(e[0] - s[0]) * zoom < 4.0f && std::abs(e[1] - s[1]) * zoom < 4.0f;
  const double x0 = std::min(s[0], e[0]), x1 = std::max(s[0], e[0]);
  const double y0 = std::min(s[1], e[1]), y1 = std::max(s[1], e[1]);
  if (!mods.ctrl && !mods.shift) clear_all(app);
  bool done = false;
  if (app.show_apertures) {
    const LayerSide side = acting_side(app);
    // The two rectangle queries order their limits differently: x0, x1, y0, y1 here, but x0, y0,
    // x1, y1 for the raw objects below.
    const std::vector<std::uint32_t> ids = tiny ? selection_from_pick(pick(app, side, e, 0.0f))
                                                : side_apertures_in_rect(app, side, x0, x1, y0, y1);
    for (std::uint32_t id : ids) toggle_or_add(app.selection, id, mods.ctrl);
    done = !ids.empty();
  }
  if (!done && !tiny && app.board) {
    for (const GerberObjectRef& o :
         gerber_objects_in_rect(*app.board, app.overlay_layers, x0, y0, x1, y1, 4000)) {
      // Ctrl flips each object of the box by itself, unlike `apply_objects`, which treats the
      // objects under a click as one group.
      if (mods.ctrl && app.selected_objects.erase(o) > 0) continue;
      app.selected_objects.insert(o);
    }
  } else if (!done && tiny && app.board) {
    const auto objects =
        pick_gerber_objects_at(*app.board, app.overlay_layers, e, near_click_tolerance(zoom));
    if (!objects.empty()) {
      apply_objects(app, objects, mods.ctrl);
    } else if (app.show_apertures) {
      if (const auto a = pick(app, acting_side(app), e, near_click_tolerance(zoom))) {
        toggle_or_add(app.selection, *a, mods.ctrl);
      }
    }
  }
  if (!app.selection.empty() || !app.selected_objects.empty()) {
    app.inspector_tab = InspectorTab::Pad;
  }
  refresh_scene(app);
}

// Each click that leaves a mode returns at once, so one click ends one mode and the menu stays
// closed. `mods` only reaches the vertex handler and does not affect the selection here.
bool secondary_click(App& app, BoardPoint p, const CanvasToolFacts& facts,
                     const CanvasToolHooks& tools, bool vertex_target, const Modifiers& mods) {
  if (vertex_target && facts.vertex_near) {
    if (tools.handle) tools.handle(app, {CanvasHandler::DeleteVertex, p, {}, {}, mods});
    return false;
  }
  if (facts.measurement_shown) {
    if (tools.clear_measurement) tools.clear_measurement(app);
    return false;
  }
  if (ReferenceLayer* ref = frame_reference(app)) {
    // The pointer difference gives the layer's index, which requires `ref` to point into
    // `reference_layers` itself.
    app.active_reference = static_cast<std::size_t>(ref - app.reference_layers.data());
    if (ref->two_point_mode) {
      ref->two_point_mode = false;
      ref->two_point_ref.reset();
      return false;
    }
    if (ref->drag_mode) {
      // The grab, the snap target and the offset go with the mode, so that no half-finished drag
      // is left in the layer.
      ref->drag_mode = false;
      ref->drag_grab.reset();
      ref->snap_target.reset();
      ref->drag_delta = {0.0f, 0.0f};
      ref->box_tool = kBoxOff;
      return false;
    }
    if (ref->box_tool != kBoxOff) {
      ref->box_tool = kBoxOff;
      return false;
    }
  }
  app.context_menu_pos = p;
  const std::optional<std::uint32_t> a =
      app.show_apertures ? pick(app, acting_side(app), p, 0.0f) : std::nullopt;
  if (a) {
    // A click on an aperture that is already selected keeps the whole selection, so the menu can
    // act on several at once.
    if (!app.selection.contains(*a)) {
      app.selection = {*a};
      app.selected_objects.clear();
      app.inspector_tab = InspectorTab::Pad;
      refresh_scene(app);
    }
  } else if (app.board) {
    const auto objects = pick_gerber_objects_at(*app.board, app.overlay_layers, p,
                                                near_click_tolerance(app.canvas_view.zoom));
    const bool any_selected = std::any_of(objects.begin(), objects.end(), [&](const auto& o) {
      return app.selected_objects.contains(o);
    });
    // One selected object under the point is enough to keep the selection, and a click on nothing
    // keeps it too.
    if (!objects.empty() && !any_selected) {
      app.selection.clear();
      app.selected_objects = {objects.begin(), objects.end()};
      app.inspector_tab = InspectorTab::Pad;
      refresh_scene(app);
    }
  }
  return app.board != nullptr;
}

}  // namespace kv::ui
