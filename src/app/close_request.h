#pragma once
// The window's close request (the system's close, or the top bar's close button). While a
// loaded board has unsaved changes the close is refused and Exit waits in the unsaved-changes
// prompt — also while the forced-update dialog is up, so that no way out of the program loses
// the work; otherwise the window is hidden at once and closes. The runner lets the process
// end only once no export is writing (app_on_exit), keeping the window and its overlays up
// until then.
namespace kv {

struct App;
class WindowRunner;

enum class CloseOutcome {
  None,     // no request this frame
  Proceed,  // hidden; the window closes
  Parked,   // refused; Exit waits in `pending_command`
};

CloseOutcome handle_close_request(App& app, bool requested, WindowRunner& runner);

}  // namespace kv
