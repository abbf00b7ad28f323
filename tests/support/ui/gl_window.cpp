/*
 * Draws ImGui frames with the real OpenGL renderer in a GLFW window and reads the result back as
 * pixels. The constructor either sets up window, context and back ends or leaves window_ null with
 * a reason in error_, so callers check ok() before frame(). A test then calls frame(),
 * read_pixels() and, to keep the picture, write_png(). The GL context is made current only in the
 * constructor, so a second window takes it over.
 */
#include "support/ui/gl_window.h"

#include <GL/gl.h>
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <png.h>

#include <cstdlib>

#include "ui/theme/install_fonts.h"

namespace kv::test {

namespace {

// GLFW is initialised once per test process and never terminated: terminating unloads the
// OpenGL driver, and what the driver keeps until exit would then show up as leaks of unknown
// code instead of leaks of the driver's libraries (which the sanitizer builds suppress).
bool glfw_ready() {
  // A static local runs the initialisation once and keeps its result, so a failure is not retried.
  static const bool ready = glfwInit() == GLFW_TRUE;
  return ready;
}

}  // namespace

GlWindow::GlWindow(int width, int height, const char* title) : width_(width), height_(height) {
  if (!glfw_ready()) {
    error_ = "glfwInit failed (no display?)";
    return;
  }
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 5);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
  window_ = glfwCreateWindow(width, height, title, nullptr, nullptr);
  if (window_ == nullptr) {
    error_ = "glfwCreateWindow failed (no OpenGL 4.5?)";
    return;
  }
  glfwMakeContextCurrent(window_);
  glfwSwapInterval(0);
  ctx_ = ImGui::CreateContext();
  ImGui::SetCurrentContext(ctx_);
  // Without a file name ImGui neither loads nor saves window settings, so one test's layout cannot
  // affect another.
  ImGui::GetIO().IniFilename = nullptr;
  ImGui_ImplGlfw_InitForOpenGL(window_, true);
  ImGui_ImplOpenGL3_Init("#version 450");
  ui::install_fonts(ctx_);
}

GlWindow::~GlWindow() {
  // A failed constructor returned before creating the ImGui context and the back ends, so nothing
  // is left to undo.
  if (window_ == nullptr) return;
  ImGui::SetCurrentContext(ctx_);
  // Teardown reverses the setup: the renderer frees its GL objects while the window's context
  // still exists.
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplGlfw_Shutdown();
  ImGui::DestroyContext(ctx_);
  glfwDestroyWindow(window_);
}

void GlWindow::frame(const std::function<void()>& ui, ImVec4 clear, ImVec2 mouse,
                     const std::function<void()>& before_draw) {
  ImGui::SetCurrentContext(ctx_);
  glfwPollEvents();
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplGlfw_NewFrame();
  // Must come after the GLFW back end, which may write the real pointer position, and before
  // NewFrame, which works out hovering from it.
  ImGui::GetIO().MousePos = mouse;
  ImGui::NewFrame();
  ui();
  ImGui::Render();
  if (before_draw) before_draw();
  int w = 0;
  int h = 0;
  glfwGetFramebufferSize(window_, &w, &h);
  glViewport(0, 0, w, h);
  glClearColor(clear.x, clear.y, clear.z, clear.w);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  // No buffer swap follows, so the picture stays in the back buffer, where read_pixels looks for
  // it.
  glFinish();
}

Screenshot GlWindow::read_pixels() const {
  Screenshot shot;
  glfwGetFramebufferSize(window_, &shot.width, &shot.height);
  std::vector<std::uint8_t> bottom_up(static_cast<std::size_t>(shot.width) * shot.height * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, shot.width, shot.height, GL_RGBA, GL_UNSIGNED_BYTE, bottom_up.data());
  shot.rgba.resize(bottom_up.size());
  const std::size_t row = static_cast<std::size_t>(shot.width) * 4;
  // OpenGL delivers the bottom row first; with height 100, row 0 of the result is copied from row
  // 99.
  for (int y = 0; y < shot.height; ++y) {
    std::copy_n(&bottom_up[(static_cast<std::size_t>(shot.height) - 1 - y) * row], row,
                &shot.rgba[static_cast<std::size_t>(y) * row]);
  }
  // Blending can leave alpha below 255 in the back buffer, which would make the saved picture
  // partly transparent.
  for (std::size_t i = 3; i < shot.rgba.size(); i += 4) shot.rgba[i] = 255;
  return shot;
}

bool write_png(const std::filesystem::path& path, const Screenshot& shot) {
  std::filesystem::create_directories(path.parent_path());
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(shot.width);
  image.height = static_cast<png_uint_32>(shot.height);
  image.format = PNG_FORMAT_RGBA;
  const bool ok = png_image_write_to_file(&image, path.c_str(), 0, shot.rgba.data(), 0, nullptr);
  png_image_free(&image);
  return ok;
}

std::filesystem::path screenshot_dir() {
  const char* dir = std::getenv("KV_SCREENSHOT_DIR");
  return dir != nullptr && *dir != '\0' ? std::filesystem::path(dir) : "screenshots";
}

}  // namespace kv::test
