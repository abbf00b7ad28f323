/*
 * Turns the keys of one frame into changes of the App. A snapshot of facts is taken first, the
 * table is evaluated against it into a list of actions, and the actions are then carried out in
 * table order. Some act on the App directly, others go through the frame hooks, where an unset
 * hook does nothing. Actions that alter the selection, the outline view or the reference layers'
 * visibility reset `scene_2d_fingerprint` themselves.
 */
#include "app/shortcuts.h"

#include <cmath>

#include "app/app.h"
#include "app/current_side.h"
#include "app/frame_hooks.h"
#include "app/jobs.h"
#include "app/poll_jobs.h"
#include "app/scene_sync.h"
#include "app/ui_services.h"

namespace kv {

namespace {

// Reads only the first `key_count` slots; the rest are filler.
bool row_keys(const ShortcutRow& row, const FrameInput& input) {
  for (std::size_t i = 0; i < row.key_count; ++i) {
    if (key_pressed(input, row.keys[i])) return true;
  }
  return false;
}

bool condition_holds(RowCondition c, const ShortcutFacts& facts) {
  switch (c) {
    case RowCondition::None:
      return true;
    case RowCondition::NothingParked:
      return !facts.command_parked;
    case RowCondition::BoardLoaded:
      return facts.board_loaded;
    case RowCondition::HasReferenceLayers:
      return facts.has_reference_layers;
  }
  return false;
}

// Whether an open window keeps the row from acting; F1 and D may close their own window.
bool window_blocks(const ShortcutRow& row, const ShortcutFacts& facts) {
  // With only the help open, F1 passes and can close it. With help and tables both open, each
  // blocks the other's key, so neither F1 nor D acts.
  const bool help = facts.help_open && row.action != ShortcutAction::ToggleHelp;
  const bool tables = facts.tables_open && row.action != ShortcutAction::ToggleTables;
  return facts.other_window_open || help || tables;
}

// The active reference layer: the one at `active_reference` when that is in the list, else
// the first one.
std::optional<std::size_t> active_reference_index(const App& app) {
  if (app.reference_layers.empty()) return std::nullopt;
  if (app.active_reference && *app.active_reference < app.reference_layers.size()) {
    return app.active_reference;
  }
  return 0;
}

// Lets a caller leave hooks unset: the action is then skipped instead of calling an empty
// function.
template <class F, class... Args>
void call(const F& hook, Args&&... args) {
  if (hook) hook(std::forward<Args>(args)...);
}

void set_tool(App& app, CanvasTool tool) { app.canvas_tool = tool; }

// The canvas fit is only requested through `fit_pending`, while the orbit camera is aimed right
// away, after the scene sync.
void fit_view(App& app) {
  sync_render_scene(app);
  app.canvas_view.fit_pending = true;
  aim_orbit_camera(app);
}

void toggle_outline_only(App& app) {
  app.outline_only_view = !app.outline_only_view;
  // Outlines are requested only when the view is switched on, and only for the layers in the
  // overlay at that moment.
  if (app.outline_only_view) {
    for (std::size_t layer : app.overlay_layers) request_layer_outline(app, layer);
  }
  app.scene_2d_fingerprint.reset();
}

// The tool cases set the new tool before calling their hooks, so a hook that reads `canvas_tool`
// sees the new one. Each case must return; there is no shared code after the switch.
void run_action(App& app, ShortcutAction action, const FrameInput& input, const FrameHooks& hooks,
                WindowRunner* runner) {
  using A = ShortcutAction;
  switch (action) {
    case A::OpenProjectDialog:
      run_or_park(app, hooks, FileCommand{FileCommandKind::OpenProjectDialog, {}}, runner);
      return;
    case A::OpenFolderDialog:
      run_or_park(app, hooks, FileCommand{FileCommandKind::OpenFolderDialog, {}}, runner);
      return;
    case A::SaveAs:
      call(hooks.save_project, app, true);
      return;
    case A::Save:
      call(hooks.save_project, app, false);
      return;
    case A::Export:
      start_export_job(app);
      return;
    case A::Undo:
      call(hooks.undo, app);
      return;
    case A::Redo:
      call(hooks.redo, app);
      return;
    case A::SelectAll:
      select_all_apertures(app);
      return;
    case A::Duplicate:
      call(hooks.duplicate_selected_apertures, app);
      return;
    case A::Fit:
      fit_view(app);
      return;
    case A::Regenerate:
      call(hooks.mark_dirty_and_recompute, app);
      return;
    case A::ToggleHelp:
      app.help_open = !app.help_open;
      return;
    case A::ToolSelect:
      set_tool(app, CanvasTool::Select);
      call(hooks.clear_measurement, app);
      return;
    case A::ToolZoomBox:
      set_tool(app, CanvasTool::ZoomBox);
      call(hooks.clear_measurement, app);
      return;
    case A::ToolMeasure:
      // Starting to measure drops unfinished vertex and boolean edits. The two edit tools instead
      // clear the measurement and the other tool's edit.
      set_tool(app, CanvasTool::Measure);
      call(hooks.discard_vertex_edit, app);
      call(hooks.reset_boolean_drag, app);
      return;
    case A::ToolVertexEdit:
      set_tool(app, CanvasTool::VertexEdit);
      call(hooks.clear_measurement, app);
      call(hooks.reset_boolean_drag, app);
      return;
    case A::ToolBooleanEdit:
      set_tool(app, CanvasTool::BooleanEdit);
      call(hooks.clear_measurement, app);
      call(hooks.discard_vertex_edit, app);
      return;
    case A::ToggleOutlineOnly:
      toggle_outline_only(app);
      return;
    case A::ToggleMirror:
      app.canvas_view.mirror_x = !app.canvas_view.mirror_x;
      call(hooks.stop_smooth_zoom, app);
      return;
    case A::Rotate:
      // Adding 3 modulo 4 is one step back without going negative: from 0, Shift+R gives 3 and R
      // gives 1.
      app.canvas_view.quarter_turns = static_cast<std::uint8_t>(
          (app.canvas_view.quarter_turns + (input.modifiers.shift ? 3 : 1)) % 4);
      call(hooks.stop_smooth_zoom, app);
      return;
    case A::ToggleTables:
      app.aperture_tables_open = !app.aperture_tables_open;
      return;
    case A::Cancel:
      cancel_cascade(app, hooks);
      return;
    case A::Nudge:
      nudge(app, input, hooks);
      return;
    case A::Flash:
      flash_reference_layers(app, input);
      return;
    case A::Confirm:
      call(hooks.confirm_selected_apertures, app);
      return;
    case A::Delete:
      call(hooks.delete_selected_apertures, app);
      return;
    case A::SwitchSide:
      switch_shown_side(app);
      return;
  }
}

}  // namespace

ShortcutFacts shortcut_facts(const App& app) {
  ShortcutFacts f;
  f.command_parked = app.pending_command.has_value();
  f.board_loaded = app.board != nullptr;
  f.has_reference_layers = !app.reference_layers.empty();
  f.help_open = app.help_open;
  f.tables_open = app.aperture_tables_open;
  // A parked command counts here as well as in `command_parked`: this flag stops the AppFocus
  // rows, the other one rows 1 to 4. Export, row 5, still acts.
  f.other_window_open = app.pending_command.has_value() || app.about_open ||
                        app.experience_window_open || app.colour_picker.has_value() ||
                        app.add_aperture_dialog.has_value();
  return f;
}

std::vector<ShortcutAction> shortcut_actions(const FrameInput& input, const ShortcutFacts& facts) {
  std::vector<ShortcutAction> acted;
  // Indexed by row number, not by position in the table; slot 0 stays unused because 0 means no
  // row in `unless_row`.
  std::array<bool, 32> row_acted{};
  const bool ctrl = input.modifiers.ctrl;
  const bool shift = input.modifiers.shift;
  for (const ShortcutRow& row : shortcut_table()) {
    if (row.gate == RowGate::AppFocus && (input.text_focus || window_blocks(row, facts))) continue;
    if (!condition_holds(row.condition, facts)) continue;
    // EveryFrame rows skip the key test, but the gate, condition and modifier tests still apply to
    // them.
    if (row.trigger == RowTrigger::Pressed && !row_keys(row, input)) continue;
    if (row.ctrl == CtrlRule::Required && !ctrl) continue;
    if (row.ctrl == CtrlRule::Forbidden && ctrl) continue;
    if (row.shift == ShiftRule::Required && !shift) continue;
    // Sees only rows evaluated earlier in this frame, and a row is marked only once it has passed
    // every test.
    if (row.unless_row != 0 && row_acted[row.unless_row]) continue;
    row_acted[row.number] = true;
    acted.push_back(row.action);
  }
  return acted;
}

double nudge_step_mm(const Modifiers& modifiers) {
  // Shift is tested first, so Ctrl+Shift gives the coarse 0.1 mm step.
  if (modifiers.shift) return 0.1;
  if (modifiers.ctrl) return 0.001;
  return 0.01;
}

std::array<int, 2> nudge_direction(const FrameInput& input) {
  const int dx = (key_pressed(input, Key::Right) ? 1 : 0) - (key_pressed(input, Key::Left) ? 1 : 0);
  const int dy = (key_pressed(input, Key::Up) ? 1 : 0) - (key_pressed(input, Key::Down) ? 1 : 0);
  return {dx, dy};
}

void apply_shortcuts(App& app, const FrameInput& input, bool locked, const FrameHooks& hooks,
                     WindowRunner* runner) {
  if (locked) return;
  // The whole list is fixed before the first action runs. If F1 and D go down in one frame with no
  // window open, both windows open, although the help alone would block D in a later frame.
  for (ShortcutAction action : shortcut_actions(input, shortcut_facts(app))) {
    run_action(app, action, input, hooks, runner);
  }
}

void select_all_apertures(App& app) {
  // Replaces the selection, so ids picked on the other side do not remain.
  app.selection.clear();
  for (const StencilAperture& a : acting_apertures(app)) app.selection.insert(a.pad.id);
  app.scene_2d_fingerprint.reset();
}

// One press takes only the first matching step: drop a running gesture, else clear the selection
// in the Select, ZoomBox or Measure tool, else return to Select with the selection kept. The
// resets after the branches happen on every press.
void cancel_cascade(App& app, const FrameHooks& hooks) {
  if (hooks.edit_gesture_active && hooks.edit_gesture_active(app)) {
    call(hooks.discard_vertex_edit, app);
    call(hooks.reset_boolean_drag, app);
  } else if (app.canvas_tool == CanvasTool::Select || app.canvas_tool == CanvasTool::ZoomBox ||
             app.canvas_tool == CanvasTool::Measure) {
    app.selection.clear();
    app.selected_objects.clear();
    app.matched_pad_highlight.clear();
  } else {
    app.canvas_tool = CanvasTool::Select;
  }
  app.drill_highlight.reset();
  call(hooks.clear_measurement, app);
  // Ends two-point and drag modes on all layers, not just the active one. The `offset` a layer has
  // already gained is kept.
  for (ReferenceLayer& layer : app.reference_layers) {
    layer.two_point_mode = false;
    layer.two_point_ref.reset();
    layer.drag_mode = false;
    layer.drag_grab.reset();
    layer.drag_delta = {0.0f, 0.0f};
    layer.current_finding.reset();
  }
  app.scene_2d_fingerprint.reset();
}

void nudge(App& app, const FrameInput& input, const FrameHooks& hooks) {
  const auto [dx, dy] = nudge_direction(input);
  if (dx == 0 && dy == 0) return;
  const double step = nudge_step_mm(input.modifiers);
  // A layer in drag mode takes the arrow keys ahead of the selection, so the two never move
  // together.
  if (const auto index = active_reference_index(app);
      index && app.reference_layers[*index].drag_mode) {
    ReferenceLayer& layer = app.reference_layers[*index];
    // The index may be the fallback to the first layer; storing it makes that layer the active one
    // from here on.
    app.active_reference = *index;
    layer.offset.x += dx * step;
    // The offset is updated before the hook compares the layer again. Shift+Right adds 0.1 to x
    // and leaves y alone.
    layer.offset.y += dy * step;
    call(hooks.recompare_reference_layer, app, layer.id);
    return;
  }
  // Hidden openings are not moved, even when they are still selected.
  if (app.show_apertures && !app.selection.empty()) {
    call(hooks.translate_selection, app, dx * step, dy * step);
  }
}

void flash_reference_layers(App& app, const FrameInput& input) {
  if (app.reference_layers.empty()) return;
  const bool b_down = key_held(input, Key::B);
  // The phase flips every 0.4 s: at 0.5 s the quotient 1.25 floors to 1 and flashing layers are
  // hidden, at 0.9 s it floors to 2 and they show.
  const bool odd_phase = static_cast<long long>(std::floor(input.time / 0.4)) % 2 != 0;
  bool changed = false;
  bool any_flashing = false;
  for (ReferenceLayer& layer : app.reference_layers) {
    // Holding B hides every reference layer, flashing or not.
    const bool hidden = b_down || (layer.flashing && odd_phase);
    changed = changed || hidden != layer.flash_hidden;
    layer.flash_hidden = hidden;
    any_flashing = any_flashing || layer.flashing;
  }
  // Reset only when a layer's visibility flips, not on each frame this runs.
  if (changed) app.scene_2d_fingerprint.reset();
  // Asks for another frame well within the 0.4 s phase, so the blinking goes on without input.
  // While B is down everything stays hidden and no timed repaint is needed.
  if (!b_down && any_flashing) app_ui(app).request_repaint(std::chrono::milliseconds(120));
}

void switch_shown_side(App& app) {
  // Read before the flags change. Afterwards exactly one side is shown, even if both were before:
  // from side 0 only the bottom remains.
  const bool on_top = app.current_side == 0;
  app.show_top = !on_top;
  app.show_bottom = on_top;
  set_current_side(app);
}

}  // namespace kv
