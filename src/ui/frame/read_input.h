#pragma once
// This frame's input as ImGui holds it after NewFrame (keys by GLFW key code, as the GLFW
// back end writes them), turned into the application's FrameInput record.
#include <imgui.h>

#include "app/frame_input.h"

namespace kv::ui {

// The GLFW key code of an application key.
int glfw_key_code(Key key);

// Keys pressed this frame (key repeat included) and held, the modifiers, whether a text field
// has the keyboard, the pointer and wheel, the display size, and `time` (the App's clock).
// Dropped and hovering files are the window's to add.
FrameInput read_frame_input(const ImGuiIO& io, double time);

}  // namespace kv::ui
