// The chrome's floating elements per frame: four toasts, the jobs pill and the file-drop
// card drawn in a headless ImGui frame, and the canvas menu's input on a side of 20,000
// openings whose selected opening is in a size group of all of them.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include <imgui.h>

#include "app/app_new.h"
#include "app/canvas_menu.h"
#include "app/status.h"
#include "synthetic_board.h"
#include "ui/chrome/chrome_overlays.h"
#include "ui/chrome/context_menu_view.h"
#include "ui/theme/install_fonts.h"

namespace kv {
namespace {

std::unique_ptr<App> bench_app() {
  static const std::filesystem::path home = [] {
    char tmpl[] = "/tmp/kv_chrome_bench_XXXXXX";
    const char* dir = ::mkdtemp(tmpl);
    return std::filesystem::path(dir != nullptr ? dir : "/tmp");
  }();
  ::setenv("KELVORA_HOME", home.c_str(), 1);
  return app_new(AppContext{}, std::nullopt, true);
}

void BM_ChromeOverlayFrame(benchmark::State& state) {
  ImGuiContext* ctx = ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;
  ui::install_fonts(ctx);
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = {1440, 900};
  io.DeltaTime = 1.0f / 60.0f;
  auto app = bench_app();
  for (const char* text : {"已保存工程：demo.ovproj", "无法写入文件：磁盘已满", "导出完成",
                           "已提取 12 个 Gerber 图元为钢网开孔 (Ctrl+Z 可撤销)"}) {
    set_status(*app, ToastKind::Info, text);
  }
  app->drag_items = {"/tmp/board.zip"};
  app->drag_items_over = true;
  for (auto _ : state) {
    ImGui::NewFrame();
    ui::draw_chrome_overlays(*app, FrameInput{});
    ui::draw_chrome_toasts(*app);
    ImGui::Render();
    benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
    for (Toast& t : app->toasts.toasts) t.remaining = toast_lifetime(t.kind);  // keep all four
  }
  ImGui::DestroyContext(ctx);
}
BENCHMARK(BM_ChromeOverlayFrame)->Unit(benchmark::kMicrosecond);

void BM_CanvasMenuInput(benchmark::State& state) {
  auto app = bench_app();
  auto board = std::make_shared<Board>();
  PadSizeGroup group;
  for (PadRecord& p : bench::synthetic_side(20000)) {
    group.pad_ids.push_back(p.id);
    StencilAperture a;
    a.pad = std::move(p);
    app->top_apertures.push_back(std::move(a));
  }
  app->board = board;
  app->selection = {group.pad_ids.back()};
  app->top_size_groups = {group};
  for (auto _ : state) {
    const CanvasMenuInput in = canvas_menu_input(*app);
    benchmark::DoNotOptimize(canvas_menu_body(in).rows.size());
  }
}
BENCHMARK(BM_CanvasMenuInput)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kv
