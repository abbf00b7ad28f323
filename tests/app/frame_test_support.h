#pragma once
// What the tests of the frame's steps share: a window runner that records the commands it is
// sent, hooks that record the calls into the parts that are not under test, and key input.
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "app/frame_hooks.h"
#include "app/frame_input.h"
#include "app/window_runner.h"

namespace kv::test {

class RecordingRunner final : public WindowRunner {
 public:
  std::vector<std::string> commands;  // "hide", "close", "cancel_close", "resize 6", ...
  std::vector<CursorShape> cursors;

  void hide() override { commands.push_back("hide"); }
  void close() override { commands.push_back("close"); }
  void cancel_close() override { commands.push_back("cancel_close"); }
  void minimise() override { commands.push_back("minimise"); }
  void maximise(bool m) override { commands.push_back(m ? "maximise" : "restore"); }
  void begin_move() override { commands.push_back("move"); }
  void begin_resize(ResizeDirection d) override {
    commands.push_back("resize " + std::to_string(static_cast<int>(d)));
  }
  void set_cursor(CursorShape s) override { cursors.push_back(s); }
  void set_title(std::string_view t) override { commands.push_back("title " + std::string(t)); }
};

// Hooks that record every call by name ("undo", "save_as", "translate 0.1 0", "run 4 /p", ...).
struct HookLog {
  std::vector<std::string> calls;
  bool gesture = false;  // what edit_gesture_active answers
  bool locked = false;   // what update_dialog_locked answers
  FrameHooks hooks();
};

// Key input of one frame.
FrameInput keys(std::initializer_list<Key> pressed, bool ctrl = false, bool shift = false,
                bool text_focus = false);

}  // namespace kv::test
