/*
 * Records the state before a change as a new undo step, with or without pad lists. Both variants
 * end in `push`, which bounds the stack and drops the redo steps.
 */
#include "app/undo_snapshot.h"

#include "app/app.h"
#include "app/pad_lists.h"

namespace kv {

namespace {

void push(App& app, UndoSnapshot snapshot) {
  app.dirty = true;
  if (app.undo_stack.size() >= kMaxUndoSteps) {
    // Makes room for the append: at 200 entries, 200 - 200 + 1 = 1 is dropped.
    app.undo_stack.erase(app.undo_stack.begin(),
                         app.undo_stack.begin() + (app.undo_stack.size() - kMaxUndoSteps + 1));
  }
  app.undo_stack.push_back(std::move(snapshot));
  app.redo_stack.clear();
}

}  // namespace

void push_undo_snapshot(App& app) { push(app, UndoSnapshot{std::nullopt, app.edits}); }

void push_undo_snapshot_with_pads(App& app) {
  UndoSnapshot s{std::nullopt, app.edits};
  if (app.board) {
    s.pads.emplace(clone_pad_list(app.board->top_pads), clone_pad_list(app.board->bottom_pads));
    s.pad_sources = {app.top_pad_source, app.bottom_pad_source};
  }
  push(app, std::move(s));
}

}  // namespace kv
