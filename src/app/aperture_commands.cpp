/*
 * Changes pads, manual openings and confirmations as undoable commands. Each command first checks
 * whether anything would differ, then takes the snapshot, writes to the edits or the board, and
 * schedules a recompute that derives the openings again. The two confirming commands share
 * confirm_ids; clearing and restoring share replace_all_pads, which leaves the recompute to its
 * caller.
 */
#include "app/aperture_commands.h"

#include <fmt/format.h>

#include <vector>

#include "app/app.h"
#include "app/board_access.h"
#include "app/current_side.h"
#include "app/jobs.h"
#include "app/pad_lists.h"
#include "app/status.h"
#include "app/undo_snapshot.h"

namespace kv {

namespace {

// Adds `ids` to the acting side's confirmed set in one undo step; nothing when every id is
// confirmed already.
template <class Ids>
void confirm_ids(App& app, const Ids& ids) {
  const LayerSide side = acting_side(app);
  PadIdSet& confirmed = side_confirmed(app.edits, side);
  bool any_new = false;
  // One unconfirmed id is enough for an undo step: with 1 and 2 confirmed, the ids 2 and 3 take
  // one step, while 1 and 2 take none.
  for (std::uint32_t id : ids) any_new = any_new || !confirmed.contains(pad_key(id));
  if (!any_new) return;
  push_undo_snapshot(app);
  PadIdSet& target = side_confirmed(app.edits, side);
  for (std::uint32_t id : ids) target.insert(pad_key(id));
  mark_dirty_and_recompute(app);
}

// Both sides' pad lists become `top` and `bottom` from the given sources, without edits, in
// one undo step (a pending recompute is abandoned: it would apply the old pads' openings).
void replace_all_pads(App& app, std::vector<PadRecord> top, std::vector<PadRecord> bottom,
                      PadSourceRecord top_source, PadSourceRecord bottom_source) {
  push_undo_snapshot_with_pads(app);
  app.recompute_job.reset();
  // Edits are keyed by pad id, so old ones would attach themselves to new pads that happen to
  // carry the same ids.
  app.edits = ManualEditSnapshot{};
  Board& board = board_make_mut(app);
  board.top_pads = std::move(top);
  board.bottom_pads = std::move(bottom);
  app.top_pad_source = std::move(top_source);
  app.bottom_pad_source = std::move(bottom_source);
  // Grouped from the board's lists, because the parameters have been moved from by now.
  app.top_size_groups = group_pads_by_size(board.top_pads);
  app.bottom_size_groups = group_pads_by_size(board.bottom_pads);
  app.selection.clear();
}

}  // namespace

// The flag is only ever raised here; without pads it keeps its value and the recompute is still
// scheduled.
void mark_dirty_and_recompute(App& app) {
  if (board_has_pads(app)) app.dirty = true;
  schedule_recompute(app, false);
}

void confirm_selected_apertures(App& app) {
  if (app.selection.empty()) return;
  confirm_ids(app, app.selection);
}

void approve_pending_apertures(App& app) {
  // The ids are gathered first, so the opening list is no longer being walked when the edits
  // change.
  std::vector<std::uint32_t> pending;
  for (const StencilAperture& a : side_apertures(app, acting_side(app))) {
    if (a.needs_review) pending.push_back(a.pad.id);
  }
  if (pending.empty()) return;
  confirm_ids(app, pending);
}

void replace_aperture_shape(App& app, std::uint32_t pad_id, PolygonSet outline,
                            std::string_view label) {
  const LayerSide side = acting_side(app);
  const std::int32_t key = pad_key(pad_id);
  const PadOverrideMap& overrides = side_overrides(app.edits, side);
  const auto existing = overrides.find(key);
  // All three must hold. The same outline without confirmation is still a change, and so is one
  // that merely equals the automatic opening, since no override is stored for it.
  if (existing != overrides.end() && existing->second == outline &&
      side_confirmed(app.edits, side).contains(key)) {
    return;  // the opening is already this one
  }
  push_undo_snapshot(app);
  side_overrides(app.edits, side).insert_or_assign(key, std::move(outline));
  side_confirmed(app.edits, side).insert(key);
  app.dirty = true;
  schedule_recompute(app, false);
  set_status(app, ToastKind::Info, fmt::format("{} · 焊盘 #{} (Ctrl+Z 可撤销)", label, pad_id));
}

void clear_all_apertures(App& app) {
  if (!app.board) return;
  // Edits can exist without pads, so either one makes the clearing a real change.
  const bool anything = board_has_pads(app) || app.edits != ManualEditSnapshot{};
  if (anything) {
    replace_all_pads(app, {}, {}, PadSourceRecord{}, PadSourceRecord{});
    schedule_recompute(app, false);  // yields empty opening lists; the undo step marked dirty
  }
  // Reached even when there was nothing to clear, so the selection is dropped and the message
  // shown in both cases.
  app.selection.clear();
  set_status(app, ToastKind::Info, "已清空全部开孔（可 Ctrl+Z 撤销）");
}

void restore_initial_apertures(App& app) {
  if (!app.board) return;
  // The sources count too: equal pads extracted from elsewhere are still replaced.
  const bool same = app.board->top_pads == app.initial_top_pads &&
                    app.board->bottom_pads == app.initial_bottom_pads &&
                    app.top_pad_source == app.initial_top_pad_source &&
                    app.bottom_pad_source == app.initial_bottom_pad_source &&
                    app.edits == ManualEditSnapshot{};
  if (!same) {
    // replace_all_pads moves its lists into the board, so it gets clones and the initial lists
    // remain for later restores.
    replace_all_pads(app, clone_pad_list(app.initial_top_pads),
                     clone_pad_list(app.initial_bottom_pads), app.initial_top_pad_source,
                     app.initial_bottom_pad_source);
    mark_dirty_and_recompute(app);
  }
  set_status(app, ToastKind::Info,
             fmt::format("已还原初始开孔（顶 {} / 底 {}，可 Ctrl+Z 撤销）",
                         app.initial_top_pads.size(), app.initial_bottom_pads.size()));
}

}  // namespace kv
