// The per-frame poll of every background job, in its fixed order.
#include "app/poll_jobs.h"

#include <chrono>
#include <vector>

#include "app/app.h"
#include "app/merge_boards.h"
#include "app/reference_sync.h"
#include "app/scene_sync.h"
#include "app/status.h"

namespace kv {

namespace {

using std::chrono::milliseconds;

// A delay of zero asks for the next frame at once, so a result that has just been installed
// becomes visible without waiting for input.
void repaint_now(App& app) { app_ui(app).request_repaint(milliseconds(0)); }

// The load job. Returns whether it is still running.
bool poll_load(App& app) {
  auto p = poll_slot(app.load_job);
  switch (p.status) {
    case RecvStatus::Empty:
      // Empty covers both an idle slot and a worker that has not answered yet; whether the slot is
      // filled tells them apart. The other polls use the same test.
      return app.load_job.has_value();
    case RecvStatus::Disconnected:
      app.load_message = "后台加载线程意外中断";
      return false;
    case RecvStatus::Message:
      break;
  }
  LoadResult& result = *p.message;
  if (!result) {
    // The text is copied here because the next line moves it out of the result.
    app.load_message = result.error();
    set_status(app, ToastKind::Error, std::move(result.error()));
    return false;  // the carried project is dropped with the slot
  }
  // The project that was stored with the job when it started is handed over together with the
  // board it belongs to.
  install_board(app, std::move(*result), std::move(p.slot->tags.project));
  return false;
}

// One map of mesh jobs: every entry is tried once; the meshes that arrived go into the cache
// and make the 2-D scene rebuild. A worker that ended without a mesh stops being pending and
// its layer is marked failed, so that it is not requested again.
bool poll_meshes(App& app, std::map<std::size_t, Receiver<SharedLayerMesh>>& pending,
                 LayerMeshCache& cache, std::set<std::size_t>& failed) {
  // Finished indices are collected first and handled after the loop, because erasing the current
  // entry would invalidate the iterator that walks the map.
  std::vector<std::pair<std::size_t, SharedLayerMesh>> arrived;
  std::vector<std::size_t> gone;
  for (auto& [index, receiver] : pending) {
    Received<SharedLayerMesh> r = receiver.try_recv();
    if (r.status == RecvStatus::Message) arrived.emplace_back(index, std::move(*r.message));
    if (r.status == RecvStatus::Disconnected) gone.push_back(index);
  }
  for (auto& [index, mesh] : arrived) {
    pending.erase(index);
    cache.insert_or_assign(index, std::move(mesh));
  }
  for (std::size_t index : gone) {
    pending.erase(index);
    failed.insert(index);
  }
  // Failures alone do not trigger a rebuild, since they bring nothing new to draw.
  if (!arrived.empty()) app.scene_2d_fingerprint.reset();
  return !pending.empty();
}

bool poll_pads(App& app) {
  auto p = poll_slot(app.pads_job);
  if (p.status == RecvStatus::Empty) return app.pads_job.has_value();
  // A worker that ended without a result leaves the present pads untouched and only reports it.
  if (p.status == RecvStatus::Disconnected) {
    app.status = "露铜焊盘提取线程意外中断";
    return false;
  }
  apply_pad_extraction(app, std::move(*p.message));
  return false;
}

bool poll_recompute(App& app) {
  auto p = poll_slot(app.recompute_job);
  if (p.status == RecvStatus::Empty) return app.recompute_job.has_value();
  if (p.status == RecvStatus::Disconnected) return false;
  RecomputeResult& r = *p.message;
  // The result must match both its own job and the latest request. If a job started as generation
  // 4 and the app has since moved on to 5, the result agrees with its tag but not with the app,
  // and is dropped.
  if (r.generation != p.slot->tags.generation || r.generation != app.recompute_generation) {
    return false;  // a stale result
  }
  if (r.failure) {  // never installed: the openings the user sees stay those of the last run
    set_status(app, ToastKind::Error, std::move(*r.failure));
    repaint_now(app);
    return false;
  }
  // Openings, reports and glue dots of both sides are replaced in one go, so what is shown always
  // comes from a single run.
  app.top_apertures = std::move(r.top_apertures);
  app.bottom_apertures = std::move(r.bottom_apertures);
  app.top_dfm_report = std::move(r.top_dfm);
  app.bottom_dfm_report = std::move(r.bottom_dfm);
  app.top_glue_dots = std::move(r.top_glue);
  app.bottom_glue_dots = std::move(r.bottom_glue);
  ++app.revision;
  // Runs after the new openings are in place, so that the comparison is made against them and not
  // against the previous run.
  refresh_reference_comparisons(app);
  app.scene_2d_fingerprint.reset();
  app.scene_3d_fingerprint.reset();
  if (p.slot->tags.fit_view) {
    // The scene is rebuilt now rather than later, so that the view is fitted to the new openings.
    sync_render_scene(app);
    app.canvas_view.fit_pending = true;
    aim_orbit_camera(app);
  }
  repaint_now(app);
  return false;
}

bool poll_scene3d(App& app) {
  auto p = poll_slot(app.scene3d_job);
  if (p.status == RecvStatus::Empty) return app.scene3d_job.has_value();
  if (p.status == RecvStatus::Disconnected) return false;
  DepthSceneResult& r = *p.message;
  // A scene built for another state than the one its job was started for is discarded, and the
  // present scene stays.
  if (r.fingerprint != p.slot->tags.fingerprint) return false;
  app.scene_3d = std::move(r.scene);
  app.scene_bounds.scene_3d = r.scene_info;
  app.far_scene = std::move(r.far_scene);
  app.scene_bounds.far_scene = r.far_scene_info;
  // Stored together with the scenes to record which state they were built from.
  app.scene_3d_fingerprint = r.fingerprint;
  repaint_now(app);
  return false;
}

bool poll_export(App& app) {
  auto p = poll_slot(app.export_job);
  if (p.status == RecvStatus::Empty) return app.export_job.has_value();
  if (p.status == RecvStatus::Disconnected) {
    app.status = "后台导出线程意外中断";
    return false;
  }
  // The lines and the summary are separate members of the message, so moving one leaves the other
  // intact.
  app.export_lines = std::move(p.message->messages);
  app.status = std::move(p.message->summary);
  repaint_now(app);
  return false;
}

bool poll_layer_source(App& app) {
  auto p = poll_slot(app.layer_source_job);
  if (p.status == RecvStatus::Empty) return app.layer_source_job.has_value();
  if (p.status == RecvStatus::Disconnected) {
    // The board keeps its present pads, as apply_layer_source is reached only with a result.
    set_status(app, ToastKind::Error, "开孔来源提取线程意外中断");
    return false;
  }
  apply_layer_source(app, std::move(*p.message), p.slot->tags);
  return false;
}

// The multi-board merge (after every kind the poll order names).
bool poll_merge(App& app) {
  auto p = poll_slot(app.merge_job);
  if (p.status == RecvStatus::Empty) return app.merge_job.has_value();
  if (p.status == RecvStatus::Disconnected) {
    app.status = "合拼板款加载线程意外中断";
    return false;
  }
  apply_merge_result(app, std::move(*p.message));
  repaint_now(app);
  return false;
}

}  // namespace

void poll_jobs(App& app) {
  // Each poll is called on every pass, because the compound assignment evaluates its right side
  // even when the flag is already true. Joining the calls with a short-circuit "or" would leave
  // later jobs unread while an earlier one runs.
  bool running = false;
  running |= poll_load(app);
  running |= poll_meshes(app, app.pending_fill_meshes, app.fill_mesh_cache, app.failed_fill_meshes);
  running |= poll_meshes(app, app.pending_outline_meshes, app.outline_mesh_cache,
                         app.failed_outline_meshes);
  running |= poll_pads(app);
  running |= poll_recompute(app);
  running |= poll_scene3d(app);
  running |= poll_reference_jobs(app);
  running |= poll_export(app);
  running |= poll_layer_source(app);
  running |= poll_merge(app);
  // While something is pending, the next frame is requested after 16 ms, about 60 polls a second,
  // so results are picked up without user input. With nothing pending, no further frame is
  // requested here.
  if (running) app_ui(app).request_repaint(milliseconds(16));
}

}  // namespace kv
