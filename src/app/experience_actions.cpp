/*
 * Runs one frame of the experience library window and carries out what the window asked for. The
 * matches computed at the start of the frame go to the window's body and then, unchanged, to the
 * request handler, so both speak of the same entry positions. The steps share
 * app.experience_entries, which the store functions edit by reference, so an index taken before a
 * change is checked again before later use. The library change and the import each report whether
 * matching may differ, and those answers are joined into a single recompute at the end.
 */
#include "app/experience_actions.h"

#include <fmt/format.h>

#include <cmath>
#include <string>
#include <utility>

#include "app/aperture_edits.h"
#include "app/app.h"
#include "app/current_side.h"
#include "app/jobs.h"
#include "app/selection_edit.h"
#include "app/status.h"
#include "store/document_io.h"
#include "store/experience_file.h"

namespace kv {

namespace {

// Both dialogs are function-local statics, built on the first call, so the returned reference
// stays valid after the call.
const FileDialog& library_dialog(bool save) {
  static const FileDialog kExport{"导出工艺经验库 (.json)",
                                  {FileFilter{"JSON 经验库", {"json"}}},
                                  std::nullopt,
                                  kExperienceExportFileName};
  static const FileDialog kImport{
      "导入并合并工艺经验库 (.json)", {FileFilter{"JSON 经验库", {"json"}}}, std::nullopt, {}};
  return save ? kExport : kImport;
}

// The comparison is strict: with the 0.015 mm tolerance, 1.010 matches 1.000 but 1.020 does not. A
// NaN on either side never matches.
bool within(double a, double b) { return std::fabs(a - b) < kExperienceSizeTolerance; }

// The store's note that an unusable library file was kept aside before the change.
template <class R>
void report_warning(App& app, const StoreChange<R>& change) {
  if (!change.warning.empty()) set_status(app, ToastKind::Warning, change.warning);
}

// Whether two libraries match pads alike (notes aside).
bool same_for_matching(const std::vector<ExperienceEntry>& a,
                       const std::vector<ExperienceEntry>& b) {
  // Equal sizes are settled first because the loop indexes b with a's positions.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Sizes are compared exactly here, not with within(): any stored difference can move an entry
    // across the tolerance for some pad. The comparison goes by position, so the same entries in
    // another order count as different.
    if (a[i].sizeX != b[i].sizeX || a[i].sizeY != b[i].sizeY || a[i].shape != b[i].shape ||
        a[i].enabled != b[i].enabled || a[i].localOutline != b[i].localOutline) {
      return false;
    }
  }
  return true;
}

// Covers both a request that was not made and an index past the end of the library; callers may
// dereference the edit only after this returns true.
bool valid_edit(const App& app, const std::optional<ExperienceEntryEdit>& edit) {
  return edit && edit->index < app.experience_entries.size();
}

// A, the one change of the library in this frame; true when it may have changed what the
// library matches.
bool change_library(App& app, const ExperienceWindowRequests& r) {
  std::vector<ExperienceEntry>& entries = app.experience_entries;
  // A request whose index is out of range does not end the function: with 5 entries, delete_entry
  // 7 falls through to the clear, switch and note checks.
  if (r.delete_entry && *r.delete_entry < entries.size()) {
    // A copy, because the store call edits the vector this entry lives in.
    const ExperienceEntry entry = entries[*r.delete_entry];
    auto done = delete_experience_entry(entries, entry);
    if (!done) {
      set_status(app, ToastKind::Error,
                 fmt::format("删除经验失败，经验库文件未保存: {}", done.error()));
    } else {
      // The result tells whether this call removed the entry or it was already gone from the file.
      // The remaining count is read after the store call, so it includes what other windows did.
      set_status(app, ToastKind::Info,
                 done->result
                     ? fmt::format("已删除 1 条经验（剩余 {} 条）", entries.size())
                     : fmt::format("这条经验已在另一个窗口中删除（剩余 {} 条）", entries.size()));
      report_warning(app, *done);
    }
    // True even when the write failed, since the change still shows in this window and the
    // openings have to follow what it shows.
    return true;
  }
  if (r.clear_all) {
    auto done = clear_experience_library(entries);
    if (!done) {
      set_status(app, ToastKind::Error,
                 fmt::format("清空经验库失败，经验库文件未保存: {}", done.error()));
    } else {
      // The number cleared comes from the result, as the vector no longer holds the old entries at
      // this point.
      set_status(app, ToastKind::Info, fmt::format("已清空经验库（共 {} 条）", done->result));
      report_warning(app, *done);
    }
    return true;
  }
  if (valid_edit(app, r.switch_changed)) {
    // The window has already edited the entry in place, so the vector holds the new value and the
    // request carries the old one, by which the store finds the entry in the file.
    const ExperienceEntry after = entries[r.switch_changed->index];
    auto done = replace_experience_entry(entries, r.switch_changed->before, after);
    if (!done) {
      set_status(app, ToastKind::Error, fmt::format("保存经验开关失败: {}", done.error()));
    } else {
      report_warning(app, *done);
    }
    return true;
  }
  if (valid_edit(app, r.note_changed)) {
    // Taken after the window's own note edit but before the store call, so a difference found
    // below comes from the store bringing in the file's current entries.
    const std::vector<ExperienceEntry> before = entries;
    const ExperienceEntry after = entries[r.note_changed->index];
    auto done = replace_experience_entry(entries, r.note_changed->before, after);
    if (!done) {
      set_status(app, ToastKind::Error, fmt::format("保存经验备注失败: {}", done.error()));
    } else {
      if (r.note_confirm) set_status(app, ToastKind::Success, "已保存经验备注");
      report_warning(app, *done);
    }
    // A note alone matches nothing differently; what another window changed meanwhile may.
    return !same_for_matching(before, entries);
  }
  return false;
}

// B: true when the window should close.
bool highlight(App& app, const ExperienceWindowRequests& r, const ExperienceMatches& matches) {
  if (!r.highlight_entry || *r.highlight_entry >= matches.size()) return false;
  const std::vector<std::uint32_t>& ids = matches[*r.highlight_entry];
  // An entry without matches leaves an earlier highlight in place and the window open.
  if (ids.empty()) return false;
  app.matched_pad_highlight = std::set<std::uint32_t>(ids.begin(), ids.end());
  // A fingerprint taken before the new highlight must not outlive it, so the two are changed
  // together.
  app.scene_2d_fingerprint.reset();
  set_status(app, ToastKind::Info,
             fmt::format("已在 2D 视图高亮本板命中的 {} 个焊盘（按 Esc 清除高亮）", ids.size()));
  return true;
}

void export_library(App& app) {
  const std::optional<std::filesystem::path> path = app_ui(app).save_file(library_dialog(true));
  if (!path) return;
  auto written = write_experience_library(*path, app.experience_entries);
  if (!written) {
    set_status(app, ToastKind::Error, fmt::format("导出经验库失败: {}", written.error()));
    return;
  }
  set_status(app, ToastKind::Success,
             fmt::format("已导出 {} 条经验到 {}", app.experience_entries.size(), path_text(*path)));
}

// D: true when the library may have changed.
bool import_library(App& app) {
  const std::optional<std::filesystem::path> path = app_ui(app).pick_file(library_dialog(false));
  if (!path) return false;
  std::vector<ExperienceEntry>& entries = app.experience_entries;
  // The snapshot is what later tells a merge that failed before touching the library from one that
  // changed it and then could not be saved.
  const std::vector<ExperienceEntry> before = entries;
  auto merged = merge_experience_library_file(entries, *path);
  if (!merged) {
    const bool changed = entries != before;
    set_status(app, ToastKind::Error,
               changed ? fmt::format("导入经验库失败，经验库文件未保存: {}", merged.error())
                       : fmt::format("导入经验库失败: {}", merged.error()));
    // After a failed save the merged entries are still in memory, so the caller has to recompute
    // as it would after a success.
    return changed;
  }
  set_status(app, ToastKind::Success,
             fmt::format("导入完成：新增 {} 条、更新 {} 条（共 {} 条）", merged->result.added,
                         merged->result.updated, entries.size()));
  report_warning(app, *merged);
  return true;
}

}  // namespace

ExperienceMatches experience_entry_matches(const App& app) {
  const std::vector<StencilAperture>& list = acting_apertures(app);
  // One list per entry is made up front, so an entry without matches keeps an empty list and
  // positions stay aligned with the library.
  ExperienceMatches out(app.experience_entries.size());
  for (std::size_t i = 0; i < app.experience_entries.size(); ++i) {
    const ExperienceEntry& e = app.experience_entries[i];
    for (const StencilAperture& a : list) {
      const PadRecord& p = a.pad;
      if (p.shape != e.shape) continue;
      // The second pair of tests accepts the pad turned by a quarter: an entry of 1.0 x 0.5
      // matches a pad of 0.5 x 1.0. Joining both with "or" adds a square pad only once.
      if ((within(e.sizeX, p.width) && within(e.sizeY, p.height)) ||
          (within(e.sizeX, p.height) && within(e.sizeY, p.width))) {
        out[i].push_back(p.id);
      }
    }
  }
  return out;
}

void apply_experience_entry(App& app, std::size_t index) {
  // The index comes from before this frame's library change and import, so it may now lie past the
  // end.
  if (index >= app.experience_entries.size()) return;
  const ExperienceEntry entry = app.experience_entries[index];
  if (app.selection.empty()) {
    set_status(app, ToastKind::Warning,
               fmt::format("未选中焊盘：请先选中要应用经验孔形「{}」的焊盘", entry.note));
    return;
  }
  // Edits are first collected without being stored, so that a selection they would not change can
  // be turned away before an undo step is taken.
  std::vector<SelectionEdit> edits =
      collect_selection_edits(app, place_local_edit(entry.localOutline, entry.sizeX, entry.sizeY));
  if (!selection_edits_change_anything(app, edits)) {
    set_status(app, ToastKind::Info,
               fmt::format("经验孔形「{}」未改变任何焊盘：选中的焊盘在当前面没有开孔，或已是此孔形",
                           entry.note));
    return;
  }
  store_selection_edits(app, std::move(edits));
  set_status(app, ToastKind::Success,
             fmt::format("已将经验孔形「{}」应用到选中焊盘 (Ctrl+Z 可撤销)", entry.note));
}

void handle_experience_requests(App& app, const ExperienceWindowRequests& r,
                                const ExperienceMatches& matches) {
  // The library change goes first, so an export in the same frame writes the changed entries and
  // an import merges into them.
  bool recompute = change_library(app, r);
  // Uses the matches from before the change above, because the requested index refers to the list
  // the user was looking at.
  const bool close_after_highlight = highlight(app, r, matches);
  if (r.export_library) export_library(app);
  // The import call stands on the left of the "or": on the right it would be skipped whenever the
  // library change had already asked for a recompute.
  if (r.import_library) recompute = import_library(app) || recompute;
  if (r.apply_entry) apply_experience_entry(app, *r.apply_entry);
  // A change and an import in one frame lead to one recompute. A library that is switched off
  // affects no openings, so it neither recomputes nor marks the board dirty.
  if (recompute && app.use_experience_library) {
    if (board_has_pads(app)) app.dirty = true;
    schedule_recompute(app, false);
  }
  if (r.close || close_after_highlight) {
    app.experience_window_open = false;
    app.experience_clear_armed = false;
  }
}

void host_experience_window(App& app, bool escape_pressed, const ExperienceWindowBody& body) {
  if (!app.experience_window_open) return;
  // Returns before the body is called, so no request can be made in the frame that closes the
  // window.
  if (escape_pressed) {
    app.experience_window_open = false;
    app.experience_clear_armed = false;
    return;
  }
  const ExperienceMatches matches = experience_entry_matches(app);
  // Calling an empty std::function would throw, so a missing body counts as a frame without
  // requests.
  const ExperienceWindowRequests requests = body ? body(app, matches) : ExperienceWindowRequests{};
  handle_experience_requests(app, requests, matches);
}

}  // namespace kv
