#pragma once
// The unsaved-changes prompt: a file command parked while the loaded work was dirty
// (file_commands.h) waits here until the user answers. The window draws the prompt; this is
// what each answer does.
#include <cstdint>
#include <functional>
#include <optional>

namespace kv {

struct App;
class WindowRunner;

enum class UnsavedAnswer : std::uint8_t {
  Cancel = 0,   // keep the work, drop the command
  Discard = 1,  // "不保存" / "不保存退出": run the command without saving
  Save = 2,  // "保存并继续" / "保存并退出": save, then run the command if the file was written
};

// The prompt is up while a command is parked.
bool unsaved_prompt_open(const App& app);
// Whether the parked command is Exit (the prompt then words itself for leaving the program).
bool unsaved_prompt_for_exit(const App& app);

// Escape: the parked command is dropped and nothing runs.
void dismiss_unsaved_prompt(App& app);

// Cancel drops the command. Discard drops it and runs it; the work stays dirty until the
// command replaces it (a board it loads is installed, or the program exits), so a cancelled
// dialog, a missing path or a failed load lose nothing. Save saves to the project file (the
// save dialog when there is none yet) and runs the command only when the file was written;
// otherwise the command stays parked and the prompt stays up.
void answer_unsaved_prompt(App& app, UnsavedAnswer answer, WindowRunner* runner = nullptr);

// The prompt's step of the frame: nothing without a parked command; Escape dismisses it;
// otherwise `show` draws the prompt (its argument: whether the command is Exit) and returns
// the button clicked in this frame, if any, which is then answered.
void host_unsaved_prompt(App& app, bool escape_pressed,
                         const std::function<std::optional<UnsavedAnswer>(bool exit)>& show,
                         WindowRunner* runner = nullptr);

}  // namespace kv
