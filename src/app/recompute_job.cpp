// The recompute job: starter and worker.
#include "app/app.h"
#include "app/jobs.h"
#include "app/worker.h"
#include "pipeline/recompute.h"

namespace kv {

// Runs on the worker thread and reads only its snapshot, so changes made in the App meanwhile do
// not reach it.
RecomputeResult recompute_worker(const RecomputeSnapshot& s) {
  return recompute_apertures(s.generation, s.board, s.rules, s.spec, s.edits,
                             s.use_experience_library, s.experience, s.step_regions, s.dfm_settings,
                             s.glue_settings);
}

void schedule_recompute(App& app, bool fit_view) {
  if (!app.board) return;
  // Raised before the snapshot is filled and stored in both snapshot and tags. After a step from 4
  // to 5, a late result of generation 4 is no longer the newest.
  const std::uint64_t generation = ++app.recompute_generation;
  RecomputeSnapshot s;
  s.generation = generation;
  s.board = app.board;
  s.rules = app.rules;
  s.spec = app.spec;
  s.edits = app.edits;
  s.use_experience_library = app.use_experience_library;
  if (app.use_experience_library) s.experience = app.experience_entries;
  s.step_regions = app.step_regions;
  s.dfm_settings = app.dfm_settings;
  s.glue_settings = app.glue_settings;

  auto channel = make_channel<RecomputeResult>();
  spawn_worker([s = std::move(s), tx = std::move(channel.sender)]() mutable {
    tx.send(recompute_worker(s));
  });
  // Replaces the slot of a job still running; its receiver goes with it, so its result is never
  // applied.
  app.recompute_job.emplace(JobSlot<RecomputeResult, RecomputeTags>{
      std::move(channel.receiver), app_now(app), RecomputeTags{generation, fit_view}});
}

}  // namespace kv
