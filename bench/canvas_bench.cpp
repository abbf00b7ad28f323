// The 2-D canvas's share of a frame on a side of 20,000 openings: an idle canvas frame (no
// input, nothing moving), a click selection under the pointer and a box selection of every
// opening (both with the scene rebuild the selection change takes), the screen mapping of
// 100,000 points, and the fill of a 512-point halo ring.
#include <benchmark/benchmark.h>

#include <imgui.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "app/app.h"
#include "app/app_new.h"
#include "synthetic_board.h"
#include "ui/canvas/canvas_selection.h"
#include "ui/canvas/draw_helpers.h"
#include "ui/canvas/viewport_ui.h"

namespace kv {
namespace {

std::unique_ptr<App> board_app() {
  static const std::filesystem::path home = [] {
    char tmpl[] = "/tmp/kv_canvas_bench_XXXXXX";
    const char* dir = ::mkdtemp(tmpl);
    return std::filesystem::path(dir != nullptr ? dir : "/tmp");
  }();
  ::setenv("KELVORA_HOME", home.c_str(), 1);
  auto app = app_new(AppContext{}, std::nullopt, true);
  app->board = std::make_shared<Board>();
  for (PadRecord& p : bench::synthetic_side(20000)) {
    StencilAperture a;
    a.pad = std::move(p);
    a.outline = {a.pad.outline};
    app->top_apertures.push_back(std::move(a));
  }
  return app;
}

// An ImGui context without a window: the default font, a fixed display.
struct Gui {
  Gui() {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = {1440, 900};
    io.DeltaTime = 1.0f / 60.0f;
    io.IniFilename = nullptr;
    unsigned char* px = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
  }
  ~Gui() { ImGui::DestroyContext(); }
  template <class F>
  void frame(F&& body) {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({1440, 900});
    ImGui::Begin("kv_bench_canvas", nullptr, ImGuiWindowFlags_NoDecoration);
    body();
    ImGui::End();
    ImGui::Render();
  }
};

void BM_IdleCanvasFrame(benchmark::State& state) {
  auto app = board_app();
  Gui gui;
  FrameHooks hooks;
  for (auto _ : state) {
    gui.frame([&] { ui::viewport_ui(*app, {0, 0}, {1440, 900}, hooks, nullptr); });
  }
}
BENCHMARK(BM_IdleCanvasFrame)->Unit(benchmark::kMicrosecond);

void BM_ClickSelect(benchmark::State& state) {
  auto app = board_app();
  const Point c = app->top_apertures[app->top_apertures.size() / 2].pad.center;
  for (auto _ : state) {
    ui::click_select(*app, {static_cast<float>(c.x), static_cast<float>(c.y)}, {});
  }
}
BENCHMARK(BM_ClickSelect)->Unit(benchmark::kMillisecond);

void BM_BoxSelectAll(benchmark::State& state) {
  auto app = board_app();
  for (auto _ : state) ui::box_select(*app, {-1000, -1000}, {1000, 1000}, {});
  state.counters["selected"] = static_cast<double>(app->selection.size());
}
BENCHMARK(BM_BoxSelectAll)->Unit(benchmark::kMillisecond);

void BM_PointsToScreen(benchmark::State& state) {
  Ring ring;
  for (int i = 0; i < 100000; ++i)
    ring.push_back({std::cos(i * 0.001) * 50, std::sin(i * 0.001) * 50});
  const ui::ViewTransform view{{0, 0, 1440, 900}, 1, true, {3, 4}, 12.0f};
  for (auto _ : state) benchmark::DoNotOptimize(ui::points_to_screen(ring, view));
}
BENCHMARK(BM_PointsToScreen)->Unit(benchmark::kMicrosecond);

void BM_FillHaloRing(benchmark::State& state) {
  Gui gui;
  Ring ring;
  for (int i = 0; i < 512; ++i) {
    const double a = 2 * M_PI * i / 512;
    ring.push_back(
        {std::cos(a) * (2 + 0.3 * std::sin(7 * a)), std::sin(a) * (2 + 0.3 * std::sin(7 * a))});
  }
  const ui::ViewTransform view{{0, 0, 1440, 900}, 0, false, {0, 0}, 100.0f};
  for (auto _ : state) {
    gui.frame([&] {
      ui::fill_ring_on_screen(ImGui::GetWindowDrawList(), ring, view, {200, 120, 20, 120},
                              {1.5f, {255, 160, 40, 255}});
    });
  }
}
BENCHMARK(BM_FillHaloRing)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kv
