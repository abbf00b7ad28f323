#pragma once
// A real window for the tests that look at pixels: GLFW with an OpenGL 4.5 core context (Mesa
// under Xvfb), ImGui on the GLFW and OpenGL 3 back ends with the program's fonts and styles
// (install_fonts), frames run with the real renderer, and the back buffer read as RGBA.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <imgui.h>

#include <cfloat>

struct GLFWwindow;

namespace kv::test {

struct Screenshot {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // row 0 at the top
  const std::uint8_t* pixel(int x, int y) const {
    return &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
  }
};

class GlWindow {
 public:
  // Opens the window; `ok()` is false when there is no display or no OpenGL 4.5.
  GlWindow(int width, int height, const char* title);
  ~GlWindow();
  GlWindow(const GlWindow&) = delete;
  GlWindow& operator=(const GlWindow&) = delete;

  bool ok() const { return window_ != nullptr; }
  const std::string& error() const { return error_; }
  ImGuiContext* context() const { return ctx_; }
  GLFWwindow* handle() const { return window_; }

  // One frame: events, NewFrame, `ui`, Render, `before_draw`, draw; the clear colour is
  // straight RGBA. The pointer is where `mouse` says (outside the window by default), not
  // where Xvfb has it. `before_draw` runs after ImGui::Render() (paint callbacks prepare there).
  void frame(const std::function<void()>& ui, ImVec4 clear = {0, 0, 0, 1},
             ImVec2 mouse = {-FLT_MAX, -FLT_MAX}, const std::function<void()>& before_draw = {});
  // The back buffer of the last frame.
  Screenshot read_pixels() const;

 private:
  GLFWwindow* window_ = nullptr;
  ImGuiContext* ctx_ = nullptr;
  std::string error_;
  int width_ = 0;
  int height_ = 0;
};

bool write_png(const std::filesystem::path& path, const Screenshot& shot);
// The folder for screenshots: $KV_SCREENSHOT_DIR, else "screenshots" in the working folder.
std::filesystem::path screenshot_dir();

}  // namespace kv::test
