#pragma once
// What the frame's own steps (shortcuts, file drop, close request, the unsaved-changes
// prompt) call in other parts of the program: the file commands, undo and redo, the aperture
// commands, the canvas tools' transient states, the reference comparison and the update
// check. The window fills the record once; tests fill it with recorders. An empty hook does
// nothing (a query answers false), so a part that is not built yet simply does not act.
#include <cstdint>
#include <filesystem>
#include <functional>

#include "app/app_types.h"
#include "app/canvas_events.h"
#include "app/unsaved_prompt.h"

namespace kv {

struct App;
class WindowRunner;

// The unsaved-changes prompt's answers: drop the command, run it without saving, or save and
// then run it.
using PromptAnswer = UnsavedAnswer;

struct FrameHooks {
  // --- File commands ---
  // Runs a command at once (Exit sets `exiting`, hides the window and closes it).
  std::function<void(App&, const FileCommand&, WindowRunner*)> run_file_command;
  // Saves the project (the save dialog for save-as or without a project file); true when the
  // file was written.
  std::function<bool(App&, bool save_as)> save_project;
  // Starts another process of the program with its own window ("新建窗口"); failures are
  // silent.
  std::function<void()> open_new_window;
  // What the unsaved-changes prompt's answer does with the parked command.
  std::function<void(App&, PromptAnswer, WindowRunner*)> answer_unsaved_prompt;

  // --- Edits and aperture commands ---
  std::function<void(App&)> undo;
  std::function<void(App&)> redo;
  std::function<void(App&)> mark_dirty_and_recompute;
  std::function<void(App&)> confirm_selected_apertures;
  std::function<void(App&)> duplicate_selected_apertures;
  std::function<void(App&)> delete_selected_apertures;
  // Moves the selected openings of the acting side by (dx, dy) mm as one edit.
  std::function<void(App&, double dx, double dy)> translate_selection;

  // --- Canvas tools ---
  std::function<void(App&)> clear_measurement;
  std::function<void(App&)> discard_vertex_edit;  // the working outline under vertex edit
  std::function<void(App&)> reset_boolean_drag;
  std::function<bool(const App&)> edit_gesture_active;  // a vertex-edit outline or boolean drag
  std::function<void(App&)> stop_smooth_zoom;
  // The tools of the 2-D canvas that other parts own (measuring, editing, alignment) and the
  // canvas menu's body.
  CanvasToolHooks canvas;

  // --- Reference comparison ---
  std::function<void(App&, const std::filesystem::path&)> load_reference_layer;
  std::function<void(App&, std::uint64_t layer_id)> recompare_reference_layer;

  // --- Update check ---
  // True while the forced-update dialog is up: the frame then ignores shortcuts, drops and
  // close requests.
  std::function<bool(const App&)> update_dialog_locked;
  // The update pump after the in-app windows: takes the check's result when it has arrived
  // and shows the forced-update dialog while an update is known.
  std::function<void(App&)> poll_updater;
};

// The hooks of what exists so far: the file commands (open, save, exit) with the
// unsaved-changes prompt's answers, undo and redo, regenerating, confirming, duplicating and
// deleting the selected openings. Every other hook is empty.
FrameHooks available_frame_hooks();

// Runs the command at once, or parks it in `pending_command` (dropping a command parked
// earlier) while a board is loaded and `dirty` is set.
void run_or_park(App& app, const FrameHooks& hooks, FileCommand command, WindowRunner* runner);

}  // namespace kv
