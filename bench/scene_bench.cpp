// Scene building: the 2-D scene of a dense board, its growth with the aperture count, the
// layer meshes of every layer of the largest real board, and that board's 3-D scene.
#include <benchmark/benchmark.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>

#include <filesystem>
#include <memory>

#include "core/board/loader.h"
#include "dfm/dfm.h"
#include "pipeline/recompute.h"
#include "render/scene/depth_view.h"
#include "render/scene/layer_mesh.h"
#include "render/scene/outline_mesh.h"
#include "render/scene/scene_colours.h"
#include "render/scene/stencil_scene.h"
#include "rules/rule_pass.h"
#include "rules/stencil.h"
#include "synthetic_board.h"

namespace kv {
namespace {

// The limit applies to every parallel loop of the process while this object lives, including the
// one in mesh_every_layer.
tbb::global_control eight_cores(tbb::global_control::max_allowed_parallelism, 8);

std::filesystem::path limesdr_zip() {
  return std::filesystem::path(KV_DEFAULT_CORPUS_DIR) /
         "limesdr-mini-altium-zip/LimeSDR_Mini_1v3_DB_DFMr0.zip";
}

// One side's input: the openings and the issues that point at them by pad id, not by index.
struct DenseSide {
  std::vector<StencilAperture> apertures;
  std::vector<DfmIssue> issues;
};

DenseSide dense_side(std::size_t pads) {
  DenseSide s;
  s.apertures = apply_rules_to_side({}, bench::synthetic_side(pads), {});
  // Cuts the list to the requested count if the rule pass returned more openings than pads. The
  // min matters because a plain resize would fill a shorter list with default-made openings.
  s.apertures.resize(std::min(s.apertures.size(), pads));
  // Every seventh opening gets an issue. As 7 is odd, the index alternates between even and odd: 0
  // is an Error, 7 a Warning, 14 an Error. A side of 20,000 openings gets 2,858 issues.
  for (std::size_t i = 0; i < s.apertures.size(); i += 7) {
    DfmIssue d;
    d.pad_id = static_cast<std::int32_t>(s.apertures[i].pad.id);
    d.severity = i % 2 ? DfmSeverity::Warning : DfmSeverity::Error;
    s.issues.push_back(d);
  }
  return s;
}

// Both sides of `pads` apertures each, with the check highlight on.
void run_stencil_scene(benchmark::State& state, std::size_t pads) {
  const DenseSide top = dense_side(pads), bottom = dense_side(pads);
  Board board;
  // The board box is built from the top openings alone; the bottom side comes from the same call
  // with the same count.
  for (const StencilAperture& a : top.apertures) bbox_add(board.bbox, ring_bbox(a.pad.outline));
  ReviewHighlightState review;
  review.check_highlight = true;
  const CheckHighlight highlight =
      issue_highlight_input(review, top.issues, bottom.issues, {{255, 122, 12}, {173, 187, 255}});
  // The inputs hold pointers to board and highlight, so both must outlive the loop that reads
  // them.
  StencilSceneInputs in;
  in.board = &board;
  in.top_apertures = top.apertures;
  in.bottom_apertures = bottom.apertures;
  in.side = 2;
  in.highlight = &highlight;
  in.top_color = {0.38f, 0.72f, 1.00f, 0.94f};
  in.bottom_color = {0.28f, 0.88f, 0.68f, 0.88f};
  SceneStats stats;
  // Only the scene build and the release of its result are timed. The statistics are copied out
  // because built ends with each iteration.
  for (auto _ : state) {
    auto built = build_stencil_scene(in);
    stats = built.second;
    benchmark::DoNotOptimize(built.first.sdf_instances.data());
  }
  state.counters["apertures_per_side"] = static_cast<double>(top.apertures.size());
  state.counters["instances"] = static_cast<double>(stats.instances);
  state.counters["triangles"] = static_cast<double>(stats.triangles);
  // Registers the requested pad count as N. This matters to the growth benchmark, which asks for a
  // complexity fit; the 20k benchmark has none.
  state.SetComplexityN(static_cast<benchmark::IterationCount>(pads));
}

void BM_StencilScene20k(benchmark::State& state) { run_stencil_scene(state, 20000); }
BENCHMARK(BM_StencilScene20k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StencilSceneGrowth(benchmark::State& state) {
  run_stencil_scene(state, static_cast<std::size_t>(state.range(0)));
}
// The largest argument is ten times the smallest, so linear growth would show as a tenfold time
// between 5,000 and 50,000 openings.
BENCHMARK(BM_StencilSceneGrowth)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Complexity(benchmark::oN);

// The flag is handed to the loader: the mesh benchmarks pass false, and the 3-D benchmark, which
// recomputes the apertures, passes true. A failed load gives null, which callers must check before
// use.
std::shared_ptr<const Board> load_limesdr(bool pads) {
  auto board = load_board(limesdr_zip(), nullptr, pads);
  if (!board) return nullptr;
  return std::make_shared<const Board>(std::move(*board));
}

// Every Gerber layer meshed at once, as the per-layer jobs do after a load.
std::size_t mesh_every_layer(const Board& board, bool outlines) {
  // The vector has its full size before the parallel loop, and each task writes only its own slot,
  // so no lock is needed. Layers without Gerber data keep an empty mesh and add no tiles.
  std::vector<LayerMesh> meshes(board.layers.size());
  tbb::parallel_for(std::size_t{0}, board.layers.size(), [&](std::size_t i) {
    const LayerRecord& rec = board.layers[i];
    if (!rec.gerber_layer) return;
    const Rgba c = layer_kind_colour(rec.layer_class.kind, rec.layer_class.side, rec.path);
    meshes[i] = outlines ? stroke_outlines(*rec.gerber_layer, c, 0.012f)
                         : mesh_layer_primitives_tiled(*rec.gerber_layer, c);
  });
  // The tiles are summed after parallel_for has returned, when all meshes are complete.
  std::size_t tiles = 0;
  for (const LayerMesh& m : meshes)
    for (const MeshGroup& g : m.groups) tiles += g.tiles.size();
  return tiles;
}

// Fresh boards: the objects' polygons are computed inside the timing, as after a load.
void BM_LayerMeshesLimeSdrCold(benchmark::State& state) {
  std::size_t tiles = 0, layers = 0;
  for (auto _ : state) {
    // The clock stops while a new board is loaded. Reusing the board would find the polygons of
    // the previous iteration already computed and turn this into the warm case.
    state.PauseTiming();
    const auto board = load_limesdr(false);
    if (!board) {
      state.SkipWithError("corpus missing");
      return;
    }
    layers = board->layers.size();
    state.ResumeTiming();
    tiles = mesh_every_layer(*board, state.range(0) != 0);
  }
  state.counters["layers"] = static_cast<double>(layers);
  state.counters["tiles"] = static_cast<double>(tiles);
}
// Argument 0 meshes the fills and 1 strokes the outlines. The iteration count is fixed because the
// library would otherwise choose it from the timed part alone, and each iteration also costs an
// untimed board load.
BENCHMARK(BM_LayerMeshesLimeSdrCold)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same board again: polygons already cached (a colour change re-meshes like this).
void BM_LayerMeshesLimeSdrWarm(benchmark::State& state) {
  const auto board = load_limesdr(false);
  if (!board) {
    state.SkipWithError("corpus missing");
    return;
  }
  // This untimed pass fills the polygon cache before the first measured iteration. It meshes fills
  // for both arguments, so the outline case starts from the same state.
  mesh_every_layer(*board, false);
  for (auto _ : state) benchmark::DoNotOptimize(mesh_every_layer(*board, state.range(0) != 0));
}
BENCHMARK(BM_LayerMeshesLimeSdrWarm)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Both variants of the 3-D scene, as one 3-D build job makes them.
void BM_DepthViewLimeSdr(benchmark::State& state) {
  const auto board = load_limesdr(true);
  if (!board) {
    state.SkipWithError("corpus missing");
    return;
  }
  // The recompute runs once before the loop; its apertures and DFM issues feed both variants.
  const RecomputeResult r =
      recompute_apertures(1, board, default_rules(), {}, {}, false, {}, {}, {}, {});
  ReviewHighlightState review;
  review.check_highlight = true;
  const CheckHighlight highlight = issue_highlight_input(
      review, r.top_dfm.issues, r.bottom_dfm.issues, {{255, 122, 12}, {173, 187, 255}});
  DepthViewInputs in;
  in.board_box = board->bbox;
  in.top_apertures = r.top_apertures;
  in.bottom_apertures = r.bottom_apertures;
  in.side = 2;
  in.highlight = &highlight;
  std::uint64_t triangles = 0;
  // One iteration builds variant 0 and then variant 1 from the same inputs, so the reported time
  // is for the pair. The triangle counter describes variant 0 only.
  for (auto _ : state) {
    in.variant = 0;
    auto full = build_depth_view(in);
    in.variant = 1;
    auto light = build_depth_view(in);
    triangles = full.second.triangles;
    benchmark::DoNotOptimize(light.first.opaque.vertices.data());
  }
  state.counters["apertures"] =
      static_cast<double>(r.top_apertures.size() + r.bottom_apertures.size());
  state.counters["triangles"] = static_cast<double>(triangles);
}
BENCHMARK(BM_DepthViewLimeSdr)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kv
