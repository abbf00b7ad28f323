#pragma once
// Stepping back and forth through the edit history (the steps are pushed by every change of
// the openings, undo_snapshot.h). A step swaps the manual edits and, when it carries them,
// both sides' pad lists with where they came from; the openings are then recomputed from the
// restored state without refitting the view. Process parameters, rules, reference layers and
// the view are outside the history. Neither reports a message; on an empty stack neither
// changes anything, not even `dirty`.
namespace kv {

struct App;

// Moves the newest undo step to the redo stack (as the state it replaces) and restores it.
// Marks the project dirty.
void undo(App& app);

// The mirror image of undo; marks the project dirty only when the board has pads before or
// after the step.
void redo(App& app);

}  // namespace kv
