// The coverage-raster cache of heavy layers: image sizes, which layer is cached next, two
// tiles per idle frame and none while navigating, the switch between the raster and the
// meshes with the zoom, and a cached layer that looks like its meshes.
#include <cmath>

#include "gl_test_support.h"
#include "layer_fixtures.h"
#include "render/gl/frame_prepare.h"
#include "render/gl/layer_batches.h"
#include "render/gl/paint_callback.h"
#include "render/gl/raster_cache.h"

namespace kv::test {
namespace {

TEST(RasterPlan, SizesTilesAndResolution) {
  struct Case {
    const char* what;
    Box4f bounds;
    std::uint64_t weight;
    std::uint32_t device_max;
    std::uint32_t width, height, tiles_per_side, mips;
  };
  const Case cases[] = {
      {"100 x 1 mm: margin 1.5 mm", {0, 0, 100, 1}, 30'000, 8192, 4096, 192, 2, 13},
      {"1 x 100 mm", {0, 0, 1, 100}, 30'000, 8192, 192, 4096, 2, 13},
      {"heavy: 8192, 4 x 4 tiles", {0, 0, 50, 40}, 2'000'000, 8192, 8192, 6656, 4, 14},
      {"heavy on a 4096 device", {0, 0, 50, 40}, 2'000'000, 4096, 4096, 3328, 2, 13},
      {"500,000: 4096", {0, 0, 50, 40}, 500'000, 8192, 4096, 3328, 2, 13},
      {"tiny: the 1 mm margin, a square", {5, 5, 5.02f, 5.02f}, 30'000, 8192, 4096, 4096, 2, 13},
      {"short side at least 128", {0, 0, 1000, 1}, 30'000, 8192, 4096, 128, 2, 13},
      {"small device", {-5, -4, 5, 4}, 30'000, 512, 512, 448, 2, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto plan = plan_layer_raster(c.bounds, c.weight, c.device_max);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->width, c.width);
    EXPECT_EQ(plan->height, c.height);
    EXPECT_EQ(plan->tiles_per_side, c.tiles_per_side);
    EXPECT_EQ(plan->mip_levels, c.mips);
    // Square pixels over a rectangle that holds the bounds with their margin.
    const Box4f& r = plan->world_rect;
    EXPECT_NEAR((r[2] - r[0]) * plan->px_per_mm, static_cast<float>(c.width), 0.01f * c.width);
    EXPECT_NEAR((r[3] - r[1]) * plan->px_per_mm, static_cast<float>(c.height), 0.01f * c.height);
    const float m =
        std::max(0.015f * std::max(c.bounds[2] - c.bounds[0], c.bounds[3] - c.bounds[1]), 1.0f);
    EXPECT_LE(r[0], c.bounds[0] - m + 1e-3f);
    EXPECT_GE(r[2], c.bounds[2] + m - 1e-3f);
    EXPECT_LE(r[1], c.bounds[1] - m + 1e-3f);
    EXPECT_GE(r[3], c.bounds[3] + m - 1e-3f);
  }
  EXPECT_NEAR(plan_layer_raster({0, 0, 100, 1}, 30'000, 8192)->px_per_mm, 4096.0f / 103.0f, 1e-3f);
  for (const Box4f& degenerate : {Box4f{0, 0, 0.005f, 10}, Box4f{0, 0, 10, 0.01f}, kEmptyBox4f,
                                  Box4f{0, 0, INFINITY, 1}, Box4f{NAN, 0, 1, 1}}) {
    EXPECT_FALSE(plan_layer_raster(degenerate, 30'000, 8192)) << degenerate[2];
  }
}

// The first own, filled layer of weight 30,000 or more without a raster; reference layers,
// outline meshes, lighter layers and layers with degenerate bounds never hold it back.
TEST(RasterCandidate, FirstHeavyOwnLayerInListOrder) {
  struct Layer {
    std::uint64_t weight;
    SceneLayerKind kind = SceneLayerKind::Own;
    bool outline = false;
    bool has_raster = false;
    Box4f bounds{0, 0, 10, 10};
  };
  struct Case {
    const char* what;
    std::vector<Layer> layers;
    std::optional<std::size_t> expected;
  };
  const Case cases[] = {
      {"29,999 is light", {{29'999}}, std::nullopt},
      {"30,000 is heavy", {{29'999}, {30'000}}, 1},
      {"list order", {{40'000}, {90'000}}, 0},
      {"a reference layer", {{90'000, SceneLayerKind::Reference}, {30'000}}, 1},
      {"a halo layer", {{90'000, SceneLayerKind::Halo}}, std::nullopt},
      {"an outline mesh", {{90'000, SceneLayerKind::Own, true}}, std::nullopt},
      {"already cached", {{90'000, SceneLayerKind::Own, false, true}, {50'000}}, 1},
      {"degenerate bounds do not block",
       {{90'000, SceneLayerKind::Own, false, false, {3, 0, 3.005f, 10}}, {30'000}},
       1},
      {"empty bounds", {{90'000, SceneLayerKind::Own, false, false, kEmptyBox4f}}, std::nullopt},
  };
  for (const Case& c : cases) {
    ViewTargets v;
    for (std::size_t i = 0; i < c.layers.size(); ++i) {
      const Layer& l = c.layers[i];
      LayerGpuEntry e;
      e.weight = l.weight;
      e.is_outline = l.outline;
      e.bounds = l.bounds;
      if (l.has_raster) e.raster.emplace();
      v.layer_cache.emplace(i + 1, std::move(e));
      v.frame_layers.push_back({i + 1, 100, 1.0f, 0, l.kind});
    }
    const auto got = raster_candidate(v);
    EXPECT_EQ(got, c.expected ? std::optional<std::uint64_t>(*c.expected + 1) : std::nullopt)
        << c.what;
  }
}

const Rgba kCopper{0.85f, 0.45f, 0.15f, 1};

// A layer of weight 30,000 and more: a few pads and a strip with a clear window cut into it
// and a dark dot in the window, and a field of 100 dots, each stacked 300 times.
SharedLayerMesh heavy_layer(Box4f where = {-5, -4, 5, 4}) {
  MeshGroup dark = rect_group(Polarity::Dark, {}, Shape::Instances);
  dark.tiles.emplace_back();
  dark.tiles.back().always_visible = true;
  TileBucket& t = dark.tiles.back();
  const float x0 = where[0], y0 = where[1], w = where[2] - where[0], h = where[3] - where[1];
  add_rect_instance(t, {x0, y0, x0 + 0.3f * w, y0 + 0.4f * h});
  add_rect_instance(t, {x0 + 0.5f * w, y0, where[2], y0 + 0.25f * h});
  add_rect_instance(t, {x0, y0 + 0.6f * h, where[2], where[3]});
  for (int copy = 0; copy < 300; ++copy) {
    for (int i = 0; i < 10; ++i) {
      for (int j = 0; j < 10; ++j) {
        const float x = x0 + 0.6f * w + w * 0.03f * static_cast<float>(i);
        const float y = y0 + 0.3f * h + h * 0.0375f * static_cast<float>(j);
        add_rect_instance(t, {x, y, x + w * 0.015f, y + h * 0.01875f});
      }
    }
  }
  const MeshGroup clear =
      rect_group(Polarity::Clear, {{x0 + 0.2f * w, y0 + 0.7f * h, x0 + 0.6f * w, y0 + 0.9f * h}});
  const MeshGroup dot = rect_group(
      Polarity::Dark, {{x0 + 0.35f * w, y0 + 0.75f * h, x0 + 0.45f * w, y0 + 0.85f * h}});
  return layer_of({dark, clear, dot}, kCopper);
}

class RasterCache : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    if (IsSkipped()) return;
    // Images of at most 512 px: tiles of 256 px, quick on the software rasteriser.
    device().limits.max_texture_dimension_2d = 512;
    res_.renderer = create_scene_renderer(device(), TextureFormat::Rgba8Unorm);
    ctx_ = std::make_shared<GuiContext>(GuiContext{[this] { ++repaints_; }});
  }
  void TearDown() override { set_raster_cache_busy(false); }
  ViewportCallback payload(SharedRenderScene scene, float cx, float mm_per_px) {
    const auto generation = reinterpret_cast<std::uintptr_t>(scene.get());
    ViewportCallback p = payload_2d(std::move(scene), generation, cx, 0, mm_per_px, 256, 256);
    p.ctx = ctx_;
    return p;
  }
  GpuCounters run(const ViewportCallback& p) {
    const GpuCounters before = device().counters;
    prepare(p, device(), res_);
    GpuCounters d = device().counters;
    d.draws -= before.draws;
    d.passes -= before.passes;
    d.copies -= before.copies;
    return d;
  }
  RgbaImage image() { return read_texture(res_.renderer->view_2d.offscreen_color, 256, 256); }
  ViewTargets& view() { return res_.renderer->view_2d; }
  LayerGpuEntry& entry_of(const SharedLayerMesh& m) {
    return view().layer_cache.at(reinterpret_cast<std::uintptr_t>(m.get()));
  }
  PaintResources res_;
  SharedGuiContext ctx_;
  int repaints_ = 0;
};

// Two tiles per idle frame, none while navigating; a frame that leaves tiles to do records
// no scene passes; the comparison view drops the job. A heavy layer with degenerate bounds
// before it is never waited for, and the 3-D view leaves the busy flag alone.
TEST_F(RasterCache, TwoTilesPerIdleFrameNoneWhileNavigating) {
  const SharedLayerMesh line = heavy_layer({0, -4, 0.004f, 4});  // degenerate bounds
  const SharedLayerMesh heavy = heavy_layer();
  const SharedRenderScene scene =
      scene_of({{line, 1.0f, SceneLayerKind::Own}, {heavy, 0.6f, SceneLayerKind::Own}});
  ASSERT_GE(layer_weight(*heavy), 30'000u);
  run(payload(std::make_shared<RenderScene>(), 0, 0.05f));  // targets made beforehand

  ViewportCallback idle = payload(scene, 0, 0.05f);
  GpuCounters c = run(idle);
  ASSERT_TRUE(view().raster_job);
  EXPECT_EQ(view().raster_job->layer_key, reinterpret_cast<std::uintptr_t>(heavy.get()));
  EXPECT_EQ(view().raster_job->tiles_done, 2u);
  EXPECT_EQ(c.passes, 4u);  // two tiles, each rendered and copied; the old image stays
  EXPECT_TRUE(raster_cache_busy());
  EXPECT_EQ(repaints_, 1);

  ViewportCallback nav = payload(scene, 0.3f, 0.05f);
  nav.navigating = true;
  c = run(nav);
  EXPECT_EQ(view().raster_job->tiles_done, 2u);
  EXPECT_EQ(c.passes, 1u);  // the layers from their meshes in the first pass
  EXPECT_TRUE(raster_cache_busy());
  EXPECT_EQ(repaints_, 2);

  ViewportCallback split_3d = payload(std::make_shared<RenderScene>(), 0, 0.05f);
  split_3d.view_id = 1;
  split_3d.is_3d = true;
  run(split_3d);
  EXPECT_TRUE(raster_cache_busy());

  ViewportCallback xor_view = nav;
  xor_view.xor_compare = true;
  run(xor_view);
  EXPECT_FALSE(view().raster_job);
  EXPECT_FALSE(raster_cache_busy());

  // Idle again: the job starts over, two frames of two tiles, then the mip chain.
  run(idle);
  EXPECT_EQ(view().raster_job->tiles_done, 2u);
  c = run(idle);
  EXPECT_FALSE(view().raster_job);
  ASSERT_TRUE(entry_of(heavy).raster);
  EXPECT_FALSE(entry_of(line).raster);
  EXPECT_EQ(entry_of(heavy).raster->mask->desc.width, 512u);
  EXPECT_EQ(entry_of(heavy).raster->mask->desc.mip_levels, 10u);
  EXPECT_FALSE(raster_cache_busy());  // the degenerate layer is not pending
  // 2 tiles (4 passes), 9 mip levels, then the frame: the degenerate layer and the raster
  // quad after it in the first pass, the quad's part beyond the degenerate layer's scissor
  // in a single-sample pass.
  EXPECT_EQ(c.passes, 4u + 9u + 2u);
  EXPECT_EQ(usable_raster_mask(view(), 20.0f), 0b10u);
  EXPECT_EQ(new_errors(), 0u);
}

// The cached layer drawn as one quad looks like its meshes; zooming in beyond the raster's
// resolution draws the meshes again in the same frame, zooming out the quad.
TEST_F(RasterCache, CachedLayerAgreesWithItsMeshes) {
  const SharedLayerMesh heavy = heavy_layer();
  const SharedLayerMesh light =
      layer_of({rect_group(Polarity::Dark, {{-6, -1, 6, 1}})}, {0.2f, 0.5f, 0.9f, 1});
  const SharedRenderScene scene =
      scene_of({{heavy, 0.7f, SceneLayerKind::Own}, {light, 0.5f, SceneLayerKind::Own}});
  const ViewportCallback idle = payload(scene, 0, 0.05f);
  for (int i = 0; i < 4 && !(i > 0 && entry_of(heavy).raster); ++i) run(idle);
  ASSERT_TRUE(entry_of(heavy).raster);
  const float resolution = entry_of(heavy).raster->px_per_mm;
  EXPECT_GT(resolution, 20.0f);  // the view's 20 px per mm
  run(idle);
  const RgbaImage cached = image();
  save_png(cached, "raster_cached");

  // Zoomed in beyond the resolution: meshes; the quad again when zoomed out.
  const float finer = 1.0f / (resolution * 1.25f);
  EXPECT_EQ(usable_raster_mask(view(), 1.0f / finer), 0u);
  GpuCounters c = run(payload(scene, 0, finer));
  EXPECT_EQ(c.passes, 1u);  // both layers in the first pass
  c = run(payload(scene, 0, 0.05f));
  // The quad and the light layer over it in the first pass, multisampled only where the light
  // layer lies; the rest of the quad single-sampled.
  EXPECT_EQ(c.passes, 2u);
  EXPECT_EQ(c.copies, 0u);

  // The same view from the meshes.
  LayerRaster keep = *entry_of(heavy).raster;
  entry_of(heavy).raster.reset();
  ViewportCallback meshes = idle;
  meshes.navigating = true;
  run(meshes);
  const RgbaImage meshed = image();
  save_png(meshed, "raster_meshes");
  entry_of(heavy).raster = std::move(keep);

  // Inside the shapes, the hole and the background equal within 3 levels. An edge is the
  // raster's filtered edge: each pixel lies within the range of the meshes' 3 x 3
  // neighbourhood, ± 6 levels (within a pixel of where the meshes put the edge, corners
  // slightly rounder), and on average the two differ by less than a level.
  double sum = 0;
  int outside_neighbourhood = 0;
  for (int y = 1; y < 255; ++y) {
    for (int x = 1; x < 255; ++x) {
      for (int ch = 0; ch < 3; ++ch) {
        const int value = cached.pixel(x, y)[ch];
        int lo = 255, hi = 0;
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            lo = std::min<int>(lo, meshed.pixel(x + dx, y + dy)[ch]);
            hi = std::max<int>(hi, meshed.pixel(x + dx, y + dy)[ch]);
          }
        }
        sum += std::abs(value - meshed.pixel(x, y)[ch]);
        outside_neighbourhood += value < lo - 6 || value > hi + 6;
      }
    }
  }
  EXPECT_LT(sum / (254.0 * 254 * 3), 1.0) << "mean difference in levels";
  EXPECT_EQ(outside_neighbourhood, 0);
  for (auto [x, y] :
       {std::pair{60, 200}, {200, 200}, {128, 60}, {90, 90}, {108, 80}, {128, 128}, {40, 128}}) {
    EXPECT_TRUE(pixel_near(
        cached, x, y, {meshed.pixel(x, y)[0], meshed.pixel(x, y)[1], meshed.pixel(x, y)[2]}, 3))
        << x << ", " << y;
  }
  EXPECT_EQ(new_errors(), 0u);
}

// Cached layers between layers from their meshes are drawn as quads inside the stencil batch
// of their neighbours: one multisampled pass however the two kinds alternate. Cached layers
// alone share one single-sample pass; a lone layer of instances only between cached ones
// still flattens through the scratch and the composite.
TEST_F(RasterCache, CachedLayersJoinTheBatchOfTheirNeighbours) {
  const SharedLayerMesh heavy = heavy_layer();
  const SharedLayerMesh strip =
      layer_of({rect_group(Polarity::Dark, {{-6, -1, 6, 1}})}, {0.2f, 0.5f, 0.9f, 1});
  const SharedLayerMesh pads = layer_of(
      {rect_group(Polarity::Dark, {{-1, -3, 1, 3}}, Shape::Instances)}, {0.9f, 0.2f, 0.1f, 1});
  const SharedRenderScene scene = scene_of({{heavy, 0.7f, SceneLayerKind::Own},
                                            {strip, 0.5f, SceneLayerKind::Own},
                                            {pads, 0.5f, SceneLayerKind::Own}});
  const ViewportCallback idle = payload(scene, 0, 0.05f);
  for (int i = 0; i < 4 && !(i > 0 && entry_of(heavy).raster); ++i) run(idle);
  ASSERT_TRUE(entry_of(heavy).raster);
  const auto item = [&](const SharedLayerMesh& m, bool cached, bool triangles) {
    LayerDrawItem it;
    it.entry = &entry_of(m);
    it.layer_key = reinterpret_cast<std::uintptr_t>(m.get());
    it.alpha_step = 50;
    it.opacity = 0.5f;
    it.scissor = {0, 0, 256, 256};
    it.stencil_path = 1;
    it.raster_cached = cached ? 1 : 0;
    it.has_triangles = triangles ? 1 : 0;
    return it;
  };
  const LayerDrawItem R = item(heavy, true, false), T = item(strip, false, true),
                      I = item(pads, false, false);
  struct Case {
    const char* what;
    std::vector<LayerDrawItem> items;
    std::uint64_t passes, copies;
  };
  const Case cases[] = {
      {"cached, cached: one pass of quads", {R, R}, 1, 0},
      {"cached, triangles, cached: one batch", {R, T, R}, 1, 1},
      {"instances, cached, instances: one batch", {I, R, I}, 1, 1},
      {"cached, instances, cached: quads, composite, quads", {R, I, R}, 4, 0},
      {"triangles alone", {T}, 1, 1},
  };
  const PassContext ctx = pass_context(view(), idle, 256, 256);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const GpuCounters before = device().counters;
    draw_2d_batches(device(), *res_.renderer, view(), ctx, c.items, 0, 1);
    EXPECT_EQ(device().counters.passes - before.passes, c.passes);
    EXPECT_EQ(device().counters.copies - before.copies, c.copies);
  }
  EXPECT_EQ(new_errors(), 0u);
}

}  // namespace
}  // namespace kv::test
