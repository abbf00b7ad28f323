#pragma once
// One step of the edit history: a full copy of the manual edits and, for changes that add,
// remove or replace pads, of both sides' pad lists. Every change of the openings pushes one
// before it changes anything. Stepping back and forth (undo, redo) is built on these.
#include <array>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "core/pads/pad_record.h"
#include "model/manual_edits.h"
#include "store/project_openings.h"

namespace kv {

struct App;

struct UndoSnapshot {
  // Top and bottom pad lists at the time of the snapshot; absent for edit-only changes.
  std::optional<std::pair<std::vector<PadRecord>, std::vector<PadRecord>>> pads;
  ManualEditSnapshot edits;
  // Where the top and bottom pads came from; kept with the pads only.
  std::array<PadSourceRecord, 2> pad_sources{};
};

inline constexpr std::size_t kMaxUndoSteps = 200;

// Marks the project dirty, appends a snapshot of the edits (dropping the oldest beyond 200)
// and empties the redo stack.
void push_undo_snapshot(App& app);
// The same, with copies of the board's pad lists when a board is loaded.
void push_undo_snapshot_with_pads(App& app);

}  // namespace kv
