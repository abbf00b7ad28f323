// Carrying out the side panels' requests.
#include "app/panel_requests.h"

#include <fmt/format.h>

#include <algorithm>

#include "app/aperture_commands.h"
#include "app/app.h"
#include "app/board_access.h"
#include "app/current_side.h"
#include "app/jobs.h"
#include "app/layer_colour.h"
#include "app/reference_jobs.h"
#include "app/reference_sync.h"
#include "app/scene_sync.h"
#include "app/status.h"
#include "app/undo_snapshot.h"
#include "output/compare_csv.h"

namespace kv {

namespace {

// Any code other than 1 is treated as the top side.
bool side_is_bottom(std::uint8_t side) { return side == 1; }
const char* side_word(std::uint8_t side) { return side_is_bottom(side) ? "底层" : "顶层"; }

std::vector<PadSizeGroup>& size_groups(App& app, bool bottom) {
  return bottom ? app.bottom_size_groups : app.top_size_groups;
}

}  // namespace

FileDialog reference_files_dialog() {
  FileDialog d;
  d.title = "选择参考开孔 Gerber 文件（支持多选，如顶/底层 .gtp/.gbp/.gbr）";
  d.filters = {
      {"Gerber 文件", {"gtp", "gbp", "gbr", "ger", "art", "pho", "gtl", "gbl", "gts", "gbs"}},
      {"所有文件", {"*"}}};
  return d;
}

void remove_reference_layer(App& app, std::uint64_t layer_id) {
  auto& layers = app.reference_layers;
  auto it = std::find_if(layers.begin(), layers.end(),
                         [&](const ReferenceLayer& l) { return l.id == layer_id; });
  if (it == layers.end()) return;
  // The position is taken before the erase, which invalidates the iterator.
  const auto position = static_cast<std::size_t>(it - layers.begin());
  layers.erase(it);
  if (layers.empty()) {
    app.active_reference.reset();
  } else {
    // With three layers, removing index 1 leaves index 1 active, which is the former third layer;
    // removing index 2 gives min(2, 1) = 1, the new last one.
    app.active_reference = std::min(position, layers.size() - 1);
  }
  app.scene_2d_fingerprint.reset();
}

// Every index is checked before an undo step is taken, so a stale row leaves no empty step behind.
// Findings of a kind other than the two handled below change nothing.
void act_on_difference_row(App& app, std::size_t finding_index) {
  const auto index = active_reference_index(app);
  if (!index) return;
  const ReferenceLayer& layer = app.reference_layers[*index];
  if (finding_index >= layer.findings.size()) return;
  const CompareFinding finding = layer.findings[finding_index];
  if (!finding.ref_index || *finding.ref_index >= layer.pads.size()) return;
  // Works on a clone, because the pad gets a new id and side or gives up its outline below while
  // the reference layer must keep its own.
  PadRecord pad = clone_pad_record(layer.pads[*finding.ref_index]);
  const bool bottom = side_is_bottom(layer.bound_side);
  const LayerSide side = bottom ? LayerSide::Bottom : LayerSide::Top;

  if (finding.kind == CompareKind::AreaDiff) {
    if (!finding.pad_id) return;
    // The snapshot has to come before the edits, or undo would return to the state that already
    // contains them.
    push_undo_snapshot(app);
    PolygonSet outline;
    // The outer outline goes in first and the holes follow it in the same set.
    outline.push_back(pad.outline);
    outline.insert(outline.end(), pad.holes.begin(), pad.holes.end());
    // The override is keyed by pad id and replaces an earlier one for the same pad; the pad is
    // marked as confirmed along with it.
    side_overrides(app.edits, side)[*finding.pad_id] = std::move(outline);
    side_confirmed(app.edits, side).insert(*finding.pad_id);
    app.status = fmt::format("已按参考层形状替换焊盘 #{}", *finding.pad_id);
    mark_dirty_and_recompute(app);
  } else if (finding.kind == CompareKind::MissingHere) {
    if (!app.board) return;
    // The new pad changes the pad list itself: the step keeps both sides' pads.
    push_undo_snapshot_with_pads(app);
    // Emptying the slot discards a recompute started from the old pad list, so poll_recompute
    // cannot install its openings over the new pad.
    app.recompute_job.reset();
    Board& board = board_make_mut(app);
    std::vector<PadRecord>& pads = bottom ? board.bottom_pads : board.top_pads;
    // The new id is one above the highest on this side: ids 3, 7 and 5 give 4, then 8, then 8. An
    // empty list gives 1.
    std::uint32_t id = 1;
    for (const PadRecord& p : pads) id = std::max(id, p.id + 1);
    pad.id = id;
    pad.side = side;
    pads.push_back(std::move(pad));
    // Regrouped from the full list after the push, so that the new pad is counted in its size
    // group.
    size_groups(app, bottom) = group_pads_by_size(pads);
    (bottom ? app.show_bottom : app.show_top) = true;
    set_current_side(app);
    app.status = fmt::format("已从参考层补开焊盘 #{} ({:.2f}, {:.2f})", id, finding.center.x,
                             finding.center.y);
    mark_dirty_and_recompute(app);
  }
}

// The dot before the extension is replaced too: "top.v2.gbr" becomes
// "top_v2_gbr_compare_diff.csv".
std::string difference_report_file_name(std::string_view layer_name) {
  std::string stem(layer_name);
  std::replace(stem.begin(), stem.end(), '.', '_');
  return fmt::format("{}_compare_diff.csv", stem);
}

void export_difference_report(App& app) {
  const auto index = active_reference_index(app);
  if (!index) return;
  FileDialog d;
  d.title = "导出钢网对比差异报告 (CSV)";
  d.filters = {{"CSV 表格", {"csv"}}};
  d.proposed_name = difference_report_file_name(app.reference_layers[*index].name);
  const auto path = app_ui(app).save_file(d);
  // A cancelled dialog ends here and leaves the status line as it was.
  if (!path) return;
  const ReferenceLayer& layer = app.reference_layers[*index];  // the dialog changed nothing
  auto written = write_compare_csv(*path, layer.name, layer.findings);
  // On success the result holds the number reported as exported findings; on failure it holds the
  // error text.
  if (written) {
    app.status = fmt::format("已导出 {} 条对比差异到 {}", *written, path->string());
  } else {
    app.status = fmt::format("导出对比报告失败: {}", written.error());
  }
}

void locate_difference(App& app, const LocateDifference& request) {
  // A running zoom animation is stopped first, as it would otherwise go on moving the view away
  // from the values set here.
  cancel_smooth_zoom(app.canvas_view);
  app.canvas_view.centre = {static_cast<float>(request.x), static_cast<float>(request.y)};
  // Zooms in but never out: a zoom of 20 becomes 45, while 80 stays 80.
  app.canvas_view.zoom = std::max(app.canvas_view.zoom, 45.0f);
  if (auto index = active_reference_index(app)) {
    app.active_reference = index;
    app.reference_layers[*index].current_finding = request.finding;
  }
  // A finding without an own pad moves the view but keeps the current selection.
  if (request.pad_id) {
    app.selection = {*request.pad_id};
    app.scene_2d_fingerprint.reset();
  }
}

void hide_all_overlays(App& app) {
  app.overlay_layers.clear();
  app.scene_2d_fingerprint.reset();
}

void show_all_overlays(App& app) {
  if (app.board) {
    for (std::size_t i = 0; i < app.board->layers.size(); ++i) {
      if (!app.board->layers[i].gerber_layer) continue;
      // The second member is true only for a layer that was not shown yet, so overlays already on
      // do not request their mesh again.
      if (app.overlay_layers.insert(i).second) request_layer_mesh(app, i);
    }
  }
  app.scene_2d_fingerprint.reset();
}

void toggle_overlay(App& app, std::size_t layer_index) {
  // An erase count of 0 means the layer was hidden, so it is switched on and its mesh requested;
  // otherwise the erase itself has switched it off.
  if (app.overlay_layers.erase(layer_index) == 0) {
    app.overlay_layers.insert(layer_index);
    request_layer_mesh(app, layer_index);
  }
  app.scene_2d_fingerprint.reset();
}

void cancel_aperture_source(App& app, std::uint8_t side) {
  if (!app.board) return;
  const bool bottom = side_is_bottom(side);
  const auto& source = bottom ? app.board->bottom_paste : app.board->top_paste;
  const auto& pads = bottom ? app.board->bottom_pads : app.board->top_pads;
  // Returns before the snapshot, so a side with nothing to cancel adds no undo step.
  if (!source && pads.empty()) return;
  push_undo_snapshot_with_pads(app);
  // The references source and pads point into the board as it was before this call; from here on
  // the side is changed through the mutable board only.
  Board& board = board_make_mut(app);
  (bottom ? board.bottom_paste : board.top_paste).reset();
  (bottom ? board.bottom_pads : board.top_pads).clear();
  (bottom ? app.bottom_pad_source : app.top_pad_source) = PadSourceRecord{};
  // The size groups and the selection are derived from the pads just removed, so they are emptied
  // with them.
  size_groups(app, bottom).clear();
  app.selection.clear();
  // The dirty flag is raised only if pads remain on the board, but the recompute is scheduled
  // either way so that the cancelled side's openings are dealt with too.
  if (board_has_pads(app)) app.dirty = true;
  schedule_recompute(app, false);
  set_status(app, ToastKind::Info,
             fmt::format("已取消{}开孔来源并清空{}开孔（Ctrl+Z 可恢复）", side_word(side),
                         side_word(side)));
}

void locate_aperture(App& app, std::uint32_t pad_id) {
  // The pad is selected even when the search below finds no opening for it; in that case both
  // views stay where they are.
  app.selection = {pad_id};
  const auto& apertures = acting_apertures(app);
  auto it = std::find_if(apertures.begin(), apertures.end(),
                         [&](const StencilAperture& a) { return a.pad.id == pad_id; });
  if (it != apertures.end()) {
    const auto x = static_cast<float>(it->pad.center.x);
    const auto y = static_cast<float>(it->pad.center.y);
    cancel_smooth_zoom(app.canvas_view);
    app.canvas_view.centre = {x, y};
    // Both limits only bring the view closer: a 2-D zoom of 25 rises to 40 and a 3-D distance of
    // 50 drops to 30, while a zoom of 60 or a distance of 12 is kept.
    app.canvas_view.zoom = std::max(app.canvas_view.zoom, 40.0f);
    app.orbit_camera.target = {x, y, 0.0f};
    app.orbit_camera.distance = std::min(app.orbit_camera.distance, 30.0f);
  }
  app.scene_2d_fingerprint.reset();
}

void handle_outliner_requests(App& app, const OutlinerRequests& r) {
  if (r.load_reference_files) {
    // Each picked file is loaded by its own call, and an empty selection loads nothing.
    for (const auto& path : app_ui(app).pick_files(reference_files_dialog())) {
      load_reference_layers(app, path);
    }
  }
  if (r.auto_align) {
    start_auto_align_job(app);
  } else if (r.recompare_layer) {
    recompare_reference_layer(app, *r.recompare_layer);
  } else if (r.recompare_all) {
    refresh_reference_comparisons(app);
  }
  // Removal runs before the requests below that work on the active reference, so they see the list
  // without the removed layer.
  if (r.remove_reference) remove_reference_layer(app, *r.remove_reference);
  if (r.open_colour_picker) app.colour_picker = r.open_colour_picker;
  if (r.reset_colour) set_layer_colour(app, *r.reset_colour, std::nullopt);
  if (r.difference_row) act_on_difference_row(app, *r.difference_row);
  if (r.export_difference_report) export_difference_report(app);
  if (r.locate_difference) locate_difference(app, *r.locate_difference);
  if (r.rederive_side) set_current_side(app);
  if (r.hide_all_overlays) hide_all_overlays(app);
  if (r.show_all_overlays) show_all_overlays(app);
  if (r.toggle_overlay) toggle_overlay(app, *r.toggle_overlay);
  if (r.regenerate) mark_dirty_and_recompute(app);
  if (r.restore_initial) restore_initial_apertures(app);
  if (r.clear_all) clear_all_apertures(app);
  if (r.use_layer_source) {
    start_layer_source_job(app, r.use_layer_source->layer, r.use_layer_source->side);
  }
  if (r.cancel_source) cancel_aperture_source(app, *r.cancel_source);
}

void handle_inspector_requests(App& app, const InspectorRequests& r) {
  if (r.recompute) mark_dirty_and_recompute(app);
  if (r.locate_pad) locate_aperture(app, *r.locate_pad);
}

}  // namespace kv
