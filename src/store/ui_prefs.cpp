/*
 * Stores five display switches as a flat JSON object and changes them one at a time in the file.
 * The converters feed kDocument, which the load, change and replace calls share, and slot() turns
 * a UiPref value into the member to change.
 */
#include "store/ui_prefs.h"

#include "store/data_dir.h"
#include "store/json_read.h"
#include "store/json_write.h"

namespace kv {
namespace {

// The order must match `slots` in read_prefs, which picks the target by index: "show_fps" is index
// 3 and goes to slots[3]. Reordering only one of them would put values into the wrong members.
constexpr JsonField kFields[] = {
    {"show_left"}, {"show_right"}, {"show_rulers"}, {"show_fps"}, {"window_maximized"}};

bool read_prefs(JsonReader& r, JsonRef n, UiPrefs& p) {
  // Starts from the defaults, so a key missing from the object gives its default and not whatever
  // `p` held before.
  p = UiPrefs{};
  bool* const slots[] = {&p.show_left, &p.show_right, &p.show_rulers, &p.show_fps,
                         &p.window_maximized};
  return read_record(r, n, "struct UiPrefs", kFields,
                     [&](std::size_t f, JsonRef v) { return read_bool(r, v, *slots[f]); });
}

}  // namespace

std::filesystem::path ui_prefs_path() { return data_dir() / kUiPrefsFileName; }

kv::expected<std::string, std::string> ui_prefs_to_json(const UiPrefs& p) {
  JsonWriter w;
  // The keys are spelled out again here and must equal those in kFields, or a written value would
  // not reach its member when read.
  w.begin_object();
  w.field("show_left", p.show_left);
  w.field("show_right", p.show_right);
  w.field("show_rulers", p.show_rulers);
  w.field("show_fps", p.show_fps);
  w.field("window_maximized", p.window_maximized);
  w.end_object();
  return std::move(w).finish();
}

kv::expected<UiPrefs, std::string> ui_prefs_from_json(std::string_view text) {
  return read_json_text<UiPrefs>(text, read_prefs);
}

namespace {

const StoreDocument<UiPrefs> kDocument{"界面设置文件", kSettingsDocumentMaxBytes,
                                       ui_prefs_from_json, ui_prefs_to_json};

bool& slot(UiPrefs& p, UiPref which) {
  switch (which) {
    case UiPref::ShowLeft:
      return p.show_left;
    case UiPref::ShowRight:
      return p.show_right;
    case UiPref::ShowRulers:
      return p.show_rulers;
    case UiPref::ShowFps:
      return p.show_fps;
    case UiPref::WindowMaximized:
      // Leaves the switch for the final return, which gives the function a result on every path. A
      // new enumerator without its own case would also end up at window_maximized.
      break;
  }
  return p.window_maximized;
}

}  // namespace

StoreLoad<UiPrefs> load_ui_prefs() { return load_store_document(ui_prefs_path(), kDocument); }

kv::expected<StoreChange<>, std::string> set_ui_pref(UiPrefs& prefs, UiPref which, bool on) {
  return change_store_document(ui_prefs_path(), kDocument, prefs,
                               [&](UiPrefs& current) { slot(current, which) = on; });
}

kv::expected<void, std::string> save_ui_prefs(const UiPrefs& prefs) {
  return replace_store_document(ui_prefs_path(), kDocument, prefs);
}

}  // namespace kv
