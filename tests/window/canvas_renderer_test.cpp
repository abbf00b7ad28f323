// The canvas inside a real window: a paint callback prepared after ImGui::Render() and painted
// while ImGui draws, the renderer built by a worker in a hidden window's shared context. Until
// the renderer is ready the canvas shows only what the GUI painted beneath it; then the dark
// theme's canvas background (17, 18, 21) and an aperture in its on-screen colour. Writes
// canvas_before_ready.png and canvas_ready.png (look at them).
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <cstdlib>
#include <latch>
#include <thread>
#include <vector>

#include "render/gl/gpu_device.h"
#include "render/gl/paint_callback.h"
#include "render/gl/renderer_handoff.h"
#include "render/gl/viewport_callback.h"
#include "support/ui/gl_window.h"

// Mesa's software driver keeps what it builds for the shaders it has run (llvmpipe's
// compiled variants and their caches) until it is unloaded; GLFW is never terminated in the
// test process, so the driver stays loaded and LeakSanitizer would report those blocks at
// exit. Suppressed by the driver's library only; nothing of our own code.
extern "C" const char* __lsan_default_suppressions() { return "leak:swrast_dri.so\n"; }

namespace kv::ui {
namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 420;
// The canvas in points (the window's framebuffer scale is 1 under Xvfb).
constexpr float kX0 = 100, kY0 = 60, kX1 = 500, kY1 = 360;

// What the host keeps for the frame's paint callbacks: ImGui's draw list holds a pointer to
// the entry, so the list lives until the frame has been drawn.
struct PaintHost {
  GpuDevice* device = nullptr;
  PaintResources* resources = nullptr;
  std::vector<PaintCallback> callbacks;
  int framebuffer_height = 0;
};
PaintHost* g_host = nullptr;

void paint_trampoline(const ImDrawList* /*list*/, const ImDrawCmd* cmd) {
  const auto* cb = static_cast<const PaintCallback*>(cmd->UserCallbackData);
  const ImVec2 scale = ImGui::GetIO().DisplayFramebufferScale;
  const auto to_gl = [&](float x0, float y0, float x1, float y1) {
    const auto px = [](float v) { return static_cast<std::uint32_t>(std::max(v, 0.0f) + 0.5f); };
    return PixelRect{px(x0 * scale.x), px(g_host->framebuffer_height - y1 * scale.y),
                     px((x1 - x0) * scale.x), px((y1 - y0) * scale.y)};
  };
  GuiPaintArea area;
  area.viewport = to_gl(cb->rect[0], cb->rect[1], cb->rect[2], cb->rect[3]);
  area.scissor = to_gl(cmd->ClipRect.x, cmd->ClipRect.y, cmd->ClipRect.z, cmd->ClipRect.w);
  paint(*cb->payload, *g_host->device, *g_host->resources, area);
}

// The canvas view of one frame: the payload, the callback, and ImGui's state reset after it.
void canvas_ui(PaintHost& host, const SharedRenderScene& scene) {
  ImGui::SetNextWindowPos({0, 0});
  ImGui::SetNextWindowSize({static_cast<float>(kWidth), static_cast<float>(kHeight)});
  ImGui::Begin("kv_canvas_host", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
  ViewportCallback p;
  const float w = kX1 - kX0, h = kY1 - kY0, mm_per_px = 0.02f;
  p.view_proj = {
      2 / (w * mm_per_px), 0, 0, 0, 0, 2 / (h * mm_per_px), 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  p.clear_color = {0.068, 0.072, 0.082, 1.0};
  p.visible_rect = {-w * mm_per_px / 2, -h * mm_per_px / 2, w * mm_per_px / 2, h * mm_per_px / 2};
  p.scene_generation = 41;
  p.width_px = static_cast<std::uint32_t>(w);
  p.height_px = static_cast<std::uint32_t>(h);
  p.scene = scene;
  p.camera_pos = {0, 0, 5};
  host.callbacks.push_back(new_viewport_callback({kX0, kY0, kX1, kY1}, std::move(p)));
  ImDrawList* list = ImGui::GetWindowDrawList();
  list->PushClipRect({kX0, kY0}, {kX1, kY1});
  list->AddCallback(&paint_trampoline, &host.callbacks.back());
  list->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
  list->PopClipRect();
  ImGui::End();
}

TEST(CanvasWindow, EmptyUntilReadyThenDarkCanvas) {
  test::GlWindow window(kWidth, kHeight, "canvas renderer");
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display";
  ASSERT_TRUE(window.ok()) << window.error();
  // The worker's context: a hidden window sharing objects with the GUI's.
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  GLFWwindow* hidden = glfwCreateWindow(16, 16, "renderer worker", nullptr, window.handle());
  glfwWindowHint(GLFW_VISIBLE, GLFW_TRUE);
  ASSERT_NE(hidden, nullptr);

  GpuDevice device;
  auto resources = std::make_unique<PaintResources>();
  PaintHost host;
  host.device = &device;
  host.resources = resources.get();
  g_host = &host;
  int repaints = 0;
  const auto ctx = std::make_shared<GuiContext>(GuiContext{[&] { ++repaints; }});
  std::latch go(1);
  std::thread worker(renderer_init_worker, begin_renderer_handoff(*resources),
                     WorkerContext{[&] {
                                     go.wait();
                                     glfwMakeContextCurrent(hidden);
                                     return true;
                                   },
                                   [] { glfwMakeContextCurrent(nullptr); }},
                     TextureFormat::Rgba8Unorm, ctx);

  auto scene = std::make_shared<RenderScene>();
  scene->sdf_instances.push_back(
      {{1.0f, 0.5f}, {0.5f, 0.3f}, {0.1f, 0}, {0.38f, 0.72f, 1.0f, 0.94f}});
  const auto run_frame = [&] {
    host.callbacks.clear();
    host.callbacks.reserve(4);
    window.frame([&] { canvas_ui(host, scene); }, {0, 0, 0, 1}, {-FLT_MAX, -FLT_MAX},
                 [&] {
                   int fw = 0;
                   glfwGetFramebufferSize(window.handle(), &fw, &host.framebuffer_height);
                   for (const PaintCallback& cb : host.callbacks)
                     prepare(*cb.payload, device, *resources);
                 });
  };

  run_frame();
  const test::Screenshot before = window.read_pixels();
  test::write_png(test::screenshot_dir() / "canvas_before_ready.png", before);
  go.count_down();
  worker.join();
  EXPECT_EQ(repaints, 1);
  run_frame();
  const test::Screenshot ready = window.read_pixels();
  test::write_png(test::screenshot_dir() / "canvas_ready.png", ready);

  const auto rgb = [](const test::Screenshot& s, int x, int y) {
    const std::uint8_t* p = s.pixel(x, y);
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  const auto near = [](std::array<int, 3> a, std::array<int, 3> b, int tol) {
    for (int i = 0; i < 3; ++i) {
      if (std::abs(a[i] - b[i]) > tol) return false;
    }
    return true;
  };
  // Before: the canvas area is the host window's own background, like the rest of it.
  const std::array<int, 3> host_bg = rgb(before, 20, 20);
  EXPECT_EQ(rgb(before, 150, 100), host_bg);
  EXPECT_EQ(rgb(before, 300 + 50, 210 - 25), host_bg);  // where the aperture will be
  EXPECT_FALSE(near(host_bg, {17, 18, 21}, 2));
  // Ready: dark canvas, the aperture 1 mm right and 0.5 mm up of the centre, the host around.
  EXPECT_TRUE(near(rgb(ready, 150, 100), {17, 18, 21}, 2));
  EXPECT_TRUE(near(rgb(ready, kX1 - 2, kY1 - 2), {17, 18, 21}, 2));
  EXPECT_TRUE(near(rgb(ready, 300 + 50, 210 - 25), {92, 174, 240}, 2));
  EXPECT_EQ(rgb(ready, 20, 20), host_bg);
  EXPECT_EQ(rgb(ready, kX1 + 3, kY1 + 3), host_bg);

  g_host = nullptr;
  resources.reset();  // with the GUI's context current
  glfwDestroyWindow(hidden);
}

}  // namespace
}  // namespace kv::ui
