#pragma once
// Deleting and duplicating the selected openings of the acting side (bottom while only the
// bottom is shown, top otherwise). Each command is one undo step that carries both pad lists,
// so one undo brings back the pads, the overrides and the confirmations together; it abandons
// a pending recompute, replaces the shared board by a modified copy (jobs holding the old one
// keep it), schedules a new recompute and reports with a toast.
//
// Failure: none visible. Hidden openings, an empty selection, no board, or a selection that
// matches no pad do nothing: no undo step, no toast, `dirty` untouched.
namespace kv {

struct App;

// Removes the selected pads of the acting side; drops the overrides and confirmations of
// every selected id; "已删除 {} 个开孔 (Ctrl+Z 可撤销)".
void delete_selected_apertures(App& app);

// Copies each selected opening half its pad's width to the right (0.15 .. 0.5 mm) as a new pad
// with a fresh id, its source's outline stored as a confirmed override; the copies become the
// selection and the inspector shows the Pad tab;
// "已复制 {} 个开孔（可用方向键微移定位，Ctrl+Z 撤销）".
void duplicate_selected_apertures(App& app);

}  // namespace kv
