#pragma once
// The keyboard shortcuts: a table of 27 rows, evaluated in order each frame after the job
// poll, each row on its own (W and Z in one frame leave the zoom-box tool). The table is
// data; `shortcut_actions` decides which rows act from the frame's keys and a few facts of
// the App, and `apply_shortcuts` carries them out.
//
// Gating: rows 1–5 (file commands, save, export) act also while a text field has the
// keyboard or an in-app window is open; rows 1–4 not while a command waits in the
// unsaved-changes prompt. Every other row acts on the openings, the selection, the tools or
// the view and does nothing while a text field has the keyboard (there Ctrl+Z, Ctrl+Y and
// Ctrl+A edit the text) or an in-app window or the prompt is open (the window takes Escape
// first). F1 and D may still close their own window when no other one is open.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "app/frame_input.h"

namespace kv {

struct App;
struct FrameHooks;
class WindowRunner;

enum class ShortcutAction : std::uint8_t {
  OpenProjectDialog,  //  1 Ctrl+Shift+O
  OpenFolderDialog,   //  2 Ctrl+O
  SaveAs,             //  3 Ctrl+Shift+S
  Save,               //  4 Ctrl+S
  Export,             //  5 Ctrl+E
  Undo,               //  6 Ctrl+Z
  Redo,               //  7 Ctrl+Y
  SelectAll,          //  8 Ctrl+A
  Duplicate,          //  9 Ctrl+D
  Fit,                // 10 F
  Regenerate,         // 11 F5
  ToggleHelp,         // 12 F1
  ToolSelect,         // 13 W
  ToolZoomBox,        // 14 Z
  ToolMeasure,        // 15 M
  ToolVertexEdit,     // 16 V
  ToolBooleanEdit,    // 17 E
  ToggleOutlineOnly,  // 18 O
  ToggleMirror,       // 19 X
  Rotate,             // 20 R (Shift+R back)
  ToggleTables,       // 21 D
  Cancel,             // 22 Esc
  Nudge,              // 23 arrow keys
  Flash,              // 24 B held
  Confirm,            // 25 Enter
  Delete,             // 26 Delete or Backspace
  SwitchSide,         // 27 Tab
};

enum class CtrlRule : std::uint8_t { Any, Required, Forbidden };
enum class ShiftRule : std::uint8_t { Any, Required };
enum class RowTrigger : std::uint8_t {
  Pressed,     // one of the keys went down this frame
  EveryFrame,  // every frame while the condition holds; the row reads whether its key is down
};
enum class RowCondition : std::uint8_t {
  None,
  NothingParked,  // no command waits in the unsaved-changes prompt
  BoardLoaded,
  HasReferenceLayers,
};
enum class RowGate : std::uint8_t {
  Always,    // also with a text field focused or a window open
  AppFocus,  // only while no text field has the keyboard and no window is open
};

struct ShortcutRow {
  std::uint8_t number = 0;
  std::array<Key, 4> keys{};  // the first `key_count` count
  std::uint8_t key_count = 1;
  RowTrigger trigger = RowTrigger::Pressed;
  CtrlRule ctrl = CtrlRule::Any;
  ShiftRule shift = ShiftRule::Any;
  RowCondition condition = RowCondition::None;
  RowGate gate = RowGate::AppFocus;
  // The row does not act when this row (by number) acted in the same frame; 0 none.
  std::uint8_t unless_row = 0;
  ShortcutAction action = ShortcutAction::Cancel;
};

std::span<const ShortcutRow> shortcut_table();

// What the rows read of the App besides the keys.
struct ShortcutFacts {
  bool command_parked = false;
  bool board_loaded = false;
  bool has_reference_layers = false;
  bool help_open = false;          // the help window
  bool tables_open = false;        // the D-code and drill tables window
  bool other_window_open = false;  // any other in-app window or the unsaved-changes prompt
};
ShortcutFacts shortcut_facts(const App& app);

// The actions of the rows that act this frame, in table order.
std::vector<ShortcutAction> shortcut_actions(const FrameInput& input, const ShortcutFacts& facts);

// Nudge steps: 0.1 mm with Shift, else 0.001 mm with Ctrl, else 0.01 mm.
double nudge_step_mm(const Modifiers& modifiers);
// The nudge direction: Right +x, Left −x, Up +y, Down −y (board axes, y up); opposite keys
// cancel.
std::array<int, 2> nudge_direction(const FrameInput& input);

// The step of the frame: evaluates the table and carries out what acts. Nothing while the
// forced-update dialog is up (`locked`).
void apply_shortcuts(App& app, const FrameInput& input, bool locked, const FrameHooks& hooks,
                     WindowRunner* runner);

// The single actions, for the places that share them.
void select_all_apertures(App& app);
void cancel_cascade(App& app, const FrameHooks& hooks);
void nudge(App& app, const FrameInput& input, const FrameHooks& hooks);
void flash_reference_layers(App& app, const FrameInput& input);
void switch_shown_side(App& app);

}  // namespace kv
