// The renderer on a headless OpenGL context (Mesa's llvmpipe): frame preparation of an
// unchanged 2-D scene of a dense board (the frame-skip path, CPU only), and full 2-D frames
// of that scene at 1440 x 900 (the camera moves every frame; the time includes the GPU work,
// waited for with glFinish). Set LP_NUM_THREADS to choose llvmpipe's threads.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench_view.h"
#include "render/gl/gl_api.h"
#include "render/gl/gpu_device.h"
#include "render/gl/headless_context.h"
#include "render/gl/paint_callback.h"
#include "render/scene/scene_colours.h"
#include "render/scene/stencil_scene.h"
#include "rules/rule_pass.h"
#include "synthetic_board.h"

namespace kv {
namespace {

struct Rig {
  std::unique_ptr<HeadlessContext> context;
  std::unique_ptr<GpuDevice> device;
  std::unique_ptr<PaintResources> resources;
  SharedRenderScene scene;
  SceneStats stats;
};

// The 2-D scene of 20,000 apertures per side, both sides shown, check highlight off.
Rig& rig() {
  static Rig r = [] {
    Rig out;
    out.context = HeadlessContext::create();
    if (!out.context || !out.context->make_current()) return out;
    out.device = std::make_unique<GpuDevice>();
    out.resources = std::make_unique<PaintResources>();
    out.resources->renderer = create_scene_renderer(*out.device, TextureFormat::Rgba8Unorm);
    std::vector<StencilAperture> top = apply_rules_to_side({}, bench::synthetic_side(20000), {});
    top.resize(std::min<std::size_t>(top.size(), 20000));
    std::vector<StencilAperture> bottom = top;
    Board board;
    for (const StencilAperture& a : top) bbox_add(board.bbox, ring_bbox(a.pad.outline));
    StencilSceneInputs in;
    in.board = &board;
    in.top_apertures = top;
    in.bottom_apertures = bottom;
    in.side = 2;
    in.top_color = {0.38f, 0.72f, 1.00f, 0.94f};
    in.bottom_color = {0.28f, 0.88f, 0.68f, 0.88f};
    auto built = build_stencil_scene(in);
    out.scene = std::make_shared<const RenderScene>(std::move(built.first));
    out.stats = built.second;
    return out;
  }();
  return r;
}

// The whole panel in view, 1440 x 900 pixels.
ViewportCallback payload(const Rig& r, float pan_mm) {
  return bench::whole_scene_view(r.scene, r.stats.bounds, pan_mm, 77);
}

void BM_PrepareUnchanged2d(benchmark::State& state) {
  Rig& r = rig();
  if (!r.device) {
    state.SkipWithError("no headless OpenGL 4.5");
    return;
  }
  const ViewportCallback p = payload(r, 0);
  prepare(p, *r.device, *r.resources);  // uploads and draws once
  glFinish();
  const std::uint64_t draws = r.device->counters.draws;
  for (auto _ : state) prepare(p, *r.device, *r.resources);
  state.counters["draws"] = static_cast<double>(r.device->counters.draws - draws);
  state.counters["sdf_instances"] = static_cast<double>(r.scene->sdf_instances.size());
  state.counters["triangles"] = static_cast<double>(r.scene->opaque.indices.size() / 3);
}
BENCHMARK(BM_PrepareUnchanged2d)->Unit(benchmark::kMicrosecond);

void BM_Full2dFrame1440x900(benchmark::State& state) {
  Rig& r = rig();
  if (!r.device) {
    state.SkipWithError("no headless OpenGL 4.5");
    return;
  }
  prepare(payload(r, 0), *r.device, *r.resources);
  glFinish();
  float pan = 0;
  for (auto _ : state) {
    pan += 0.01f;
    prepare(payload(r, pan), *r.device, *r.resources);
    glFinish();
  }
}
BENCHMARK(BM_Full2dFrame1440x900)->Unit(benchmark::kMillisecond)->UseRealTime();

// A new scene generation: the upload of the scene's buffers and the frame.
void BM_Upload2dScene(benchmark::State& state) {
  Rig& r = rig();
  if (!r.device) {
    state.SkipWithError("no headless OpenGL 4.5");
    return;
  }
  ViewportCallback p = payload(r, 0);
  for (auto _ : state) {
    ++p.scene_generation;
    prepare(p, *r.device, *r.resources);
    glFinish();
  }
}
BENCHMARK(BM_Upload2dScene)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kv
