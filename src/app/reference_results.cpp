// Installing the results of reference-layer jobs.
#include <variant>

#include "app/app.h"
#include "app/poll_jobs.h"
#include "app/status.h"

namespace kv {

namespace {

// The position is an index into the pending list as it stood while polling, before any entry was
// erased.
struct Arrived {
  std::size_t position = 0;
  std::optional<ReferenceJobResult> result;  // none: disconnected
};

std::optional<std::size_t> active_layer_index(const App& app) {
  if (app.reference_layers.empty()) return std::nullopt;
  if (app.active_reference && *app.active_reference < app.reference_layers.size()) {
    return app.active_reference;
  }
  return 0;
}

void add_layer(App& app, ReferenceLoaded&& r) {
  ReferenceLayer layer;
  layer.id = app.reference_layer_counter;
  // When the counter wraps round it skips 0, the layer_id that load jobs carry.
  if (++app.reference_layer_counter == 0) app.reference_layer_counter = 1;
  layer.name = std::move(r.name);
  layer.bound_side = r.bound_side;
  layer.colour = r.colour;
  layer.source_layer = std::move(r.source_layer);
  layer.pads = std::move(r.pads);
  layer.mesh = std::move(r.mesh);
  layer.offset = r.offset;
  layer.mesh_offset = r.mesh_offset;
  layer.tolerance_pct = r.tolerance_pct;
  layer.findings = std::move(r.findings);
  layer.count_consistent = r.count_consistent;
  layer.count_area_diff = r.count_area_diff;
  layer.count_only_ours = r.count_only_ours;
  layer.count_missing = r.count_missing;
  // The display of consistent pads follows the active layer (on when there is none).
  if (auto active = active_layer_index(app)) {
    layer.grey_consistent = app.reference_layers[*active].grey_consistent;
  }
  app.reference_layers.push_back(std::move(layer));
  // Set only after grey_consistent was taken from the previously active layer. Appending leaves
  // the indices of the other layers unchanged.
  app.active_reference = app.reference_layers.size() - 1;
}

// Only rebuilds of the same layer count; loads and rebuilds of other layers never hold a result
// back.
bool newer_rebuild_pending(const App& app, std::uint64_t layer_id, std::uint64_t sequence) {
  for (const PendingReferenceJob& j : app.pending_reference_jobs) {
    if (j.kind == ReferenceJobKind::Rebuild && j.layer_id == layer_id && j.sequence > sequence) {
      return true;
    }
  }
  return false;
}

void update_layer(App& app, ReferenceUpdated&& r) {
  if (newer_rebuild_pending(app, r.layer_id, r.sequence)) return;
  for (ReferenceLayer& layer : app.reference_layers) {
    // If the layer was removed while its job ran, no id matches and the data is dropped.
    if (layer.id != r.layer_id) continue;
    layer.pads = std::move(r.pads);
    layer.findings = std::move(r.findings);
    layer.count_consistent = r.count_consistent;
    layer.count_area_diff = r.count_area_diff;
    layer.count_only_ours = r.count_only_ours;
    layer.count_missing = r.count_missing;
    layer.mesh = std::move(r.mesh);
    layer.mesh_offset = r.mesh_offset;
    // Set by the automatic alignment; a plain comparison leaves it empty and the layer keeps its
    // total offset.
    if (r.offset) layer.offset = *r.offset;
    // Both are indices into the lists just replaced. Kept, they could point at another entry or
    // past the end.
    layer.current_finding.reset();
    layer.selected_ref_pad.reset();
    return;
  }
}

}  // namespace

bool poll_reference_jobs(App& app) {
  std::vector<Arrived> arrived;
  for (std::size_t i = 0; i < app.pending_reference_jobs.size(); ++i) {
    Received<ReferenceJobResult> r = app.pending_reference_jobs[i].receiver.try_recv();
    // Only jobs still without a message stay pending. A disconnected channel is collected too,
    // with an empty result, so that its entry is removed and reported below.
    if (r.status == RecvStatus::Empty) continue;
    arrived.push_back({i, std::move(r.message)});
  }
  for (auto it = arrived.rbegin(); it != arrived.rend(); ++it) {
    // Read before the erase, which destroys the entry.
    const std::uint64_t sequence = app.pending_reference_jobs[it->position].sequence;
    app.pending_reference_jobs.erase(app.pending_reference_jobs.begin() +
                                     static_cast<std::ptrdiff_t>(it->position));
    if (!it->result) {
      set_status(app, ToastKind::Error, "参考层构建线程意外中断");
      continue;
    }
    ReferenceJobResult& result = *it->result;
    if (auto* failed = std::get_if<ReferenceFailed>(&result)) {
      set_status(app, ToastKind::Error, std::move(failed->text));
      continue;
    }
    std::optional<std::string> message;
    if (auto* loaded = std::get_if<ReferenceLoaded>(&result)) {
      // A result with another number is dropped without a message or repaint; its entry has
      // already left the list.
      if (loaded->sequence != sequence) continue;
      // Taken before add_layer moves the result's contents away.
      if (!loaded->message.empty()) message = loaded->message;
      add_layer(app, std::move(*loaded));
    } else if (auto* updated = std::get_if<ReferenceUpdated>(&result)) {
      if (updated->sequence != sequence) continue;
      message = std::move(updated->message);
      update_layer(app, std::move(*updated));
    }
    if (message) set_status(app, ToastKind::Success, std::move(*message));
    // Clears the fingerprint so that the 2-D scene no longer counts as current. Failed and
    // disconnected jobs skip this step, since they change no layer.
    app.scene_2d_fingerprint.reset();
    app_ui(app).request_repaint(std::chrono::milliseconds(0));
  }
  return !app.pending_reference_jobs.empty();
}

}  // namespace kv
