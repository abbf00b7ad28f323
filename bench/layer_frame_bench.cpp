// Pan frames of the 2-D view over a real board with every Gerber layer shown: the largest
// board of the corpus (the LimeSDR mini panel, 19 Gerber layers), meshed as the application
// meshes it, the whole panel in a 1440 x 900 view on a headless OpenGL context (Mesa's
// llvmpipe). Each frame moves the camera while the user navigates; the time includes the
// GPU work (glFinish). "Cached" first lets idle frames build the coverage rasters of the
// heavy layers, which the pan frames then draw as one textured quad each; "Meshes" never
// idles, so every layer is drawn from its meshes. Set LP_NUM_THREADS to choose llvmpipe's
// threads.
#include <benchmark/benchmark.h>
#include <tbb/parallel_for.h>

#include <sys/resource.h>

#include <filesystem>
#include <memory>

#include "bench_view.h"
#include "core/board/loader.h"
#include "render/gl/frame_prepare.h"
#include "render/gl/gl_api.h"
#include "render/gl/gpu_device.h"
#include "render/gl/headless_context.h"
#include "render/gl/paint_callback.h"
#include "render/scene/layer_mesh.h"
#include "render/scene/scene_colours.h"
#include "render/scene/stencil_scene.h"

namespace kv {
namespace {

struct Rig {
  std::unique_ptr<HeadlessContext> context;
  std::unique_ptr<GpuDevice> device;
  SharedRenderScene scene;
  SceneStats stats;
  std::size_t layers = 0;
  std::string error;
};

Rig& rig() {
  static Rig r = [] {
    Rig out;
    out.context = HeadlessContext::create();
    if (!out.context || !out.context->make_current()) {
      out.error = "no headless OpenGL 4.5";
      return out;
    }
    out.device = std::make_unique<GpuDevice>();
    const auto zip = std::filesystem::path(KV_DEFAULT_CORPUS_DIR) /
                     "limesdr-mini-altium-zip/LimeSDR_Mini_1v3_DB_DFMr0.zip";
    auto board = load_board(zip, nullptr, false);
    if (!board) {
      out.error = "corpus missing or unreadable";
      return out;
    }
    std::vector<std::size_t> shown;
    for (std::size_t i = 0; i < board->layers.size(); ++i)
      if (board->layers[i].gerber_layer) shown.push_back(i);
    std::vector<SharedLayerMesh> meshes(shown.size());
    tbb::parallel_for(std::size_t{0}, shown.size(), [&](std::size_t k) {
      const LayerRecord& rec = board->layers[shown[k]];
      meshes[k] = std::make_shared<const LayerMesh>(mesh_layer_primitives_tiled(
          *rec.gerber_layer,
          layer_colour({}, rec.layer_class.kind, rec.layer_class.side, rec.path)));
    });
    LayerMeshCache cache;
    for (std::size_t k = 0; k < shown.size(); ++k) cache[shown[k]] = meshes[k];
    StencilSceneInputs in;
    in.board = &*board;
    in.shown_layers = shown;
    in.mesh_cache = &cache;
    in.side = 0;
    auto built = build_stencil_scene(in);
    out.scene = std::make_shared<const RenderScene>(std::move(built.first));
    out.stats = built.second;
    out.layers = shown.size();
    return out;
  }();
  return r;
}

// The whole panel in view, moved `pan_mm` to the right.
ViewportCallback payload(const Rig& r, float pan_mm, bool navigating) {
  return bench::whole_scene_view(r.scene, r.stats.bounds, pan_mm, 91, navigating);
}

// CPU seconds of the whole process (every llvmpipe thread included): on a shared machine a
// steadier measure of the work of a frame than the wall time.
double process_cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  const auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
  return s(u.ru_utime) + s(u.ru_stime);
}

// Layers of the view that have a coverage raster.
std::size_t rastered_layers(const PaintResources& res) {
  std::size_t n = 0;
  for (const auto& [key, entry] : res.renderer->view_2d.layer_cache) n += entry.raster ? 1 : 0;
  return n;
}

void pan_frames(benchmark::State& state, bool cached) {
  Rig& r = rig();
  if (!r.error.empty()) {
    state.SkipWithError(r.error.c_str());
    return;
  }
  PaintResources res;
  res.renderer = create_scene_renderer(*r.device, TextureFormat::Rgba8Unorm);
  prepare(payload(r, 0, !cached), *r.device, res);  // uploads the layers
  for (int i = 0; cached && i < 200 && raster_cache_busy(); ++i)
    prepare(payload(r, 0, false), *r.device, res);  // idle frames build the rasters
  glFinish();
  const std::uint64_t passes = r.device->counters.passes;
  const std::uint64_t draws = r.device->counters.draws;
  const double cpu = process_cpu_seconds();
  float pan = 0;
  for (auto _ : state) {
    pan += 0.01f;
    prepare(payload(r, pan, true), *r.device, res);
    glFinish();
  }
  state.counters["passes"] = benchmark::Counter(
      static_cast<double>(r.device->counters.passes - passes), benchmark::Counter::kAvgIterations);
  state.counters["draws"] = benchmark::Counter(
      static_cast<double>(r.device->counters.draws - draws), benchmark::Counter::kAvgIterations);
  state.counters["cpu_ms"] =
      benchmark::Counter((process_cpu_seconds() - cpu) * 1e3, benchmark::Counter::kAvgIterations);
  state.counters["layers"] = static_cast<double>(r.layers);
  state.counters["rastered"] = static_cast<double>(rastered_layers(res));
  set_raster_cache_busy(false);
}

void BM_PanFrameAllLayersCached(benchmark::State& state) { pan_frames(state, true); }
BENCHMARK(BM_PanFrameAllLayersCached)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PanFrameAllLayersMeshes(benchmark::State& state) { pan_frames(state, false); }
BENCHMARK(BM_PanFrameAllLayersMeshes)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kv
