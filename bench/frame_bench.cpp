// One frame of the main window's update (app_update: the steps before drawing, the panels
// and the prompt) with nothing changing, on an App holding a loaded board of 5,000 openings
// per side, in an ImGui context without a window. Target: well under 1 ms of CPU.
#include <benchmark/benchmark.h>

#include <imgui.h>

#include "bench_app.h"
#include "ui/chrome/main_window_panels.h"
#include "ui/frame/app_update.h"
#include "ui/theme/fonts.h"
#include "ui/theme/install_fonts.h"

namespace kv {
namespace {

class NullRunner final : public WindowRunner {
 public:
  void hide() override {}
  void close() override {}
  void cancel_close() override {}
  void minimise() override {}
  void maximise(bool) override {}
  void begin_move() override {}
  void begin_resize(ResizeDirection) override {}
  void set_cursor(CursorShape) override {}
  void set_title(std::string_view) override {}
};

std::unique_ptr<App> loaded_app() {
  Board board = bench::synthetic_board(5000);
  for (int i = 0; i < 12; ++i) {
    LayerRecord layer;
    layer.name = "Gerber_Layer_" + std::to_string(i) + ".GTL";
    board.layers.push_back(layer);
  }
  return bench::app_with_board(std::move(board));
}

void BM_UnchangedFrame(benchmark::State& state) {
  static ImFontAtlas atlas;
  static const ui::FontSet fonts = [] {
    ui::FontSet f = ui::add_program_fonts(atlas, ui::system_cjk_font());
    ui::build_font_atlas(atlas);
    return f;
  }();
  ImGuiContext* ctx = ImGui::CreateContext(&atlas);
  ImGui::SetCurrentContext(ctx);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DisplaySize = {1440.0f, 900.0f};
  io.DeltaTime = 1.0f / 60.0f;
  io.MousePos = {700.0f, 450.0f};
  ui::install_theme(ctx, fonts);
  auto app = loaded_app();
  if (state.range(0) == 1) {
    // Everything the top bar and the panes can show: the split view, the frame-rate read-out
    // and the document label with its unsaved-changes star.
    app->view_mode = 2;
    app->show_fps = true;
    app->dirty = true;
  }
  NullRunner runner;
  const FrameHooks hooks = available_frame_hooks();
  const ui::FramePanels panels = ui::main_window_panels();  // the program window's chrome
  auto frame = [&] {
    ImGui::NewFrame();
    ui::FrameHost host;
    host.runner = &runner;
    host.hooks = &hooks;
    host.panels = &panels;
    host.facts.maximised = false;
    ui::app_update(*app, host);
    ImGui::Render();
  };
  for (int i = 0; i < 10; ++i) frame();
  for (auto _ : state) frame();
  state.counters["openings_per_side"] = static_cast<double>(app->top_apertures.size());
  ImGui::DestroyContext(ctx);
}
// 0: the 2-D view; 1: split view, frame-rate read-out, unsaved changes.
BENCHMARK(BM_UnchangedFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kv
