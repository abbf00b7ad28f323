/*
 * Brings up a GLFW window with ImGui in stages, then draws frames until the App agrees to exit.
 * open comes first and create_app second, since frame returns false while there is no App. GLFW's
 * callbacks only leave flags and paths in members, which the next frame hands to app_update. Hide,
 * minimise, maximise, move and resize requests made during that call are stored as well, and
 * apply_commands carries them out after the buffer swap. Between frames wait_for_events decides
 * how long to sleep, from the repaint deadline, recent input and a running follow.
 */
#include "main/program_window.h"

#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "app/app_new.h"
#include "app/worker.h"
#include "main/app_icon.h"
#include "main/canvas_cursors.h"
#include "main/desktop_services.h"
#include "main/single_instance.h"
#include "main/spawn.h"
#include "main/x11_support.h"
#include "platform/program_path.h"
#include "store/data_dir.h"
#include "store/ui_prefs.h"
#include "ui/chrome/context_menu_view.h"
#include "ui/chrome/main_window_panels.h"
#include "ui/frame/app_update.h"
#include "ui/frame/plain_panes.h"
#include "ui/theme/check_tints.h"
#include "ui/theme/design_tokens.h"
#include "ui/theme/install_fonts.h"

namespace kv {

namespace {

using SteadyTime = std::chrono::steady_clock::time_point;

// The last error GLFW reported; open adds it to its own error text, as GLFW's calls return only a
// failure.
std::string g_glfw_error;

void on_glfw_error(int code, const char* description) {
  g_glfw_error =
      std::string(description != nullptr ? description : "") + " (" + std::to_string(code) + ")";
}

// Counts processor time of the calling thread alone, so sleeping and the work of other threads
// stay out of the frame's figure.
double thread_cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

ProgramWindow* owner(GLFWwindow* w) {
  return static_cast<ProgramWindow*>(glfwGetWindowUserPointer(w));
}

GpuAdapterInfo adapter_info() {
  GpuAdapterInfo info;
  const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  info.name = renderer != nullptr ? renderer : "OpenGL";
  // Mesa's software rasterisers name themselves in the renderer string, so a name containing
  // "llvmpipe" is reported as Cpu. With no match device_type keeps its default.
  for (const char* software : {"llvmpipe", "softpipe", "swrast"}) {
    if (info.name.find(software) != std::string::npos) info.device_type = GpuDeviceType::Cpu;
  }
  info.backend = GpuBackend::Gl;
  return info;
}

// Needs the GUI's context current. The caller gets the texture's name as an integer, and nothing
// here deletes the texture.
std::uintptr_t upload_icon_texture() {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kIconSize, kIconSize, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               app_icon_rgba().data());
  using LabelFn = void (*)(GLenum, GLuint, GLsizei, const char*);
  // Looked up at run time and skipped when the driver does not offer it; the label only helps
  // graphics debuggers. The length -1 means the text ends at its null.
  if (auto label = reinterpret_cast<LabelFn>(glfwGetProcAddress("glObjectLabel"))) {
    label(GL_TEXTURE, texture, -1, "kv_app_icon");
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  return texture;
}

}  // namespace

// A move or resize the window carries out itself, following the pointer on the screen while
// the primary button stays down.
struct ProgramWindow::Follow {
  std::optional<ResizeDirection> direction;  // none: move
  // The pointer where the button went down, then the window's place and size when the follow
  // began. They stay fixed: each step is worked out from them, not from the step before.
  int pointer_x = 0;
  int pointer_y = 0;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

WindowOptions main_window_options() {
  WindowOptions o;
  o.title = ui::kWindowTitle;
  o.maximised = load_ui_prefs().value.window_maximized;
  return o;
}

kv::expected<std::unique_ptr<ProgramWindow>, std::string> ProgramWindow::open(
    const WindowOptions& options) {
  std::unique_ptr<ProgramWindow> w(new ProgramWindow());
  w->atlas_ = std::make_unique<ImFontAtlas>();
  // The thread holds a bare pointer to the atlas, so the atlas must outlive it, and nobody else
  // may touch the atlas until the future is ready.
  w->fonts_ = std::async(std::launch::async, [atlas = w->atlas_.get()] {
    ui::FontSet fonts = ui::add_program_fonts(*atlas, ui::system_cjk_font());
    ui::build_font_atlas(*atlas);
    return fonts;
  });
  // Set before glfwInit, which GLFW allows, so that a failing start already leaves its text in
  // g_glfw_error.
  glfwSetErrorCallback(on_glfw_error);
  if (glfwInit() != GLFW_TRUE) {
    return kv::unexpected("cannot open a window (no display?): " + g_glfw_error);
  }
  glfwDefaultWindowHints();
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 5);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_DECORATED, GLFW_FALSE);
  glfwWindowHint(GLFW_RESIZABLE, GLFW_TRUE);
  // Stays hidden while it is placed and filled; the first frame shows it.
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  glfwWindowHintString(GLFW_X11_CLASS_NAME, "orvanta");
  glfwWindowHintString(GLFW_X11_INSTANCE_NAME, "orvanta");
  GLFWwindow* window =
      glfwCreateWindow(options.width, options.height, options.title.c_str(), nullptr, nullptr);
  if (window == nullptr) {
    return kv::unexpected("cannot create an OpenGL 4.5 window: " + g_glfw_error);
  }
  // From here on the destructor takes the full path. On the earlier error returns window_ is still
  // null and it only waits for the font thread.
  w->window_ = window;
  w->options_ = options;
  glfwSetWindowSizeLimits(window, options.min_width, options.min_height, GLFW_DONT_CARE,
                          GLFW_DONT_CARE);
  // Centres in the work area: 1440 points on a 1920 wide area leave (1920 - 1440) / 2 = 240 on the
  // left. On a 1280 wide one the difference is negative, and the 0 keeps the left edge inside the
  // area.
  if (GLFWmonitor* monitor = glfwGetPrimaryMonitor()) {
    int mx = 0, my = 0, mw = 0, mh = 0;
    glfwGetMonitorWorkarea(monitor, &mx, &my, &mw, &mh);
    glfwSetWindowPos(window, mx + std::max(0, (mw - options.width) / 2),
                     my + std::max(0, (mh - options.height) / 2));
  }
  glfwMakeContextCurrent(window);
  // The swap does not wait for the display; the pauses between frames come from wait_for_events.
  glfwSwapInterval(0);
  // Must be set before any callback can run, since owner reads it back. The object's address stays
  // the same when the unique_ptr is moved to the caller.
  glfwSetWindowUserPointer(window, w.get());

  // Ours first: ImGui's back end chains to the callbacks it finds installed.
  auto seen = [](GLFWwindow* win) { owner(win)->input_seen_ = true; };
  glfwSetKeyCallback(window,
                     [](GLFWwindow* win, int, int, int, int) { owner(win)->input_seen_ = true; });
  glfwSetCharCallback(window,
                      [](GLFWwindow* win, unsigned int) { owner(win)->input_seen_ = true; });
  glfwSetMouseButtonCallback(
      window, [](GLFWwindow* win, int, int, int) { owner(win)->input_seen_ = true; });
  glfwSetScrollCallback(window,
                        [](GLFWwindow* win, double, double) { owner(win)->input_seen_ = true; });
  glfwSetCursorPosCallback(window,
                           [](GLFWwindow* win, double, double) { owner(win)->input_seen_ = true; });
  glfwSetWindowRefreshCallback(window, seen);
  glfwSetWindowSizeCallback(window,
                            [](GLFWwindow* win, int, int) { owner(win)->input_seen_ = true; });
  glfwSetWindowMaximizeCallback(window,
                                [](GLFWwindow* win, int) { owner(win)->input_seen_ = true; });
  glfwSetWindowCloseCallback(window, [](GLFWwindow* win) {
    glfwSetWindowShouldClose(win, GLFW_FALSE);  // the frame decides (unsaved changes)
    owner(win)->close_requested_ = true;
    owner(win)->input_seen_ = true;
  });
  // GLFW's path strings are valid only during the callback, hence the copies.
  glfwSetDropCallback(window, [](GLFWwindow* win, int count, const char** paths) {
    std::vector<std::string> list;
    for (int i = 0; i < count; ++i) list.emplace_back(paths[i]);
    owner(win)->drop(list);
  });

  w->imgui_ = ImGui::CreateContext(w->atlas_.get());  // not touched before the fonts are in
  ImGui::SetCurrentContext(w->imgui_);
  ImGuiIO& io = ImGui::GetIO();
  // Kept in a member because ImGui stores the bare pointer, not the text.
  w->ini_path_ = (data_dir() / "imgui.ini").string();
  io.IniFilename = w->ini_path_.c_str();
  io.ConfigWindowsResizeFromEdges = true;
  ImGui_ImplGlfw_InitForOpenGL(window, true);
  ImGui_ImplOpenGL3_Init("#version 450");
  // Workers call this from their own threads; glfwPostEmptyEvent is one of the few GLFW functions
  // that allow it, and it ends a glfwWaitEvents.
  set_worker_wake_handler([] { glfwPostEmptyEvent(); });
  return w;
}

// The order matters. Both threads end first, as one uses the atlas and the other the renderer
// window's context. The wake handler and the paint host are detached before what they refer to
// goes. OpenGL objects are deleted while the GUI's context is current, so window_ is destroyed
// last.
ProgramWindow::~ProgramWindow() {
  if (fonts_.valid()) fonts_.wait();
  if (renderer_thread_.joinable()) renderer_thread_.join();
  if (window_ == nullptr) return;
  set_worker_wake_handler(nullptr);
  glfwMakeContextCurrent(window_);
  ui::set_canvas_paint_host(nullptr);
  paint_resources_.reset();  // with the GUI's context current
  device_.reset();
  if (renderer_window_ != nullptr) glfwDestroyWindow(renderer_window_);
  ImGui::SetCurrentContext(imgui_);
  ImGui_ImplOpenGL3_Shutdown();
  if (font_texture_ != 0) glDeleteTextures(1, &font_texture_);
  ImGui_ImplGlfw_Shutdown();
  ImGui::DestroyContext(imgui_);
  glfwDestroyWindow(window_);
}

void ProgramWindow::create_app(std::optional<std::filesystem::path> start_path) {
  const auto& icon = app_icon_rgba();
  GLFWimage image{kIconSize, kIconSize, const_cast<unsigned char*>(icon.data())};
  glfwSetWindowIcon(window_, 1, &image);

  services_ = std::make_shared<DesktopServices>(window_);
  AppContext ctx;
  ctx.ui = services_;
  ctx.clock = std::make_shared<SteadyClock>();
  ctx.gpu = adapter_info();
  // fonts_.get() waits until the atlas is baked and empties the future, so this can run only once.
  ctx.install_fonts = [this] { ui::install_theme(imgui_, fonts_.get()); };
  ctx.upload_icon_texture = upload_icon_texture;
  ctx.check_tints = ui::check_highlight_tints(ui::dark_design_tokens());
  ctx.start_renderer = [this] { start_renderer(); };
  hooks_ = available_frame_hooks();
  hooks_.open_new_window = [] {
    // A process of our own executable with its own window; not waited for, failures silent.
    if (const auto exe = executable_path()) (void)start_program({exe->string(), "--new-window"});
  };
  hooks_.canvas.open_menu = ui::open_canvas_menu;
  hooks_.canvas.menu = [this](App& app) { ui::canvas_context_menu(app, hooks_); };
  app_ = app_new(std::move(ctx), std::move(start_path), true);
  // Comes after app_new, because the atlas may be read only once install_fonts has waited for the
  // font thread.
  upload_font_texture();
}

void ProgramWindow::start_renderer() {
  device_ = std::make_unique<GpuDevice>();
  paint_resources_ = std::make_unique<PaintResources>();
  paint_host_.device = device_.get();
  paint_host_.resources = paint_resources_.get();
  // A context like the GUI's, in a window nobody takes for the main one.
  glfwDefaultWindowHints();
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 5);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  glfwWindowHintString(GLFW_X11_CLASS_NAME, "orvanta-renderer");
  glfwWindowHintString(GLFW_X11_INSTANCE_NAME, "orvanta-renderer");
  // Created here and not on the worker, since GLFW makes windows on the main thread only. Passing
  // window_ shares its textures and buffers with the new context.
  renderer_window_ = glfwCreateWindow(16, 16, "kv_renderer_worker", nullptr, window_);
  glfwDefaultWindowHints();
  glfwMakeContextCurrent(window_);
  if (renderer_window_ == nullptr) return;  // the canvas stays undrawn; the panels still work
  auto ctx = std::make_shared<GuiContext>(GuiContext{[] { glfwPostEmptyEvent(); }});
  GLFWwindow* worker_window = renderer_window_;
  renderer_thread_ = std::thread(renderer_init_worker, begin_renderer_handoff(*paint_resources_),
                                 WorkerContext{[worker_window] {
                                                 // glfwMakeContextCurrent returns nothing, so success
                                                 // is checked by asking which context is current. The
                                                 // second function lets go of the context, which must
                                                 // not be current on another thread when the
                                                 // destructor destroys its window.
                                                 glfwMakeContextCurrent(worker_window);
                                                 return glfwGetCurrentContext() == worker_window;
                                               },
                                               [] { glfwMakeContextCurrent(nullptr); }},
                                 TextureFormat::Rgba8Unorm, std::move(ctx));
}

void ProgramWindow::upload_font_texture() {
  // ImGui's OpenGL back end would upload the atlas as four bytes a texel when it first makes
  // its device objects; the atlas is coverage only, so it goes up as one byte a texel, read
  // as white with that coverage. The back end gets a one-texel stand-in meanwhile.
  ImGuiIO& io = ImGui::GetIO();
  ImFontAtlas* fonts = io.Fonts;
  ImFontAtlas stand_in;
  stand_in.TexWidth = 1;
  stand_in.TexHeight = 1;
  stand_in.TexPixelsRGBA32 = static_cast<unsigned int*>(IM_ALLOC(sizeof(unsigned int)));
  *stand_in.TexPixelsRGBA32 = 0;
  io.Fonts = &stand_in;
  ImGui_ImplOpenGL3_CreateDeviceObjects();
  io.Fonts = fonts;

  unsigned char* pixels = nullptr;
  int width = 0, height = 0;
  fonts->GetTexDataAsAlpha8(&pixels, &width, &height);
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  glGenTextures(1, &font_texture_);
  glBindTexture(GL_TEXTURE_2D, font_texture_);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // A texel of coverage 128 reads as (1, 1, 1, 0.5), the same as from a white four-byte atlas, so
  // the back end's shader works unchanged.
  const GLint swizzle[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
  glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, pixels);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
  fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(font_texture_)));
}

void ProgramWindow::drop(const std::vector<std::string>& paths) {
  for (const std::string& p : paths) dropped_.emplace_back(p);
  input_seen_ = true;
}

// Focus comes last, as a hidden or iconified window cannot take it.
void ProgramWindow::activate_window() {
  glfwShowWindow(window_);
  if (glfwGetWindowAttrib(window_, GLFW_ICONIFIED)) glfwRestoreWindow(window_);
  glfwFocusWindow(window_);
}

// The outer optional says that something was requested, the inner one what: empty for a move, a
// direction for a resize. Assigning std::nullopt instead would cancel the request.
void ProgramWindow::begin_move() { move_resize_requested_ = std::optional<ResizeDirection>{}; }

void ProgramWindow::begin_resize(ResizeDirection direction) {
  move_resize_requested_ = std::optional<ResizeDirection>{direction};
}

// Only the two straight resize shapes go through ImGui here. The shape is also kept for
// apply_commands, which tries the corner and canvas cursors.
void ProgramWindow::set_cursor(CursorShape shape) {
  cursor_ = shape;
  if (shape == CursorShape::ResizeHorizontal) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
  if (shape == CursorShape::ResizeVertical) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNS);
}

void ProgramWindow::set_title(std::string_view title) {
  glfwSetWindowTitle(window_, std::string(title).c_str());
}

bool ProgramWindow::frame() {
  if (closed_ || !app_) return false;
  const double cpu_start = thread_cpu_seconds();
  glfwMakeContextCurrent(window_);
  ImGui::SetCurrentContext(imgui_);
  if (!glfwGetWindowAttrib(window_, GLFW_VISIBLE)) {
    glfwShowWindow(window_);
    if (options_.maximised) glfwMaximizeWindow(window_);
  }
  follow_pointer();

  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplGlfw_NewFrame();
  // Stays set until GLFW too sees the button up. Until then the X server's pointer state decides,
  // and the correction is repeated each frame before ImGui::NewFrame reads MouseDown; otherwise
  // ImGui would go on dragging.
  if (wm_holds_pointer_) {
    // The window manager took the button's release: GLFW still reports the button down.
    if (glfwGetMouseButton(window_, GLFW_MOUSE_BUTTON_LEFT) != GLFW_PRESS) {
      wm_holds_pointer_ = false;
    } else if (auto p = x11::root_pointer(window_); p && !p->primary_down) {
      ImGui::GetIO().MouseDown[0] = false;
    }
  }
  ImGui::NewFrame();

  static const ui::FramePanels panels = ui::main_window_panels();
  ui::FrameHost host;
  host.runner = this;
  host.panels = &panels;
  host.hooks = &hooks_;
  host.facts.maximised = glfwGetWindowAttrib(window_, GLFW_MAXIMIZED) != 0;
  // Taken and cleared in one step, so one request reaches one frame only. If the App turns it
  // down, nothing is left over.
  host.facts.close_requested = std::exchange(close_requested_, false);
  host.facts.cpu_seconds = cpu_seconds_;
  // Must come before dropped_ is handed over below, so that a path sent by a later start is
  // handled in this same frame like a dropped file.
  if (server_ != nullptr) {
    for (Activation& a : server_->take()) {
      activate_window();
      if (a.path) dropped_.push_back(std::move(*a.path));
    }
  }
  if (!dropped_.empty()) host.facts.shift_down = x11::shift_down(window_);
  host.dropped = std::exchange(dropped_, {});
  // Reset before app_update, which sets it again through the runner if needed; a shape no longer
  // asked for thus disappears.
  cursor_ = CursorShape::Default;
  int fb_w = 0, fb_h = 0;
  glfwGetFramebufferSize(window_, &fb_w, &fb_h);
  paint_host_.callbacks.clear();
  paint_host_.framebuffer_height = fb_h;
  ui::set_canvas_paint_host(device_ ? &paint_host_ : nullptr);
  const ui::FrameOutcome outcome = ui::app_update(*app_, host);
  ImGui::Render();
  ui::prepare_canvas_paints(paint_host_);
  glViewport(0, 0, fb_w, fb_h);
  glClearColor(8.0f / 255.0f, 8.0f / 255.0f, 8.0f / 255.0f, 180.0f / 255.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  glfwSwapBuffers(window_);
  if (!first_frame_at_) first_frame_at_ = std::chrono::steady_clock::now();
  // Shown to the App one frame late: this value goes into the next frame's facts, and the first
  // frame has none.
  cpu_seconds_ = static_cast<float>(thread_cpu_seconds() - cpu_start);

  // Remains set once the App has agreed, so app_on_exit is asked again in each later frame until
  // it answers Done.
  if (outcome.close == CloseOutcome::Proceed) exit_pending_ = true;
  apply_commands();
  if (exit_pending_) {
    if (app_on_exit(*app_) == ExitReadiness::Done) {
      ImGui::SaveIniSettingsToDisk(ini_path_.c_str());  // the panels' sizes
      glfwHideWindow(window_);
      closed_ = true;
      return false;
    }
    // An export is writing: the window stays up with its overlays until it has finished.
    if (!glfwGetWindowAttrib(window_, GLFW_VISIBLE)) glfwShowWindow(window_);
  }
  // Input seen now buys one more frame: wait_for_events polls instead of sleeping. If that frame
  // sees no new input, the flag falls back to false and the loop may sleep again.
  extra_frame_ = std::exchange(input_seen_, false);
  return true;
}

void ProgramWindow::apply_commands() {
  // While an export job exists the request is dropped, not kept for later.
  if (hide_requested_ && !app_->export_job) glfwHideWindow(window_);
  hide_requested_ = false;
  if (minimise_requested_) glfwIconifyWindow(window_);
  minimise_requested_ = false;
  if (maximise_requested_) {
    if (*maximise_requested_) {
      glfwMaximizeWindow(window_);
    } else {
      glfwRestoreWindow(window_);
    }
  }
  maximise_requested_.reset();
  // Without a press point, because the button is already up, start_follow finds none either and
  // the request ends without effect. When the window manager takes over, it gets the rest of the
  // drag.
  if (move_resize_requested_) {
    const auto anchor = press_point();
    if (anchor &&
        x11::begin_wm_move_resize(window_, *move_resize_requested_, anchor->x, anchor->y)) {
      wm_holds_pointer_ = true;
    } else {
      start_follow(*move_resize_requested_);
    }
  }
  move_resize_requested_.reset();
  bool corner = x11::set_corner_cursor(window_, cursor_);
  if (!corner && is_canvas_cursor(cursor_)) {
    if (GLFWcursor* c = canvas_glfw_cursor(cursor_)) {
      glfwSetCursor(window_, c);
      corner = true;  // ours: ImGui's back end must not put its own back
    }
  }
  ImGuiIO& io = ImGui::GetIO();
  // The flag stops ImGui's back end from replacing the cursor just set. It must be cleared again
  // once no such cursor is shown, or ImGui's own shapes would never return.
  if (corner) {
    io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
  } else {
    io.ConfigFlags &= ~ImGuiConfigFlags_NoMouseCursorChange;
  }
}

std::optional<x11::RootPointer> ProgramWindow::press_point() const {
  auto pointer = x11::root_pointer(window_);
  if (!pointer || !pointer->primary_down) return std::nullopt;
  // A move starts once the pointer has left the drag threshold: anchor it where the button
  // went down, so that the window catches up with the pointer.
  const ImGuiIO& io = ImGui::GetIO();
  // With the pointer at 510 on the screen, ImGui's position 110 and the press at 100, the anchor
  // is 510 - 10 = 500.
  pointer->x -= static_cast<int>(std::lround(io.MousePos.x - io.MouseClickedPos[0].x));
  pointer->y -= static_cast<int>(std::lround(io.MousePos.y - io.MouseClickedPos[0].y));
  return pointer;
}

void ProgramWindow::start_follow(std::optional<ResizeDirection> direction) {
  const auto pointer = press_point();
  if (!pointer) return;
  auto f = std::make_unique<Follow>();
  f->direction = direction;
  f->pointer_x = pointer->x;
  f->pointer_y = pointer->y;
  glfwGetWindowPos(window_, &f->x, &f->y);
  glfwGetWindowSize(window_, &f->width, &f->height);
  follow_ = std::move(f);
}

// Runs at the start of each frame and ends the follow when the button is up or the pointer cannot
// be read. Distances are taken from the anchor, so a size held at the minimum grows again only
// when the pointer has come back far enough.
void ProgramWindow::follow_pointer() {
  if (!follow_) return;
  const auto pointer = x11::root_pointer(window_);
  if (!pointer || !pointer->primary_down) {
    follow_.reset();
    return;
  }
  const Follow& f = *follow_;
  const int dx = pointer->x - f.pointer_x;
  const int dy = pointer->y - f.pointer_y;
  if (!f.direction) {
    glfwSetWindowPos(window_, f.x + dx, f.y + dy);
    return;
  }
  int x = f.x, y = f.y, w = f.width, h = f.height;
  const ResizeDirection d = *f.direction;
  const bool west = d == ResizeDirection::West || d == ResizeDirection::NorthWest ||
                    d == ResizeDirection::SouthWest;
  const bool east = d == ResizeDirection::East || d == ResizeDirection::NorthEast ||
                    d == ResizeDirection::SouthEast;
  const bool north = d == ResizeDirection::North || d == ResizeDirection::NorthWest ||
                     d == ResizeDirection::NorthEast;
  const bool south = d == ResizeDirection::South || d == ResizeDirection::SouthWest ||
                     d == ResizeDirection::SouthEast;
  // Dragging the left edge must leave the right one in place. From x 100 and width 1440 with a
  // minimum of 1024, dx = 500 gives w = 1024, not 940, and x = 100 + 416 = 516; the right edge
  // stays at 1540. The top edge works the same way, and a corner direction sets two of the flags.
  if (west) {
    w = std::max(options_.min_width, f.width - dx);
    x = f.x + (f.width - w);
  }
  if (east) w = std::max(options_.min_width, f.width + dx);
  if (north) {
    h = std::max(options_.min_height, f.height - dy);
    y = f.y + (f.height - h);
  }
  if (south) h = std::max(options_.min_height, f.height + dy);
  glfwSetWindowPos(window_, x, y);
  glfwSetWindowSize(window_, w, h);
}

// The earliest deadline wins, and it outlives other wake-ups: with a repaint due in 500 ms and
// input after 100 ms, the next sleep lasts about 400 ms at most. Only a deadline that has passed
// is cleared at the end.
void ProgramWindow::wait_for_events() {
  std::optional<SteadyTime>& pending = repaint_due_;
  if (auto asked = services_ ? services_->take_repaint_deadline() : std::nullopt) {
    if (!pending || *asked < *pending) pending = asked;
  }
  std::optional<SteadyTime> deadline = pending;
  const SteadyTime now = std::chrono::steady_clock::now();
  if (extra_frame_) deadline = now;
  // Caps the sleep at 16 ms, about 60 steps a second, because the follow reads the pointer itself
  // and must not depend on events arriving. An earlier deadline is kept.
  if (follow_)
    deadline = std::min(deadline.value_or(now + std::chrono::milliseconds(16)),
                        now + std::chrono::milliseconds(16));
  // Nothing is due, so sleep without limit until an event or a posted empty one arrives.
  if (!deadline) {
    glfwWaitEvents();
  } else if (*deadline <= now) {
    glfwPollEvents();
  } else {
    glfwWaitEventsTimeout(std::chrono::duration<double>(*deadline - now).count());
  }
  if (pending && std::chrono::steady_clock::now() >= *pending) pending.reset();
}

void ProgramWindow::run() {
  while (frame()) wait_for_events();
}

}  // namespace kv
