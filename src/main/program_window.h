#pragma once
// The main window: a frameless GLFW window with an OpenGL 4.5 core context, ImGui on it, the
// App built by create_app, and the frame loop. The loop sleeps in glfwWaitEventsTimeout until
// input arrives, a repaint asked for is due, a background job finishes (its worker posts an
// empty event) or a later start of the program sends "activate".
//
// The window is also the WindowRunner: the frame's commands are collected and carried out
// after the frame is drawn. A move or resize goes to the window manager (_NET_WM_MOVERESIZE);
// without one (a plain X server) the window follows the pointer itself. Closing runs the
// App's exit hook, which refuses while an export is writing: the window then stays up, with
// its overlays, until the export has finished.
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/frame_hooks.h"
#include "app/window_runner.h"
#include "main/x11_support.h"
#include "platform/expected.h"
#include "ui/canvas/paint_host.h"
#include "ui/theme/fonts.h"

struct GLFWwindow;
struct ImGuiContext;
struct ImFontAtlas;

namespace kv {

class InstanceServer;
class DesktopServices;

struct WindowOptions {
  std::string title;
  int width = 1440;
  int height = 900;
  int min_width = 1024;
  int min_height = 640;
  bool maximised = false;
};

// The options of the main window: the title, 1440 × 900 points, at least 1024 × 640, and
// maximised when the preferences say so (read here, before the window exists).
WindowOptions main_window_options();

class ProgramWindow final : public WindowRunner {
 public:
  // Opens the window (centred on the primary monitor, hidden until placed) and ImGui on it.
  // The error text names what failed (no display, no OpenGL 4.5).
  static kv::expected<std::unique_ptr<ProgramWindow>, std::string> open(
      const WindowOptions& options);
  ~ProgramWindow() override;
  ProgramWindow(const ProgramWindow&) = delete;
  ProgramWindow& operator=(const ProgramWindow&) = delete;

  // The application factory: sets the window icon and builds the App with the desktop's
  // services, the fonts and the icon texture; last it opens `start_path`.
  void create_app(std::optional<std::filesystem::path> start_path);

  App& app() { return *app_; }
  GLFWwindow* glfw_window() const { return window_; }
  FrameHooks& hooks() { return hooks_; }
  // Messages of later starts are taken from here every frame.
  void set_instance_server(InstanceServer* server) { server_ = server; }

  // Frames until the window has closed.
  void run();
  // One frame now; false once the window has closed.
  bool frame();
  // What GLFW's drop callback does: the paths are dropped in the next frame.
  void drop(const std::vector<std::string>& paths);
  bool closed() const { return closed_; }
  // Steady-clock instant of the first frame on screen, when it was drawn.
  std::optional<std::chrono::steady_clock::time_point> first_frame_at() const {
    return first_frame_at_;
  }

  // --- WindowRunner ---
  void hide() override { hide_requested_ = true; }
  void close() override { close_requested_ = true; }
  void cancel_close() override {}  // a close request is never let through before the frame decides
  void minimise() override { minimise_requested_ = true; }
  void maximise(bool maximised) override { maximise_requested_ = maximised; }
  void begin_move() override;
  void begin_resize(ResizeDirection direction) override;
  void set_cursor(CursorShape shape) override;
  void set_title(std::string_view title) override;

 private:
  ProgramWindow() = default;
  struct Follow;  // a move or resize the window does itself

  void wait_for_events();
  void apply_commands();
  void follow_pointer();
  void start_follow(std::optional<ResizeDirection> direction);
  // Where the primary button went down, on the screen; none while it is up.
  std::optional<x11::RootPointer> press_point() const;
  void activate_window();
  void upload_font_texture();
  // Starts building the renderer in a hidden window whose context shares the GUI's objects.
  void start_renderer();

  GLFWwindow* window_ = nullptr;
  ImGuiContext* imgui_ = nullptr;
  // The font atlas is baked on a thread of its own while the window and its OpenGL context
  // are made; the App's construction waits for it.
  std::unique_ptr<ImFontAtlas> atlas_;
  std::future<ui::FontSet> fonts_;
  unsigned int font_texture_ = 0;  // the atlas on the GPU
  // The canvas renderer: the GUI context's device, the paint resources the renderer arrives
  // in, the hidden window of the thread that builds it, and this frame's paint callbacks.
  std::unique_ptr<GpuDevice> device_;
  std::unique_ptr<PaintResources> paint_resources_;
  GLFWwindow* renderer_window_ = nullptr;
  std::thread renderer_thread_;
  ui::CanvasPaintHost paint_host_;
  std::string ini_path_;
  std::unique_ptr<App> app_;
  std::shared_ptr<DesktopServices> services_;
  FrameHooks hooks_;
  InstanceServer* server_ = nullptr;
  WindowOptions options_;

  std::vector<std::filesystem::path> dropped_;
  bool close_requested_ = false;
  bool input_seen_ = false;
  bool extra_frame_ = false;
  bool exit_pending_ = false;
  bool closed_ = false;
  bool hide_requested_ = false;
  bool minimise_requested_ = false;
  std::optional<bool> maximise_requested_;
  std::optional<std::optional<ResizeDirection>> move_resize_requested_;
  CursorShape cursor_ = CursorShape::Default;
  bool corner_cursor_shown_ = false;
  bool wm_holds_pointer_ = false;
  std::unique_ptr<Follow> follow_;
  std::optional<std::chrono::steady_clock::time_point> repaint_due_;
  std::optional<float> cpu_seconds_;
  std::optional<std::chrono::steady_clock::time_point> first_frame_at_;
};

}  // namespace kv
