#pragma once
// Folders and files dropped on the window: the Shift latch of a drag and what a drop opens.
//
// Shift may be let go a moment before the files land, so a Shift seen during the drag is
// remembered: the latch clears 220 ms after the last frame that saw Shift while the drag
// goes on, and a drop still counts as a Shift drop up to 450 ms after that frame. A drag that
// left the window clears everything 450 ms after its last hovering frame.
//
// The first dropped path decides: a project file by its extension, a folder (a link to a
// folder counts as a folder), a ZIP archive by its extension, then — with Shift and a board
// loaded — every dropped regular file as a reference layer, else the folder of a single
// Gerber, Excellon or extension-report file (as the board loader's own sniffing decides).
// Anything else is refused with a status line; it never opens the folder it lies in.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/app_types.h"
#include "app/frame_input.h"

namespace kv {

struct App;
struct FrameHooks;
class WindowRunner;

inline constexpr double kShiftLatchHold = 0.220;  // s after the last Shift while hovering
inline constexpr double kShiftDropGrace = 0.450;  // s after the last Shift, and after hovering

struct DropDecision {
  std::optional<FileCommand> command;             // OpenProject or OpenPath
  std::vector<std::filesystem::path> references;  // files to load as reference layers
  std::optional<std::string> refused;             // the status text of a refused drop
  friend bool operator==(const DropDecision&, const DropDecision&) = default;
};

// The extension of a file name's last component for the drop rules: after the last '.',
// lower-cased (ASCII); none for a name whose only dot is its first character, for "..", and
// for an extension that is not UTF-8.
std::optional<std::string> drop_extension(const std::filesystem::path& path);

// What a drop of `paths` (not empty) does, from the paths' file-system entries.
DropDecision decide_drop(const std::vector<std::filesystem::path>& paths, bool shift,
                         bool board_loaded);

// The step of the frame. `now` is the App's clock; `shift_now` whether Shift is down (the
// window's modifier state or the system's key state). While `locked` nothing hovers and
// nothing is dropped. A command is run at once, or parked while the loaded work is dirty.
void update_file_drop(App& app, bool hovering, bool shift_now,
                      const std::vector<std::filesystem::path>& dropped, bool locked,
                      const FrameHooks& hooks, WindowRunner* runner);

// The items the file-drop card describes this frame: the hovered items while the platform
// reports a drag, else the items dropped in this frame (the card then shows for the frame of
// the drop and fades out as the load starts). Nothing while `locked`.
void note_drag_items(App& app, const FrameInput& input, bool locked);

}  // namespace kv
