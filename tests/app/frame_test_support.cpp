/*
 * Stands in for the parts behind the frame hooks: a call is written down as text instead of being
 * carried out, so a test can compare names, arguments and order in one list. The two yes-or-no
 * questions are not logged; they answer from the log's flags as they are at the moment of the
 * call, so a test may change them after making the hooks. The hooks point back to their HookLog,
 * which must outlive them and not move.
 */
#include "frame_test_support.h"

#include <fmt/format.h>

namespace kv::test {

FrameHooks HookLog::hooks() {
  FrameHooks h;
  auto log = [this](std::string s) { calls.push_back(std::move(s)); };
  h.run_file_command = [log](App&, const FileCommand& c, WindowRunner*) {
    log(fmt::format("run {} {}", static_cast<int>(c.kind), c.path.string()));
  };
  h.save_project = [log](App&, bool save_as) {
    log(save_as ? "save_as" : "save");
    // Reports success, so code under test goes on as after a finished save.
    return true;
  };
  h.undo = [log](App&) { log("undo"); };
  h.redo = [log](App&) { log("redo"); };
  h.mark_dirty_and_recompute = [log](App&) { log("regenerate"); };
  h.confirm_selected_apertures = [log](App&) { log("confirm"); };
  h.duplicate_selected_apertures = [log](App&) { log("duplicate"); };
  h.delete_selected_apertures = [log](App&) { log("delete"); };
  h.translate_selection = [log](App&, double dx, double dy) {
    log(fmt::format("translate {} {}", dx, dy));
  };
  h.clear_measurement = [log](App&) { log("clear_measurement"); };
  h.discard_vertex_edit = [this, log](App&) {
    // Ends the pretended gesture as the real call would, so a later edit_gesture_active answers
    // no.
    gesture = false;
    log("discard_vertex_edit");
  };
  h.reset_boolean_drag = [log](App&) { log("reset_boolean_drag"); };
  h.edit_gesture_active = [this](const App&) { return gesture; };
  h.stop_smooth_zoom = [log](App&) { log("stop_smooth_zoom"); };
  h.load_reference_layer = [log](App&, const std::filesystem::path& p) {
    log("reference " + p.filename().string());
  };
  h.recompare_reference_layer = [log](App&, std::uint64_t id) {
    log(fmt::format("recompare {}", id));
  };
  h.update_dialog_locked = [this](const App&) { return locked; };
  return h;
}

FrameInput keys(std::initializer_list<Key> pressed, bool ctrl, bool shift, bool text_focus) {
  FrameInput in;
  for (Key k : pressed) press_key(in, k);
  in.modifiers.ctrl = ctrl;
  in.modifiers.shift = shift;
  in.text_focus = text_focus;
  return in;
}

}  // namespace kv::test
