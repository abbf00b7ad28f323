#include "app/undo.h"

#include "app/app.h"
#include "app/board_access.h"
#include "app/jobs.h"
#include "app/pad_lists.h"

namespace kv {

namespace {

// The entry that brings back the present state: the edits, and the pads when `entry` carries
// pads (and a board is loaded).
UndoSnapshot counterpart(const App& app, const UndoSnapshot& entry) {
  UndoSnapshot s{std::nullopt, app.edits, {}};
  if (entry.pads && app.board) {
    s.pads.emplace(clone_pad_list(app.board->top_pads), clone_pad_list(app.board->bottom_pads));
    s.pad_sources = {app.top_pad_source, app.bottom_pad_source};
  }
  return s;
}

void restore(App& app, UndoSnapshot entry) {
  app.edits = std::move(entry.edits);
  if (entry.pads) {
    app.recompute_job.reset();  // its result would bring back the replaced pads' openings
    if (app.board) {
      Board& board = board_make_mut(app);
      board.top_pads = std::move(entry.pads->first);
      board.bottom_pads = std::move(entry.pads->second);
      app.top_pad_source = std::move(entry.pad_sources[0]);
      app.bottom_pad_source = std::move(entry.pad_sources[1]);
      app.top_size_groups = group_pads_by_size(board.top_pads);
      app.bottom_size_groups = group_pads_by_size(board.bottom_pads);
      app.selection.clear();
    }
  }
}

}  // namespace

void undo(App& app) {
  if (app.undo_stack.empty()) return;
  UndoSnapshot entry = std::move(app.undo_stack.back());
  app.undo_stack.pop_back();
  app.dirty = true;
  app.redo_stack.push_back(counterpart(app, entry));
  restore(app, std::move(entry));
  schedule_recompute(app, false);
}

void redo(App& app) {
  if (app.redo_stack.empty()) return;
  UndoSnapshot entry = std::move(app.redo_stack.back());
  app.redo_stack.pop_back();
  app.undo_stack.push_back(counterpart(app, entry));
  const bool had_pads = board_has_pads(app);
  restore(app, std::move(entry));
  // Only work on pads counts as a change; a step that adds or removes every pad is one either way.
  if (had_pads || board_has_pads(app)) app.dirty = true;
  schedule_recompute(app, false);
}

}  // namespace kv
