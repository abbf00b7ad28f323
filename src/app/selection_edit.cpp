#include "app/selection_edit.h"

#include <unordered_map>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "app/app.h"
#include "app/current_side.h"
#include "app/jobs.h"
#include "app/undo_snapshot.h"

namespace kv {

namespace {

// Batches of at least this many pads run their edits in parallel.
constexpr std::size_t kParallelEditBatch = 64;

}  // namespace

PolygonSet working_outline(const StencilAperture& aperture) {
  if (!aperture.outline.empty()) return aperture.outline;
  return PolygonSet{aperture.pad.outline};
}

std::vector<SelectionEdit> collect_selection_edits(const App& app, const ApertureEdit& edit) {
  std::vector<SelectionEdit> out;
  if (app.selection.empty()) return out;
  // The first opening of each pad id, as a search from the front of the list would find it;
  // built once per batch so that large selections stay linear.
  const std::vector<StencilAperture>& list = acting_apertures(app);
  std::unordered_map<std::uint32_t, const StencilAperture*> first;
  first.reserve(list.size());
  for (const StencilAperture& a : list) first.try_emplace(a.pad.id, &a);
  out.reserve(app.selection.size());
  std::vector<const StencilAperture*> found;
  found.reserve(app.selection.size());
  for (std::uint32_t id : app.selection) {
    const auto it = first.find(id);
    out.push_back({id, EditOutcome::skip()});
    found.push_back(it == first.end() ? nullptr : it->second);
  }
  // The edits are pure; a large batch runs them on the thread pool, each outcome in its own
  // slot, so the result is the same as one after the other.
  auto run = [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      if (found[i]) out[i].outcome = edit(*found[i]);
    }
  };
  if (out.size() < kParallelEditBatch) {
    run(0, out.size());
  } else {
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, out.size(), 32),
                      [&](const tbb::blocked_range<std::size_t>& r) { run(r.begin(), r.end()); });
  }
  return out;
}

bool selection_edits_change_anything(const App& app, const std::vector<SelectionEdit>& edits) {
  const LayerSide side = acting_side(app);
  const PadOverrideMap& overrides = side_overrides(app.edits, side);
  const PadIdSet& confirmed = side_confirmed(app.edits, side);
  for (const SelectionEdit& e : edits) {
    const std::int32_t key = pad_key(e.pad_id);
    const auto it = overrides.find(key);
    switch (e.outcome.kind) {
      case EditOutcome::Kind::Skip:
        break;
      case EditOutcome::Kind::Clear:
        if (it != overrides.end() || confirmed.contains(key)) return true;
        break;
      case EditOutcome::Kind::Set:
        if (it == overrides.end() || it->second != e.outcome.outline || !confirmed.contains(key))
          return true;
        break;
    }
  }
  return false;
}

void store_selection_edits(App& app, std::vector<SelectionEdit> edits) {
  push_undo_snapshot(app);
  const LayerSide side = acting_side(app);
  PadOverrideMap& overrides = side_overrides(app.edits, side);
  PadIdSet& confirmed = side_confirmed(app.edits, side);
  for (SelectionEdit& e : edits) {
    const std::int32_t key = pad_key(e.pad_id);
    switch (e.outcome.kind) {
      case EditOutcome::Kind::Skip:
        break;
      case EditOutcome::Kind::Clear:
        overrides.erase(key);
        confirmed.erase(key);
        break;
      case EditOutcome::Kind::Set:
        overrides.insert_or_assign(key, std::move(e.outcome.outline));
        confirmed.insert(key);
        break;
    }
  }
  schedule_recompute(app, false);
}

void apply_edit_to_selection(App& app, const ApertureEdit& edit) {
  if (app.selection.empty()) return;
  store_selection_edits(app, collect_selection_edits(app, edit));
}

}  // namespace kv
