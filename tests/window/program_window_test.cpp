// The program's own window under Xvfb: the window as the X server sees it (size, title, no
// frame), the start state on screen, a dropped board folder, and a close that waits for a
// running export. The screenshots land in the screenshot folder (look at them).
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "app/channel.h"
#include "app/job_messages.h"
#include "main/program_window.h"
#include "main/single_instance.h"
#include "support/child_process.h"
#include "support/external_tools.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"
#include "support/ui/gl_window.h"
#include "ui/frame/plain_panes.h"
#include "ui/theme/check_tints.h"
#include "ui/theme/design_tokens.h"
#include "ui/theme/theme_state.h"

#include <imgui.h>

#include <GLFW/glfw3.h>

// Last: Xlib's macros (None, Status, ...) would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// GLFW's native access.
extern "C" Window glfwGetX11Window(GLFWwindow* window);

namespace kv {
namespace {

using namespace std::chrono_literals;
using test::Screenshot;
using test::TempDir;

constexpr const char* kTitle = "Orvanta — 柯岚钢网智能开孔系统";

struct XServer {
  Display* display = XOpenDisplay(nullptr);
  ~XServer() {
    if (display != nullptr) XCloseDisplay(display);
  }
  std::optional<std::string> property(Window w, const char* name, const char* type) const {
    Atom actual = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, w, XInternAtom(display, name, False), 0, 1 << 16, False,
                           XInternAtom(display, type, False), &actual, &format, &n, &after,
                           &data) != Success ||
        data == nullptr) {
      return std::nullopt;
    }
    std::string bytes(reinterpret_cast<char*>(data),
                      n * (format == 32 ? sizeof(long) : format / 8));
    XFree(data);
    return bytes;
  }
  // The top-level window whose _NET_WM_PID is `pid`.
  // The mapped top-level window of a process.
  std::optional<Window> window_of(pid_t pid) const {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    std::optional<Window> found;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &n)) {
      return found;
    }
    for (unsigned int i = 0; i < n && !found; ++i) {
      const auto p = property(children[i], "_NET_WM_PID", "CARDINAL");
      XWindowAttributes a{};
      // The shown window of the process (its renderer's hidden helper window is never mapped).
      if (p && p->size() >= sizeof(long) && *reinterpret_cast<const long*>(p->data()) == pid &&
          XGetWindowAttributes(display, children[i], &a) && a.map_state == IsViewable) {
        found = children[i];
      }
    }
    if (children != nullptr) XFree(children);
    return found;
  }
  // The window's pixels as the screen shows them.
  Screenshot capture(Window w) const {
    XWindowAttributes a{};
    XGetWindowAttributes(display, w, &a);
    Screenshot shot;
    XImage* image = XGetImage(display, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    if (image == nullptr) return shot;
    shot.width = a.width;
    shot.height = a.height;
    shot.rgba.resize(static_cast<std::size_t>(a.width) * a.height * 4);
    for (int y = 0; y < a.height; ++y) {
      for (int x = 0; x < a.width; ++x) {
        const unsigned long p = XGetPixel(image, x, y);
        std::uint8_t* out = &shot.rgba[(static_cast<std::size_t>(y) * a.width + x) * 4];
        out[0] = static_cast<std::uint8_t>((p >> 16) & 0xFF);
        out[1] = static_cast<std::uint8_t>((p >> 8) & 0xFF);
        out[2] = static_cast<std::uint8_t>(p & 0xFF);
        out[3] = 255;
      }
    }
    XDestroyImage(image);
    return shot;
  }
};

void expect_colour(const Screenshot& shot, int x, int y, ui::Color32 c, const char* where) {
  const std::uint8_t* p = shot.pixel(x, y);
  for (int i = 0; i < 3; ++i) {
    const int want = i == 0 ? c.r : i == 1 ? c.g : c.b;
    EXPECT_NEAR(p[i], want, 2) << where << " at " << x << "," << y << " channel " << i;
  }
}

// What differs from the canvas's clear colour inside [x0, x1) × [y0, y1): how many pixels, and
// their box.
struct Ink {
  int min_x = 1 << 20, min_y = 1 << 20, max_x = -1, max_y = -1;
  long count = 0;
};

Ink ink_in(const Screenshot& s, int x0, int y0, int x1, int y1) {
  Ink ink;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const std::uint8_t* p = s.pixel(x, y);
      if (std::abs(p[0] - 17) + std::abs(p[1] - 18) + std::abs(p[2] - 21) <= 12) continue;
      ++ink.count;
      ink.min_x = std::min(ink.min_x, x);
      ink.max_x = std::max(ink.max_x, x);
      ink.min_y = std::min(ink.min_y, y);
      ink.max_y = std::max(ink.max_y, y);
    }
  }
  return ink;
}

class ProgramWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (x.display == nullptr) GTEST_SKIP() << "no X display";
    ::setenv("KELVORA_HOME", home.path().c_str(), 1);
    auto opened = ProgramWindow::open(main_window_options());
    ASSERT_TRUE(opened) << opened.error();
    window = std::move(*opened);
    window->create_app(std::nullopt);
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      glfwPollEvents();
      window->frame();
    }
  }
  // The real pointer of the X server, as a user moves it (xdotool), a few frames after each.
  void pointer(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"/usr/bin/xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    ASSERT_EQ(test::run_program(argv).exit_code, 0);
    XSync(x.display, False);
    frames(3);
  }
  std::array<int, 4> geometry() {
    std::array<int, 4> g{};
    glfwGetWindowPos(window->glfw_window(), &g[0], &g[1]);
    glfwGetWindowSize(window->glfw_window(), &g[2], &g[3]);
    return g;
  }
  bool frames_until(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      glfwPollEvents();
      if (!window->frame()) return done();
      if (done()) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  Screenshot shoot(const char* name) {
    XSync(x.display, False);
    const Screenshot shot = x.capture(glfwGetX11Window(window->glfw_window()));
    EXPECT_TRUE(test::write_png(test::screenshot_dir() / name, shot));
    return shot;
  }

  XServer x;
  TempDir home;
  std::unique_ptr<ProgramWindow> window;
};

TEST_F(ProgramWindowTest, TheStartStateOnScreen) {
  frames(4);
  const Screenshot shot = shoot("program_start.png");
  ASSERT_EQ(shot.width, 1440);
  ASSERT_EQ(shot.height, 900);
  const ui::DesignTokens& dark = ui::dark_design_tokens();
  expect_colour(shot, 700, 18, dark.top_bar_color, "top bar");
  expect_colour(shot, 130, 500, dark.panel_bg_color, "left panel");
  expect_colour(shot, 900, 700, ui::Color32{17, 18, 21, 255}, "canvas clear colour");
  expect_colour(shot, 1437, 450, dark.top_bar_color, "central margin");
  EXPECT_FALSE(window->app().board);
  EXPECT_FALSE(window->app().show_right_panel);
  // The canvas's check highlight takes the dark theme's tints from the start.
  const HighlightTints tints = ui::check_highlight_tints(dark);
  EXPECT_EQ(window->app().check_tints.warning, tints.warning);
  EXPECT_EQ(window->app().check_tints.hint, tints.hint);
}

TEST_F(ProgramWindowTest, ADroppedBoardFolderLoads) {
  KV_REQUIRE_CORPUS();
  frames(2);
  window->drop({(test::corpus_dir() / "simplefoc-easyeda").string()});
  ASSERT_TRUE(frames_until([&] { return window->app().load_job.has_value(); }, 5s));
  ASSERT_TRUE(frames_until([&] { return !window->app().load_job; }, 120s));
  const App& app = window->app();
  ASSERT_TRUE(app.board) << app.load_message.value_or("");
  EXPECT_EQ(app.board->source_path, test::corpus_dir() / "simplefoc-easyeda");
  EXPECT_EQ(app.status, "原图已加载，确认参数后点击「开始自动开孔」");
  EXPECT_TRUE(app.show_right_panel);
  frames(3);
  const Screenshot shot = shoot("program_board_loaded.png");
  const ui::DesignTokens& dark = ui::dark_design_tokens();
  expect_colour(shot, 1300, 600, dark.panel_bg_color, "right panel");

  // The board is fitted in the canvas once the renderer is ready: what differs from the
  // canvas's clear colour inside the 2-D pane is centred in it and fills it to the fit's margin.
  const int x0 = 300, x1 = 1095, y0 = 80, y1 = 870;  // inside the pane, rulers and title aside
  const auto ink_of = [&](const Screenshot& s) { return ink_in(s, x0, y0, x1, y1); };
  // The load's toast lies over the top of the pane; only the board is looked at.
  window->app().toasts = {};
  Ink ink;
  ASSERT_TRUE(frames_until(
      [&] {
        XSync(x.display, False);
        ink = ink_of(x.capture(glfwGetX11Window(window->glfw_window())));
        return ink.count > 2000;
      },
      60s));
  frames(2);
  ink = ink_of(shoot("program_board_fitted.png"));
  // The view rectangle: the 2-D pane's body less the 18-point ruler strips (left, bottom).
  const float vx0 = 292, vy0 = 73, vx1 = 1104, vy1 = 876;
  const CanvasView& view = window->app().canvas_view;
  EXPECT_FALSE(view.fit_pending);
  const auto& box = view.fit_bbox;
  const float bw = box[2] - box[0], bh = box[3] - box[1];
  EXPECT_NEAR(view.zoom, std::min((vx1 - vx0) / (bw * 1.08f), (vy1 - vy0) / (bh * 1.08f)),
              view.zoom * 1e-4f);
  EXPECT_NEAR(view.centre[0], (box[0] + box[2]) / 2, 1e-3f);
  EXPECT_NEAR(view.centre[1], (box[1] + box[3]) / 2, 1e-3f);
  // Everything drawn lies inside the fitted box on screen.
  const float sx0 = (vx0 + vx1) / 2 - bw / 2 * view.zoom,
              sx1 = (vx0 + vx1) / 2 + bw / 2 * view.zoom;
  const float sy0 = (vy0 + vy1) / 2 - bh / 2 * view.zoom,
              sy1 = (vy0 + vy1) / 2 + bh / 2 * view.zoom;
  EXPECT_GE(ink.min_x, sx0 - 2);
  EXPECT_LE(ink.max_x, sx1 + 2);
  EXPECT_GE(ink.min_y, sy0 - 2);
  EXPECT_LE(ink.max_y, sy1 + 2);
  // ... and covers most of it.
  EXPECT_GT((ink.max_x - ink.min_x) * (ink.max_y - ink.min_y), 0.4 * (sx1 - sx0) * (sy1 - sy0));

  // A file the loader does not take is refused on the status line.
  const std::filesystem::path notes = home.write("notes.txt", "no board here\n");
  window->drop({notes.string()});
  frames(2);
  EXPECT_EQ(window->app().status, "无法打开拖入的文件：" + notes.string() +
                                      "（不是工程文件、ZIP 压缩包、Gerber 或钻孔文件）");
  EXPECT_EQ(window->app().board->source_path, test::corpus_dir() / "simplefoc-easyeda");
}

// A board's ZIP archive dropped on the window loads every layer from the archive and is drawn.
TEST_F(ProgramWindowTest, ADroppedBoardArchiveLoads) {
  KV_REQUIRE_CORPUS();
  const auto zip = test::corpus_dir() / "limesdr-mini-altium-zip/LimeSDR_Mini_1v3_DB_DFMr0.zip";
  frames(2);
  window->drop({zip.string()});
  ASSERT_TRUE(frames_until([&] { return window->app().load_job.has_value(); }, 5s));
  ASSERT_TRUE(frames_until([&] { return !window->app().load_job; }, 120s));
  const App& app = window->app();
  ASSERT_TRUE(app.board) << app.load_message.value_or("");
  EXPECT_EQ(app.board->source_path, zip);
  EXPECT_EQ(app.board->layers.size(), 39u);
  for (const std::string& m : app.board->messages) {
    EXPECT_FALSE(m.starts_with("ZIP 条目")) << m;
  }
  EXPECT_EQ(app.status, "原图已加载，确认参数后点击「开始自动开孔」");
  window->app().toasts = {};
  ASSERT_TRUE(frames_until(
      [&] {
        XSync(x.display, False);
        return ink_in(x.capture(glfwGetX11Window(window->glfw_window())), 300, 80, 1095, 870)
                   .count > 2000;
      },
      60s));
  frames(2);
  shoot("program_archive_loaded.png");
}

TEST_F(ProgramWindowTest, ClosingWaitsForARunningExport) {
  frames(2);
  auto channel = make_channel<ExportOutcome>();
  window->app().export_job.emplace(
      JobSlot<ExportOutcome>{std::move(channel.receiver), 0.0, NoTags{}});
  window->close();  // the top bar's close button
  frames(5);
  EXPECT_FALSE(window->closed());
  XWindowAttributes a{};
  XGetWindowAttributes(x.display, glfwGetX11Window(window->glfw_window()), &a);
  EXPECT_EQ(a.map_state, IsViewable);  // still on screen with its overlays
  channel.sender.send(ExportOutcome{});
  EXPECT_TRUE(frames_until([&] { return window->closed(); }, 5s));
  EXPECT_FALSE(window->app().export_job);
}

TEST_F(ProgramWindowTest, WithoutAWindowManagerTheWindowMovesAndResizesItself) {
  frames(3);
  const auto [x0, y0, w0, h0] = geometry();
  ASSERT_EQ(w0, 1440);
  auto at = [](int v) { return std::to_string(v); };
  // Drag the top bar by (100, 60).
  pointer({"mousemove", "--sync", at(x0 + 700), at(y0 + 18)});
  pointer({"mousedown", "1"});
  for (int step = 1; step <= 4; ++step) {
    pointer({"mousemove", "--sync", at(x0 + 700 + 25 * step), at(y0 + 18 + 15 * step)});
  }
  pointer({"mouseup", "1"});
  const auto moved = geometry();
  EXPECT_EQ(moved[0], x0 + 100);
  EXPECT_EQ(moved[1], y0 + 60);
  EXPECT_EQ(moved[2], 1440);

  // Drag the bottom-right corner by (60, 40); then the left edge inwards, which stops at the
  // minimum width.
  const int x1 = moved[0], y1 = moved[1];
  pointer({"mousemove", "--sync", at(x1 + 1438), at(y1 + 898)});
  pointer({"mousedown", "1"});
  pointer({"mousemove", "--sync", at(x1 + 1468), at(y1 + 918)});
  pointer({"mousemove", "--sync", at(x1 + 1498), at(y1 + 938)});
  pointer({"mouseup", "1"});
  const auto grown = geometry();
  EXPECT_EQ(grown[0], x1);
  EXPECT_EQ(grown[2], 1500);
  EXPECT_EQ(grown[3], 940);
  pointer({"mousemove", "--sync", at(x1 + 1), at(y1 + 450)});
  pointer({"mousedown", "1"});
  pointer({"mousemove", "--sync", at(x1 + 300), at(y1 + 450)});
  pointer({"mousemove", "--sync", at(x1 + 600), at(y1 + 450)});
  pointer({"mouseup", "1"});
  const auto narrowed = geometry();
  EXPECT_EQ(narrowed[2], 1024);
  EXPECT_EQ(narrowed[0], x1 + 1500 - 1024);  // the right edge stayed
}

TEST_F(ProgramWindowTest, ALaterStartsActivationOpensItsPath) {
  KV_REQUIRE_CORPUS();
  TempDir runtime;
  ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
  const InstanceNames names = instance_names();
  auto server = InstanceServer::try_lock(names);
  ASSERT_TRUE(server);
  ASSERT_TRUE(server->listen([] { glfwPostEmptyEvent(); }));
  window->set_instance_server(server.get());
  frames(2);
  ASSERT_TRUE(send_activation(names, Activation{test::corpus_dir() / "simplefoc-easyeda"}));
  ASSERT_TRUE(frames_until([&] { return window->app().load_job.has_value(); }, 5s));
  ASSERT_TRUE(frames_until([&] { return window->app().board != nullptr; }, 120s));
  window->set_instance_server(nullptr);
}

// The chrome in both themes: the start page, the open File menu and the about window.
TEST_F(ProgramWindowTest, TheChromeOnScreenInBothThemes) {
  frames(3);
  ImGuiContext* ctx = ImGui::GetCurrentContext();
  const auto [x0, y0, w0, h0] = geometry();
  auto at = [](int v) { return std::to_string(v); };
  for (const bool light : {false, true}) {
    ui::set_theme_preference(light ? ui::ThemePreference::Light : ui::ThemePreference::Dark, ctx);
    const ui::DesignTokens& t = light ? ui::light_design_tokens() : ui::dark_design_tokens();
    const std::string theme = light ? "light" : "dark";
    frames(3);
    Screenshot shot = shoot(("chrome_start_" + theme + ".png").c_str());
    expect_colour(shot, 700, 18, t.top_bar_color, "top bar");
    // The start card: centred in the central pane's body (left panel 268, right hidden).
    const int cx = (268 + 6 + 1440 - 6) / 2;
    const int cy = (36 + 6 + 31 + 900 - 6) / 2;
    expect_colour(shot, cx - 170, cy + 80, t.notification_panel_background_color, "start card");
    expect_colour(shot, cx - 250, cy, t.pane_bg_color, "start pane");

    pointer({"mousemove", "--sync", at(x0 + 30), at(y0 + 18)});
    pointer({"click", "1"});
    shot = shoot(("chrome_file_menu_" + theme + ".png").c_str());
    pointer({"key", "Escape"});
    pointer({"mousemove", "--sync", at(x0 + 1000), at(y0 + 600)});

    window->app().about_open = true;
    frames(3);
    shot = shoot(("chrome_about_" + theme + ".png").c_str());
    expect_colour(shot, 720, 450 + 90, t.notification_panel_background_color, "about window");
    window->app().about_open = false;
    frames(2);
  }
  ui::set_theme_preference(ui::ThemePreference::Dark, ctx);
}

// A loaded board with unsaved changes: the top bar's document label and star, the panes, the
// split view.
TEST_F(ProgramWindowTest, ALoadedBoardInTheChrome) {
  KV_REQUIRE_CORPUS();
  frames(2);
  window->drop({(test::corpus_dir() / "simplefoc-easyeda").string()});
  ASSERT_TRUE(frames_until(
      [&] { return window->app().board != nullptr && !window->app().load_job; }, 120s));
  ImGuiContext* ctx = ImGui::GetCurrentContext();
  window->app().dirty = true;
  window->app().show_fps = true;
  // The load's toast lies over the top of the panes; the probes below look at the panes.
  window->app().toasts = {};
  for (const bool light : {false, true}) {
    ui::set_theme_preference(light ? ui::ThemePreference::Light : ui::ThemePreference::Dark, ctx);
    const ui::DesignTokens& t = light ? ui::light_design_tokens() : ui::dark_design_tokens();
    const std::string theme = light ? "light" : "dark";
    window->app().view_mode = 0;
    frames(3);
    Screenshot shot = shoot(("chrome_board_" + theme + ".png").c_str());
    expect_colour(shot, 700, 18, t.top_bar_color, "top bar");
    window->app().view_mode = 2;
    frames(3);
    shot = shoot(("chrome_split_" + theme + ".png").c_str());
    expect_colour(shot, 697, 36 + 6 + 15, t.panel_bg_color, "pane title strip");
  }
  ui::set_theme_preference(ui::ThemePreference::Dark, ctx);
}

TEST(Program, StartsAsAFramelessTitledWindowAndSaysWhenItsFirstFrameWasDrawn) {
  XServer x;
  if (x.display == nullptr) GTEST_SKIP() << "no X display";
  TempDir home;
  const auto spawned = std::chrono::steady_clock::now();
  test::ChildProcess program({KV_PROGRAM_PATH},
                             {{"KELVORA_HOME", home.path().string()},
                              {"XDG_RUNTIME_DIR", home.path().string()},
                              {"XDG_DATA_HOME", (home.path() / "share").string()},
                              {"KELVORA_STARTUP_LOG", "1"}});
  ASSERT_TRUE(program.started());
  const auto line = program.wait_for_line("first frame", 30s);
  const auto seen = std::chrono::steady_clock::now();
  ASSERT_TRUE(line) << program.error_output();
  std::printf("%s; %.0f ms from spawning the process to that line\n", line->c_str(),
              std::chrono::duration<double, std::milli>(seen - spawned).count());
  const double ms = std::strtod(line->c_str() + line->find("frame ") + 6, nullptr);
  RecordProperty("first_frame_ms", static_cast<int>(ms));
  // The figure is what counts (it goes into the notes; target below a second on an idle
  // machine); the test only catches a start that hangs, as it runs beside other tests.
  EXPECT_LT(ms, 10000.0);

  std::optional<Window> w;
  for (int i = 0; i < 100 && !w; ++i) {
    w = x.window_of(program.pid());
    if (!w) std::this_thread::sleep_for(20ms);
  }
  ASSERT_TRUE(w);
  XWindowAttributes a{};
  XGetWindowAttributes(x.display, *w, &a);
  EXPECT_EQ(a.width, 1440);
  EXPECT_EQ(a.height, 900);
  EXPECT_EQ(x.property(*w, "_NET_WM_NAME", "UTF8_STRING"), kTitle);
  // Motif hints: flags, functions, decorations, ...; the decorations flag is set and none are.
  const auto hints = x.property(*w, "_MOTIF_WM_HINTS", "_MOTIF_WM_HINTS");
  ASSERT_TRUE(hints);
  const long* h = reinterpret_cast<const long*>(hints->data());
  EXPECT_TRUE(h[0] & 2);
  EXPECT_EQ(h[2], 0);
  const auto size_hints = x.property(*w, "WM_NORMAL_HINTS", "WM_SIZE_HINTS");
  ASSERT_TRUE(size_hints);
  XSizeHints sh{};
  long supplied = 0;
  ASSERT_TRUE(XGetWMNormalHints(x.display, *w, &sh, &supplied));
  EXPECT_EQ(sh.min_width, 1024);
  EXPECT_EQ(sh.min_height, 640);

  // The system's close (what a window manager sends): a clean start closes at once.
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = *w;
  ev.xclient.message_type = XInternAtom(x.display, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(XInternAtom(x.display, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1] = CurrentTime;
  XSendEvent(x.display, *w, False, NoEventMask, &ev);
  XFlush(x.display);
  EXPECT_EQ(program.wait(20s), 0) << program.error_output();
}

}  // namespace
}  // namespace kv
