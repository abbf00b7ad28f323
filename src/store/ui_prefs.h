#pragma once
// Which panes and read-outs are shown, and whether the main window was maximised
// ("ui_prefs.json" in the data directory).
#include <filesystem>
#include <string>

#include "platform/expected.h"
#include "store/document_io.h"

namespace kv {

struct UiPrefs {
  bool show_left = true;
  bool show_right = true;
  bool show_rulers = true;
  bool show_fps = false;
  bool window_maximized = false;
  friend bool operator==(const UiPrefs&, const UiPrefs&) = default;
};

// One preference, for set_ui_pref.
enum class UiPref { ShowLeft, ShowRight, ShowRulers, ShowFps, WindowMaximized };

inline constexpr const char* kUiPrefsFileName = "ui_prefs.json";

std::filesystem::path ui_prefs_path();
// The preferences; every missing key takes its default. A file that cannot be used gives all
// defaults and a warning (the file is kept aside).
StoreLoad<UiPrefs> load_ui_prefs();

// The change the application makes when a preference changes: sets this one preference in
// the file under the document's lock, leaving the others as the file holds them (another
// window may have changed them), and makes `prefs` the file's preferences afterwards.
// Errors (folder, lock, write) leave the file as it was; `prefs` then still has the change.
// The application may ignore the result, as preferences are not reported.
kv::expected<StoreChange<>, std::string> set_ui_pref(UiPrefs& prefs, UiPref which, bool on);

// Replaces the whole file with `prefs` (under the lock): what other windows changed is lost.
// For tests and tools; the application calls set_ui_pref.
kv::expected<void, std::string> save_ui_prefs(const UiPrefs& prefs);

kv::expected<std::string, std::string> ui_prefs_to_json(const UiPrefs& prefs);
kv::expected<UiPrefs, std::string> ui_prefs_from_json(std::string_view text);

}  // namespace kv
