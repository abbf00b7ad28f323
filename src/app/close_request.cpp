/*
 * Answers a close request: cancels it and queues an Exit command when a loaded board is dirty and
 * exiting is not yet set, else hides the window.
 */
#include "app/close_request.h"

#include "app/app.h"
#include "app/window_runner.h"

namespace kv {

CloseOutcome handle_close_request(App& app, bool requested, WindowRunner& runner) {
  if (!requested) return CloseOutcome::None;
  if (!app.exiting && app.board && app.dirty) {
    runner.cancel_close();
    app.pending_command = FileCommand{FileCommandKind::Exit, {}};
    return CloseOutcome::Parked;
  }
  runner.hide();
  return CloseOutcome::Proceed;
}

}  // namespace kv
