/*
 * Decides when the 2-D scene and the 3-D build are out of date and starts the work that renews
 * them. The 2-D scene is built in place by sync_render_scene; 3-D scenes and layer meshes go to
 * workers that answer through a channel whose receiver is kept in the App. Dropping a receiver is
 * how a job is abandoned. Fill and outline meshes share one path, with MeshKind selecting which
 * cache, pending jobs and failure marks it uses.
 */
#include "app/scene_sync.h"

#include <utility>
#include <vector>

#include "app/app.h"
#include "app/scene_inputs.h"
#include "app/scene_jobs.h"
#include "app/worker.h"
#include "render/scene/scene_job_inputs.h"
#include "render/scene/stencil_scene.h"

namespace kv {

namespace {

enum class MeshKind : std::uint8_t { Fill, Outline };

// References into the App for one kind of mesh; request_mesh keeps a layer index out of `pending`
// when any of the three already holds it.
struct MeshSlots {
  LayerMeshCache& cache;
  std::map<std::size_t, Receiver<SharedLayerMesh>>& pending;
  std::set<std::size_t>& failed;
};

MeshSlots mesh_slots(App& app, MeshKind kind) {
  if (kind == MeshKind::Outline)
    return {app.outline_mesh_cache, app.pending_outline_meshes, app.failed_outline_meshes};
  return {app.fill_mesh_cache, app.pending_fill_meshes, app.failed_fill_meshes};
}

void request_mesh(App& app, std::size_t index, MeshKind kind) {
  MeshSlots slots = mesh_slots(app, kind);
  // Callers may ask on every frame: only the first request starts a job, and a failed layer is not
  // tried again until forget_layer_meshes clears its mark.
  if (slots.cache.contains(index) || slots.pending.contains(index) || slots.failed.contains(index))
    return;
  if (!app.board || index >= app.board->layers.size()) return;
  const LayerRecord& record = app.board->layers[index];
  if (!record.gerber_layer) return;
  // The colour is fixed when the job starts and passed to the mesh build, which is why a colour
  // change needs forget_layer_meshes before a new request.
  Rgba colour = layer_colour(app.layer_colours, record.layer_class.kind, record.layer_class.side,
                             record.path);
  if (kind == MeshKind::Outline) colour[3] = kOutlineMeshAlpha;

  auto channel = make_channel<SharedLayerMesh>();
  spawn_worker(
      [board = app.board, index, colour, kind, sender = std::move(channel.sender)]() mutable {
        std::optional<SharedLayerMesh> mesh = kind == MeshKind::Outline
                                                  ? outline_mesh_worker(board, index, colour)
                                                  : fill_mesh_worker(board, index, colour);
        // The worker lets go of the board before sending, so by the time the mesh arrives this job
        // no longer shares it.
        board.reset();
        if (mesh) sender.send(std::move(*mesh));
      });
  slots.pending.insert_or_assign(index, std::move(channel.receiver));
}

void start_scene3d_job(App& app, std::uint64_t fingerprint) {
  auto channel = make_channel<DepthSceneResult>();
  // The capture initialiser runs on the calling thread, so the snapshot is complete before the
  // worker exists and the worker needs no access to the App.
  spawn_worker(
      [job = scene3d_job_inputs(app, fingerprint), sender = std::move(channel.sender)]() mutable {
        sender.send(scene3d_worker(job));
      });
  // A build still running is replaced: its receiver goes, and with it its late result.
  app.scene3d_job.emplace(JobSlot<DepthSceneResult, Scene3dTags>{
      std::move(channel.receiver), app_now(app), Scene3dTags{fingerprint}});
}

// The reference meshes the 2-D scene shows: those of the layers that are visible and not
// momentarily hidden, in list order.
std::vector<SharedLayerMesh> shown_reference_meshes(const App& app) {
  std::vector<SharedLayerMesh> out;
  for (const ReferenceLayer& r : app.reference_layers)
    if (r.visible && !r.flash_hidden && r.mesh) out.push_back(r.mesh);
  return out;
}

}  // namespace

SharedScene make_empty_scene() {
  auto scene = std::make_shared<RenderScene>();
  scene->instance_offsets.push_back({0.0f, 0.0f});
  return scene;
}

void sync_scenes(App& app) {
  if (!app.board) return;
  // View mode 0 updates only the 2-D scene, 1 only the 3-D scene, and other values both.
  if (app.view_mode != 1) sync_render_scene(app);
  if (app.view_mode == 0) return;
  const std::uint64_t fingerprint = app_scene3d_fingerprint(app);
  if (app.scene_3d_fingerprint == fingerprint) return;
  // Suppose the scene in place has fingerprint 7 and the state gives 9: the first frame starts a
  // job tagged 9, later frames stop here, and a change to 11 starts a replacement.
  if (app.scene3d_job && app.scene3d_job->tags.fingerprint == fingerprint) return;
  start_scene3d_job(app, fingerprint);
}

void sync_render_scene(App& app) {
  if (!app.board) return;
  // Both `print` and the build inputs below refer to these lists, so they must live until the
  // scene is built.
  Scene2dSources sources;
  const Scene2dFingerprintInputs print = scene2d_fingerprint_inputs(app, sources);
  const bool outlines = scene2d_uses_outlines(print);
  // Requested before the fingerprint test, so missing outlines are started even when the scene
  // itself is current.
  if (outlines)
    for (std::size_t index : app.overlay_layers) request_layer_outline(app, index);
  const std::uint64_t fingerprint = scene2d_fingerprint(print);
  if (app.scene_2d_fingerprint == fingerprint) return;

  StencilSceneInputs in;
  in.board = app.board.get();
  in.side = app.current_side;
  in.panel = print.panel;
  in.apertures_visible = app.show_apertures;
  in.wireframe = app.outline_only_view;
  in.shown_layers = sources.shown;
  in.mesh_cache = outlines ? &app.outline_mesh_cache : &app.fill_mesh_cache;
  in.top_color = stencil_aperture_colour(app.layer_colours, 0);
  in.bottom_color = stencil_aperture_colour(app.layer_colours, 1);
  if (!sources.highlighted.empty()) in.highlighted_pad_ids = &sources.highlighted;

  const CheckHighlight highlight = app_check_highlight(app);
  in.highlight = &highlight;

  const std::vector<SharedLayerMesh> reference_meshes = shown_reference_meshes(app);
  in.reference_meshes = reference_meshes;

  // The XOR comparison of the active reference layer: its compare box and ignore areas limit
  // the openings, and with matched pads greyed out it brings its pads and findings.
  const bool xor_active = reference_xor_active(print.reference_layers, print.active_reference);
  in.xor_compare = xor_active;
  // Declared outside the branch so that the filtered openings last until build_stencil_scene has
  // read them.
  std::vector<StencilAperture> top_filtered, bottom_filtered;
  in.top_apertures = app.top_apertures;
  in.bottom_apertures = app.bottom_apertures;
  if (xor_active) {
    // Relies on reference_xor_active being true only when the active reference resolves to a
    // layer. The index fits the App's layers, the prints and the ignore areas alike, because all
    // three have the same order.
    const std::size_t active =
        *active_reference_index(print.reference_layers, print.active_reference);
    const ReferenceLayer& r = app.reference_layers[active];
    const std::optional<std::array<double, 4>> box = print.reference_layers[active].compare_box;
    const auto& areas = sources.ignore_areas[active];
    // Without a box or areas there is nothing to filter, and the full lists set above stay in use.
    if (box || !areas.empty()) {
      top_filtered = filter_apertures_for_compare(app.top_apertures, box, areas);
      bottom_filtered = filter_apertures_for_compare(app.bottom_apertures, box, areas);
      in.top_apertures = top_filtered;
      in.bottom_apertures = bottom_filtered;
    }
    if (r.grey_consistent) in.active_reference = ActiveReference{r.pads, r.findings};
  }

  auto [scene, stats] = build_stencil_scene(in);
  // Scene, bounds, fit box and fingerprint are replaced together, so the stored fingerprint
  // describes the scene in place.
  app.scene_2d = std::make_shared<const RenderScene>(std::move(scene));
  app.scene_bounds.scene_2d = scene_info_of(stats);
  app.canvas_view.fit_bbox = stats.bounds;  // what the canvas's next fit shows
  app.scene_2d_fingerprint = fingerprint;
}

void request_layer_mesh(App& app, std::size_t layer_index) {
  request_mesh(app, layer_index, MeshKind::Fill);
}

void request_layer_outline(App& app, std::size_t layer_index) {
  request_mesh(app, layer_index, MeshKind::Outline);
}

void forget_layer_meshes(App& app, std::size_t layer_index) {
  for (MeshKind kind : {MeshKind::Fill, MeshKind::Outline}) {
    MeshSlots slots = mesh_slots(app, kind);
    slots.cache.erase(layer_index);
    // Dropping the receiver keeps a mesh still being built in the old colour from reaching the
    // cache.
    slots.pending.erase(layer_index);
    slots.failed.erase(layer_index);
  }
}

}  // namespace kv
