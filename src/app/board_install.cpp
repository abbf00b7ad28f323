// Installing a newly loaded board.
#include <algorithm>
#include <cmath>

#include "app/app.h"
#include "app/current_side.h"
#include "app/jobs.h"
#include "app/pad_lists.h"
#include "app/poll_jobs.h"
#include "app/project_state.h"
#include "app/scene_sync.h"
#include "app/status.h"

namespace kv {

namespace {

std::optional<std::size_t> first_parsed(const Board& board, LayerKind kind, LayerSide side) {
  for (std::size_t i = 0; i < board.layers.size(); ++i) {
    const LayerRecord& r = board.layers[i];
    if (r.gerber_layer && r.layer_class.kind == kind && r.layer_class.side == side) return i;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::size_t> choose_overlay_layer(const Board& board) {
  if (board.top_paste) return board.top_paste;
  if (board.bottom_paste) return board.bottom_paste;
  for (auto [kind, side] : {std::pair{LayerKind::Copper, LayerSide::Top},
                            std::pair{LayerKind::Copper, LayerSide::Bottom},
                            std::pair{LayerKind::SolderMask, LayerSide::Top}}) {
    if (auto i = first_parsed(board, kind, side)) return i;
  }
  for (std::size_t i = 0; i < board.layers.size(); ++i) {
    if (board.layers[i].gerber_layer && board.outline_layer != i) return i;
  }
  return std::nullopt;
}

void aim_orbit_camera(App& app) {
  const SceneBounds& b = app.scene_bounds.scene_2d.bounds;
  const float d = std::max(std::hypot(b.max_x - b.min_x, b.max_y - b.min_y), 50.0f);
  app.orbit_camera.distance = 1.15f * d;
  app.orbit_camera.target = {(b.min_x + b.max_x) / 2.0f, (b.min_y + b.max_y) / 2.0f, 0.0f};
}

void install_board(App& app, std::shared_ptr<const Board> board,
                   std::optional<ProjectLoad> project) {
  // 1–2: the load message, selections and highlights, the 2-D view's orientation.
  app.load_message.reset();
  app.selection.clear();
  app.selected_objects.clear();
  app.matched_pad_highlight.clear();
  app.drill_highlight.reset();
  app.aperture_tables_layer.reset();
  app.canvas_view.mirror_x = false;
  app.canvas_view.quarter_turns = 0;
  app.overlay_layers.clear();
  // 3–4: meshes and every other job of the old board.
  app.fill_mesh_cache.clear();
  app.outline_mesh_cache.clear();
  app.pending_fill_meshes.clear();
  app.pending_outline_meshes.clear();
  app.failed_fill_meshes.clear();
  app.failed_outline_meshes.clear();
  app.pads_job.reset();
  app.layer_source_job.reset();
  app.merge_job.reset();
  app.recompute_job.reset();
  app.scene3d_job.reset();
  app.pending_reference_jobs.clear();
  // 5–7: history, board data, results, references, the dirty state.
  app.undo_stack.clear();
  app.redo_stack.clear();
  app.step_regions.clear();
  app.merge_boards.clear();
  app.top_glue_dots.clear();
  app.bottom_glue_dots.clear();
  app.top_apertures.clear();
  app.bottom_apertures.clear();
  app.top_dfm_report = DfmReport{};
  app.bottom_dfm_report = DfmReport{};
  app.ignored_issues.clear();
  app.reference_layers.clear();
  app.active_reference.reset();
  app.dirty = false;
  app.pending_command.reset();
  // 8: the top side.
  app.show_top = true;
  app.show_bottom = false;
  set_current_side(app);
  // 9–10: size groups and the initial pads.
  app.top_size_groups = group_pads_by_size(board->top_pads);
  app.bottom_size_groups = group_pads_by_size(board->bottom_pads);
  app.initial_top_pads = clone_pad_list(board->top_pads);
  app.initial_bottom_pads = clone_pad_list(board->bottom_pads);
  const bool has_pads = !board->top_pads.empty() || !board->bottom_pads.empty();
  // 12: a board without pads shows one layer to start from.
  std::optional<std::size_t> overlay;
  if (!has_pads) overlay = choose_overlay_layer(*board);
  // 13: the recent list (written at once; a failed write only loses the list entry).
  (void)push_recent_folder(app.recent_folders, board->source_path);
  // 14: the board; the first one opens the inspector.
  const bool first_board = !app.board;
  const std::optional<std::string> summary = board->summary;
  app.board = std::move(board);
  // 11 (with the board in place, so that edits find their pads): a project's file, parameters,
  // edits and what else it stored; a plain load keeps the parameters and has no pads yet.
  const bool from_project = project.has_value();
  std::vector<std::string> project_warnings;
  if (project) {
    project_warnings = apply_project_load(app, std::move(*project));
  } else {
    app.project_path.reset();
    app.edits = ManualEditSnapshot{};
    app.top_pad_source = PadSourceRecord{};
    app.bottom_pad_source = PadSourceRecord{};
  }
  app.initial_top_pad_source = app.top_pad_source;
  app.initial_bottom_pad_source = app.bottom_pad_source;
  if (first_board) {
    app.show_right_panel = true;
    app.open_right_panel_request = true;
  }
  // 15.
  if (overlay.has_value()) {
    const std::size_t index = overlay.value();
    app.overlay_layers.insert(index);
    request_layer_mesh(app, index);
  }
  // 16.
  if (summary) {
    set_status(app, ToastKind::Info, *summary);
  } else if (!from_project && !has_pads) {
    set_status(app, ToastKind::Info, "原图已加载，确认参数后点击「开始自动开孔」");
  }
  if (!project_warnings.empty()) {
    std::string text;
    for (const std::string& w : project_warnings) text += (text.empty() ? "" : "；") + w;
    set_status(app, ToastKind::Warning, std::move(text));
  }
  // 17: scenes, fit and the 3-D camera.
  app.scene_2d_fingerprint.reset();
  app.scene_3d_fingerprint.reset();
  sync_render_scene(app);
  app.canvas_view.fit_pending = true;
  aim_orbit_camera(app);
  // 18: a project load brings its pads: recompute them at once.
  if (has_pads) schedule_recompute(app, true);
}

}  // namespace kv
