// The frame's share of the panel requests, overlays and in-app windows on a loaded board
// with 20,000 openings on the top side: an idle frame (empty requests, overlay contents, no
// window open), locating an opening by pad id, and the colour picker's start colour.
#include <benchmark/benchmark.h>

#include "app/dialog_hosting.h"
#include "app/overlay_content.h"
#include "app/panel_requests.h"
#include "bench_app.h"

namespace kv {
namespace {

std::unique_ptr<App> board_app() {
  auto app = bench::new_app();
  auto board = std::make_shared<Board>();
  for (int i = 0; i < 30; ++i) {
    LayerRecord r;
    r.path = "layer" + std::to_string(i) + ".gbr";
    r.name = r.path.string();
    r.layer_class.kind = i == 29 ? LayerKind::Paste : LayerKind::Copper;
    r.layer_class.side = LayerSide::Top;
    r.gerber_layer = std::make_shared<GerberLayer>();
    board->layers.push_back(std::move(r));
  }
  app->board = board;
  for (PadRecord& p : bench::synthetic_side(20000)) {
    StencilAperture a;
    a.pad = std::move(p);
    app->top_apertures.push_back(std::move(a));
  }
  return app;
}

void BM_IdlePanelFrame(benchmark::State& state) {
  auto app = board_app();
  for (auto _ : state) {
    handle_outliner_requests(*app, OutlinerRequests{});
    handle_inspector_requests(*app, InspectorRequests{});
    benchmark::DoNotOptimize(loading_overlay_content(*app));
    benchmark::DoNotOptimize(background_job_lines(*app));
    benchmark::DoNotOptimize(closed_window_drag_ids(*app));
    host_colour_picker(*app, false, {1440, 900}, {}, nullptr);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_IdlePanelFrame)->Unit(benchmark::kMicrosecond);

void BM_LocateAperture(benchmark::State& state) {
  auto app = board_app();
  const std::uint32_t last = app->top_apertures.back().pad.id;
  for (auto _ : state) {
    locate_aperture(*app, last);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_LocateAperture)->Unit(benchmark::kMicrosecond);

void BM_PickerStartColour(benchmark::State& state) {
  auto app = board_app();
  for (auto _ : state) benchmark::DoNotOptimize(picker_current_colour(*app, "Paste:Top"));
}
BENCHMARK(BM_PickerStartColour)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kv
