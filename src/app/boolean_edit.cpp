/*
 * Merges a shape into stencil openings of the current side, or cuts it out of them. The work runs
 * in two phases: every new outline is first computed and checked into a local list, and only when
 * all pass are they stored as per-pad overrides in app.edits. The aperture lists are only read
 * here; schedule_recompute is asked to carry the edit further.
 */
#include "app/boolean_edit.h"

#include <fmt/format.h>

#include <optional>
#include <set>
#include <vector>

#include "app/app.h"
#include "app/jobs.h"
#include "app/selection_edit.h"
#include "app/status.h"
#include "app/undo_snapshot.h"
#include "core/geometry/kernel.h"
#include "rules/outline_check.h"

namespace kv {

namespace {

struct BooleanResult {
  std::uint32_t pad_id = 0;
  PolygonSet outline;
};

}  // namespace

void boolean_edit(App& app, const PolygonSet& shape, bool cut) {
  const BBox shape_box = polygons_bbox(shape);
  if (!bbox_valid(shape_box)) return;

  const bool bottom = app.current_side == 1;
  const std::vector<StencilAperture>& list = bottom ? app.bottom_apertures : app.top_apertures;

  std::set<std::uint32_t> targets;
  // An existing selection decides alone, even for pads far from the shape. Without one, bounding
  // boxes are compared, so an opening can count as hit although the outlines themselves do not
  // touch.
  if (!app.selection.empty()) {
    targets = app.selection;
  } else {
    for (const StencilAperture& a : list) {
      if (bbox_overlaps(polygons_bbox(working_outline(a)), shape_box)) targets.insert(a.pad.id);
    }
  }
  if (targets.empty()) {
    set_status(app, ToastKind::Warning, "未命中任何开孔焊盘：请先选中焊盘或框选覆盖目标开孔");
    return;
  }

  const char* operation = cut ? "布尔挖空" : "布尔合并";
  std::vector<BooleanResult> results;
  for (const StencilAperture& a : list) {
    if (!targets.contains(a.pad.id)) continue;
    const PolygonSet working = working_outline(a);
    PolygonSet outline = cut ? subtract_polygons(working, shape) : union_polygons(working, shape);
    // One faulty outline abandons the whole edit: if the second of three targets fails, the first
    // result is dropped too, and no undo entry exists yet.
    if (const std::optional<OutlineFault> fault = outline_fault(outline)) {
      set_status(app, ToastKind::Warning,
                 fmt::format("{}后焊盘 #{} 的开孔轮廓{}，未作修改", operation, a.pad.id,
                             outline_fault_text(*fault)));
      return;
    }
    results.push_back({a.pad.id, std::move(outline)});
  }
  // Happens when the selected ids have no opening on this side.
  if (results.empty()) return;

  const bool select_changed = app.selection.empty();
  // Must come before the writes below, so that the snapshot holds the state undo returns to.
  push_undo_snapshot(app);
  const LayerSide side = bottom ? LayerSide::Bottom : LayerSide::Top;
  PadOverrideMap& overrides = side_overrides(app.edits, side);
  PadIdSet& confirmed = side_confirmed(app.edits, side);
  std::set<std::uint32_t> changed;
  for (BooleanResult& r : results) {
    overrides.insert_or_assign(pad_key(r.pad_id), std::move(r.outline));
    confirmed.insert(pad_key(r.pad_id));
    changed.insert(r.pad_id);
  }
  // Pads found by the box test become the selection, so a following edit targets the same ones.
  if (select_changed) app.selection = std::move(changed);
  app.dirty = true;
  schedule_recompute(app, false);
  set_status(app, ToastKind::Success,
             fmt::format("已对 {} 个焊盘执行{} (Ctrl+Z 可撤销)", results.size(), operation));
}

}  // namespace kv
