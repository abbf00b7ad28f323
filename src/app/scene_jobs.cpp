/*
 * Prepares and runs the scene builds. For 3-D, scene3d_job_inputs copies everything a build needs
 * out of the App, and scene3d_worker later builds two scenes from that record alone. The mesh
 * workers need only a board pointer, a layer index and a colour, and share one lookup that rejects
 * layers they cannot mesh.
 */
#include "app/scene_jobs.h"

#include "app/app.h"
#include "app/scene_inputs.h"
#include "render/scene/depth_view.h"
#include "render/scene/layer_mesh.h"
#include "render/scene/mesh.h"
#include "render/scene/outline_mesh.h"
#include "render/scene/scene_job_inputs.h"

namespace kv {

namespace {

// The result is a non-owning pointer into the board, so the caller must hold `board` for as long
// as it uses the layer.
const GerberLayer* parsed_layer(const std::shared_ptr<const Board>& board, std::size_t index) {
  if (!board || index >= board->layers.size()) return nullptr;
  return board->layers[index].gerber_layer.get();
}

}  // namespace

Scene3dJob scene3d_job_inputs(const App& app, std::uint64_t fingerprint) {
  Scene3dJob job;
  if (app.show_top) job.top_apertures = app.top_apertures;
  if (app.show_bottom) job.bottom_apertures = app.bottom_apertures;
  job.glue_dots = app.current_side == 1 ? app.bottom_glue_dots : app.top_glue_dots;
  job.step_regions = app.step_regions;
  // The height of the cut is derived from the board box, so without a board there is no cut even
  // when the switch is on.
  if (app.board)
    job.section_cut = section_cut_y(app.board->bbox, app.scene_view.section_cut_on,
                                    app.scene_view.section_cut_percent);
  // This reads the App's findings and filters, so it has to happen while the snapshot is taken and
  // not on the worker.
  job.highlight = app_check_highlight(app);
  job.board = app.board;
  job.panel = canvas_panel_layout(app.stencil_layout);
  job.fingerprint = fingerprint;
  job.thickness = to_f32(app.spec.thickness);
  job.glue_height = to_f32(app.glue_settings.thickness);
  job.z_scale = app.scene_view.z_scale;
  job.show_board = app.scene_view.show_board;
  job.show_foil = app.scene_view.show_foil;
  job.side = app.current_side;
  return job;
}

DepthSceneResult scene3d_worker(const Scene3dJob& job) {
  DepthViewInputs in;
  if (job.board) in.board_box = job.board->bbox;
  in.top_apertures = job.top_apertures;
  in.bottom_apertures = job.bottom_apertures;
  in.glue_dots = job.glue_dots;
  in.step_regions = job.step_regions;
  in.thickness = job.thickness;
  in.glue_height = job.glue_height;
  in.z_scale = job.z_scale;
  in.side = job.side;
  in.panel = job.panel;
  in.show_board = job.show_board;
  in.show_foil = job.show_foil;
  // Points into the job, which must therefore stay alive until both builds below are done.
  in.highlight = &job.highlight;
  in.section_cut = job.section_cut;

  DepthSceneResult out;
  out.fingerprint = job.fingerprint;
  // Both scenes come from the same inputs with only the variant changed, so they agree in geometry
  // settings and carry one fingerprint.
  in.variant = 0;
  auto [full, full_stats] = build_depth_view(in);
  out.scene = std::make_shared<const RenderScene>(std::move(full));
  out.scene_info = scene_info_of(full_stats);
  in.variant = 1;
  auto [caps, caps_stats] = build_depth_view(in);
  out.far_scene = std::make_shared<const RenderScene>(std::move(caps));
  out.far_scene_info = scene_info_of(caps_stats);
  return out;
}

std::optional<SharedLayerMesh> fill_mesh_worker(const std::shared_ptr<const Board>& board,
                                                std::size_t layer_index, const Rgba& colour) {
  const GerberLayer* layer = parsed_layer(board, layer_index);
  if (layer == nullptr) return std::nullopt;
  return std::make_shared<const LayerMesh>(mesh_layer_primitives_tiled(*layer, colour));
}

std::optional<SharedLayerMesh> outline_mesh_worker(const std::shared_ptr<const Board>& board,
                                                   std::size_t layer_index, const Rgba& colour) {
  const GerberLayer* layer = parsed_layer(board, layer_index);
  if (layer == nullptr) return std::nullopt;
  return std::make_shared<const LayerMesh>(stroke_outlines(*layer, colour, kOutlineMeshWidth));
}

}  // namespace kv
