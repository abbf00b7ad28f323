#pragma once
// Writing the UI preferences when the chrome changes one: the record of all five values
// (left pane, right pane, rulers, frame rate, maximised) is taken from the App and the
// changed one is set in the file under its lock, so that what another window of the program
// saved meanwhile stays. A failed write is silent: the change holds for this run only.
#include "store/ui_prefs.h"

namespace kv {
struct App;
}

namespace kv::ui {

// The App's five preferences as a record.
UiPrefs app_ui_prefs(const App& app);

// Writes the preference `which` with its current value in the App.
void save_changed_ui_pref(const App& app, UiPref which);

}  // namespace kv::ui
