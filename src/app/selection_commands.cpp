/*
 * Carries out the delete and duplicate commands on the selected openings of the acting side. Both
 * work out the result first and return early when nothing would change, so no empty undo step is
 * recorded. Then they take the undo snapshot, drop the running recompute, change edits and pads,
 * and schedule a new recompute. The order matters: the snapshot has to hold the state before the
 * first edit.
 */
#include "app/selection_commands.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "app/app.h"
#include "app/board_access.h"
#include "app/current_side.h"
#include "app/jobs.h"
#include "app/status.h"
#include "app/undo_snapshot.h"
#include "rules/edits.h"
#include "store/pad_size_groups.h"

namespace kv {

namespace {

bool commands_apply(const App& app) {
  return app.show_apertures && !app.selection.empty() && app.board != nullptr;
}

std::vector<PadRecord>& side_pads(Board& board, LayerSide side) {
  return side == LayerSide::Bottom ? board.bottom_pads : board.top_pads;
}
const std::vector<PadRecord>& side_pads(const Board& board, LayerSide side) {
  return side == LayerSide::Bottom ? board.bottom_pads : board.top_pads;
}

std::vector<PadSizeGroup>& side_groups(App& app, LayerSide side) {
  return side == LayerSide::Bottom ? app.bottom_size_groups : app.top_size_groups;
}

// The pads of a side after a change: its size groups follow.
void install_side_pads(App& app, LayerSide side, std::vector<PadRecord> pads) {
  // The groups are computed from the list after it is installed, because `pads` has been moved
  // from by then.
  Board& board = board_make_mut(app);
  side_pads(board, side) = std::move(pads);
  side_groups(app, side) = group_pads_by_size(side_pads(board, side));
}

}  // namespace

void delete_selected_apertures(App& app) {
  if (!commands_apply(app)) return;
  const LayerSide side = acting_side(app);
  const std::vector<PadRecord>& current = side_pads(*app.board, side);
  std::vector<PadRecord> kept;
  kept.reserve(current.size());
  for (const PadRecord& pad : current) {
    if (!app.selection.contains(pad.id)) kept.push_back(pad);
  }
  const std::size_t removed = current.size() - kept.size();
  if (removed == 0) return;

  push_undo_snapshot_with_pads(app);
  // A recompute started from the old pads loses its slot here, so its result cannot replace the
  // change.
  app.recompute_job.reset();
  // Overrides and confirmations are keyed by pad id and would otherwise remain for pads that no
  // longer exist. Ids without an entry are simply skipped by erase.
  for (std::uint32_t id : app.selection) {
    side_overrides(app.edits, side).erase(pad_key(id));
    side_confirmed(app.edits, side).erase(pad_key(id));
  }
  install_side_pads(app, side, std::move(kept));
  app.selection.clear();
  schedule_recompute(app, false);
  set_status(app, ToastKind::Info, fmt::format("已删除 {} 个开孔 (Ctrl+Z 可撤销)", removed));
}

void duplicate_selected_apertures(App& app) {
  if (!commands_apply(app)) return;
  const LayerSide side = acting_side(app);
  const std::vector<StencilAperture>& list =
      side == LayerSide::Bottom ? app.bottom_apertures : app.top_apertures;
  // These point into the App's opening list, which must not change until the copy loop has
  // finished.
  std::vector<const StencilAperture*> sources;
  for (const StencilAperture& a : list) {
    if (app.selection.contains(a.pad.id)) sources.push_back(&a);
  }
  if (sources.empty()) return;

  const std::vector<PadRecord>& current = side_pads(*app.board, side);
  std::uint32_t largest = 0;
  for (const PadRecord& pad : current) largest = std::max(largest, pad.id);
  // Ids are never reused or wrapped: a side whose ids are used up takes no copies.
  if (largest > std::numeric_limits<std::uint32_t>::max() - sources.size()) {
    set_status(app, ToastKind::Warning, "焊盘编号已用尽，无法复制开孔");
    return;
  }

  push_undo_snapshot_with_pads(app);
  app.recompute_job.reset();
  std::uint32_t next_id = largest + 1;
  std::vector<PadRecord> pads = current;
  std::vector<std::uint32_t> new_ids;
  for (const StencilAperture* source : sources) {
    // The shift is half the pad width, held between 0.15 and 0.5: a width of 0.2 gives 0.15, 0.6
    // gives 0.3 and 2.0 gives 0.5.
    const double dx = std::min(0.5, std::max(0.15, 0.5 * source->pad.width));
    PadRecord pad = source->pad;
    pad.id = next_id;
    pad.side = side == LayerSide::Bottom ? LayerSide::Bottom : LayerSide::Top;
    pad.center.x += dx;
    for (Point& p : pad.outline) p.x += dx;
    for (Ring& hole : pad.holes) {
      for (Point& p : hole) p.x += dx;
    }
    // The copy takes over the opening as it currently is, shifted by the same dx as its pad.
    // Storing it as an override keeps that shape instead of leaving it to be derived from the pad.
    side_overrides(app.edits, side)
        .insert_or_assign(pad_key(next_id), translate_polygon_set(source->outline, dx, 0.0));
    side_confirmed(app.edits, side).insert(pad_key(next_id));
    pads.push_back(std::move(pad));
    new_ids.push_back(next_id);
    ++next_id;
  }
  install_side_pads(app, side, std::move(pads));
  // The copies replace the originals as the selection, so the next command acts on them.
  app.selection = {new_ids.begin(), new_ids.end()};
  app.selected_objects.clear();
  app.inspector_tab = InspectorTab::Pad;
  schedule_recompute(app, false);
  set_status(app, ToastKind::Info,
             fmt::format("已复制 {} 个开孔（可用方向键微移定位，Ctrl+Z 撤销）", new_ids.size()));
}

}  // namespace kv
