/*
 * Resolves a parked file command once the user answers. The optional `pending_command` is the
 * whole state: the prompt is open exactly while it holds a value. Each frame host_unsaved_prompt
 * handles Escape first, then passes a clicked answer on to answer_unsaved_prompt.
 */
#include "app/unsaved_prompt.h"

#include "app/app.h"
#include "app/file_commands.h"

namespace kv {

bool unsaved_prompt_open(const App& app) { return app.pending_command.has_value(); }

bool unsaved_prompt_for_exit(const App& app) {
  return app.pending_command && app.pending_command->kind == FileCommandKind::Exit;
}

void dismiss_unsaved_prompt(App& app) { app.pending_command.reset(); }

void answer_unsaved_prompt(App& app, UnsavedAnswer answer, WindowRunner* runner) {
  if (!app.pending_command) return;
  // Copied because the resets below destroy the parked command before run_file_command gets it.
  const FileCommand command = *app.pending_command;
  switch (answer) {
    case UnsavedAnswer::Cancel:
      app.pending_command.reset();
      return;
    case UnsavedAnswer::Discard:
      app.pending_command.reset();
      // Leaving lets the work go now; anything else lets it go only when the new board is
      // installed (which clears `dirty`).
      if (command.kind == FileCommandKind::Exit) app.dirty = false;
      run_file_command(app, command, runner);
      return;
    case UnsavedAnswer::Save:
      // Returning before the reset keeps the command parked, so the prompt is shown again next
      // frame.
      if (!save_project(app, false)) return;
      app.pending_command.reset();
      run_file_command(app, command, runner);
      return;
  }
}

void host_unsaved_prompt(App& app, bool escape_pressed,
                         const std::function<std::optional<UnsavedAnswer>(bool exit)>& show,
                         WindowRunner* runner) {
  if (!unsaved_prompt_open(app)) return;
  // Escape wins over a click in the same frame, since `show` isn't called.
  if (escape_pressed) {
    dismiss_unsaved_prompt(app);
    return;
  }
  const std::optional<UnsavedAnswer> answer = show(unsaved_prompt_for_exit(app));
  if (answer) answer_unsaved_prompt(app, *answer, runner);
}

}  // namespace kv
