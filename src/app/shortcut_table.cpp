// The 27 rows of the keyboard shortcuts, in the order they are evaluated.
#include "app/shortcuts.h"

namespace kv {

namespace {

using A = ShortcutAction;
using C = CtrlRule;
using S = ShiftRule;
using Cond = RowCondition;
using G = RowGate;

// Builds a one-key row. The key fills all four slots, but `key_count` 1 makes only the first one
// count. Unless told otherwise, the row needs app focus, has no condition and yields to no other
// row.
constexpr ShortcutRow row(std::uint8_t number, Key key, C ctrl, S shift, A action,
                          G gate = G::AppFocus, Cond cond = Cond::None,
                          std::uint8_t unless_row = 0) {
  ShortcutRow r;
  r.number = number;
  r.keys = {key, key, key, key};
  r.key_count = 1;
  r.ctrl = ctrl;
  r.shift = shift;
  r.action = action;
  r.gate = gate;
  r.condition = cond;
  r.unless_row = unless_row;
  return r;
}

// Any of the first `count` keys triggers the row, whatever Ctrl and Shift are. The remaining slots
// only need some valid key as filler.
constexpr ShortcutRow keys_row(std::uint8_t number, std::array<Key, 4> keys, std::uint8_t count,
                               A action) {
  ShortcutRow r = row(number, keys[0], C::Any, S::Any, action);
  r.keys = keys;
  r.key_count = count;
  return r;
}

// Runs every frame rather than on a press, because the action must also see B being released to
// show the layers again.
constexpr ShortcutRow flash_row() {
  ShortcutRow r = row(24, Key::B, C::Any, S::Any, A::Flash, G::AppFocus, Cond::HasReferenceLayers);
  r.trigger = RowTrigger::EveryFrame;
  return r;
}

// A row named in `unless_row` must stand above the row that names it: Ctrl+Shift+O matches rows 1
// and 2, and row 2 yields only because row 1 has already acted. Keys shared by a Ctrl command and
// a plain one, such as Z in rows 6 and 14, are kept apart by Required and Forbidden. Numbers must
// be unique and below 32, since the evaluation uses them as indices into a 32-entry array.
constexpr ShortcutRow kRows[] = {
    row(1, Key::O, C::Required, S::Required, A::OpenProjectDialog, G::Always, Cond::NothingParked),
    row(2, Key::O, C::Required, S::Any, A::OpenFolderDialog, G::Always, Cond::NothingParked, 1),
    row(3, Key::S, C::Required, S::Required, A::SaveAs, G::Always, Cond::NothingParked),
    row(4, Key::S, C::Required, S::Any, A::Save, G::Always, Cond::NothingParked, 3),
    row(5, Key::E, C::Required, S::Any, A::Export, G::Always),
    row(6, Key::Z, C::Required, S::Any, A::Undo),
    row(7, Key::Y, C::Required, S::Any, A::Redo),
    row(8, Key::A, C::Required, S::Any, A::SelectAll),
    row(9, Key::D, C::Required, S::Any, A::Duplicate),
    row(10, Key::F, C::Forbidden, S::Any, A::Fit),
    row(11, Key::F5, C::Any, S::Any, A::Regenerate),
    row(12, Key::F1, C::Any, S::Any, A::ToggleHelp),
    row(13, Key::W, C::Any, S::Any, A::ToolSelect),
    row(14, Key::Z, C::Forbidden, S::Any, A::ToolZoomBox),
    row(15, Key::M, C::Any, S::Any, A::ToolMeasure),
    row(16, Key::V, C::Forbidden, S::Any, A::ToolVertexEdit),
    row(17, Key::E, C::Forbidden, S::Any, A::ToolBooleanEdit),
    row(18, Key::O, C::Forbidden, S::Any, A::ToggleOutlineOnly),
    row(19, Key::X, C::Forbidden, S::Any, A::ToggleMirror),
    row(20, Key::R, C::Forbidden, S::Any, A::Rotate),
    row(21, Key::D, C::Forbidden, S::Any, A::ToggleTables, G::AppFocus, Cond::BoardLoaded),
    row(22, Key::Escape, C::Any, S::Any, A::Cancel),
    keys_row(23, {Key::Left, Key::Right, Key::Up, Key::Down}, 4, A::Nudge),
    flash_row(),
    keys_row(25, {Key::Enter, Key::KeypadEnter, Key::Enter, Key::Enter}, 2, A::Confirm),
    keys_row(26, {Key::Delete, Key::Backspace, Key::Delete, Key::Delete}, 2, A::Delete),
    row(27, Key::Tab, C::Any, S::Any, A::SwitchSide),
};

}  // namespace

// The span refers to a constant with static storage, so it stays valid for the whole run.
std::span<const ShortcutRow> shortcut_table() { return kRows; }

}  // namespace kv
