#pragma once
// What the experience-library manager asks for, carried out by the frame right after the
// window: deleting and clearing entries, saving switch and note edits, highlighting the pads
// an entry matches, exporting and importing the library, and applying an entry's opening to
// the selected pads.
//
// The library in the data directory is shared with other windows of the program: every
// change goes through the store's locked change functions (store/experience_file.h), which
// apply it to the file's current entries, and `experience_entries` becomes what the file now
// holds. A change that cannot be written is reported as a failure (the change still shows in
// this window, as the store leaves it), never with the success text. When the library is in
// use for the openings, a change of it is followed by one recompute.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "rules/experience.h"

namespace kv {

struct App;

// An entry the window changed in place, with its value before the change (the file's entry is
// found by that value: positions shift when another window adds or deletes entries).
struct ExperienceEntryEdit {
  std::size_t index = 0;
  ExperienceEntry before;
};

// The window's requests of one frame.
struct ExperienceWindowRequests {
  bool close = false;
  std::optional<std::size_t> delete_entry{};
  bool clear_all = false;  // the second click of "清空全部"
  std::optional<ExperienceEntryEdit> switch_changed{};
  std::optional<ExperienceEntryEdit> note_changed{};
  bool note_confirm = false;  // the note was finished with Enter: say that it was saved
  std::optional<std::size_t> highlight_entry{};
  bool export_library = false;
  bool import_library = false;
  std::optional<std::size_t> apply_entry{};
};

// Per entry, in library order, the pad ids of the current side's openings (the top side's
// unless the current side is the bottom) whose pad has the entry's shape and whose size
// matches the entry's within 0.015 mm either way round. The switch does not matter here.
using ExperienceMatches = std::vector<std::vector<std::uint32_t>>;
ExperienceMatches experience_entry_matches(const App& app);

// Carries out one frame's requests in their order: one library change (delete, clear all,
// switch, note: the first that applies), highlight, export, import, apply, the recompute when
// the library is in use and changed, and closing the window.
void handle_experience_requests(App& app, const ExperienceWindowRequests& requests,
                                const ExperienceMatches& matches);

// Applies entry `index` to the selected pads of the acting side in one undo step (the turn
// rule of place_local_edit). Nothing selected, or nothing that would change, is said so and
// takes no step.
void apply_experience_entry(App& app, std::size_t index);

// The window's body: shows "kv_experience_modal" with the library, search text, filter,
// clear-armed flag, the matches and the selection's size (all read from and edited in the
// App) and reports what the user asked for.
using ExperienceWindowBody =
    std::function<ExperienceWindowRequests(App& app, const ExperienceMatches& matches)>;

// One frame of the open window (nothing while it is closed): Escape closes it (and disarms
// "清空全部") unshown; otherwise the matches, the body, then the requests.
void host_experience_window(App& app, bool escape_pressed, const ExperienceWindowBody& body);

}  // namespace kv
