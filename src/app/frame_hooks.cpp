/*
 * Binds frame hooks to captureless lambdas that receive the App with each call, and decides
 * whether a file command runs at once or waits in the App while a loaded board has unsaved edits.
 */
#include "app/frame_hooks.h"

#include <utility>

#include "app/aperture_commands.h"
#include "app/app.h"
#include "app/file_commands.h"
#include "app/selection_commands.h"
#include "app/undo.h"
#include "app/unsaved_prompt.h"

namespace kv {

FrameHooks available_frame_hooks() {
  FrameHooks hooks;
  hooks.run_file_command = [](App& app, const FileCommand& command, WindowRunner* runner) {
    run_file_command(app, command, runner);
  };
  hooks.save_project = [](App& app, bool save_as) { return save_project(app, save_as); };
  hooks.answer_unsaved_prompt = [](App& app, PromptAnswer answer, WindowRunner* runner) {
    answer_unsaved_prompt(app, answer, runner);
  };
  hooks.undo = [](App& app) { undo(app); };
  hooks.redo = [](App& app) { redo(app); };
  hooks.mark_dirty_and_recompute = [](App& app) { mark_dirty_and_recompute(app); };
  hooks.confirm_selected_apertures = [](App& app) { confirm_selected_apertures(app); };
  hooks.stop_smooth_zoom = [](App& app) { cancel_smooth_zoom(app.canvas_view); };
  hooks.duplicate_selected_apertures = [](App& app) { duplicate_selected_apertures(app); };
  hooks.delete_selected_apertures = [](App& app) { delete_selected_apertures(app); };
  return hooks;
}

void run_or_park(App& app, const FrameHooks& hooks, FileCommand command, WindowRunner* runner) {
  // Both conditions are needed: a set `dirty` without a board parks nothing. Parking returns
  // before the hook, so the command cannot also run in this call.
  if (app.board && app.dirty) {
    app.pending_command = std::move(command);
    return;
  }
  // Calling an empty std::function throws, so without this hook the command is dropped silently.
  if (hooks.run_file_command) hooks.run_file_command(app, command, runner);
}

}  // namespace kv
