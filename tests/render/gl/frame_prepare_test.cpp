// Frame preparation: target sizes, frame skip with the draw counters, what makes a frame
// draw again, the layer ring and the per-layer cache, and the separation of the two views.
#include <cstring>

#include "gl_test_support.h"
#include "render/gl/gl_api.h"
#include "render/gl/paint_callback.h"
#include "render/gl/shader_formats.h"

namespace kv::test {
namespace {

TEST(TargetSizes, NeededAndAllocated) {
  EXPECT_EQ(needed_extent(0), 16u);
  EXPECT_EQ(needed_extent(10), 16u);
  EXPECT_EQ(needed_extent(5000), 4096u);
  struct Case {
    bool exist;
    TargetSize allocated, needed;
    std::optional<TargetSize> expected;
  };
  const Case cases[] = {
      {false, {0, 0}, {200, 100}, TargetSize{256, 128}},
      {true, {256, 128}, {200, 100}, std::nullopt},
      {true, {256, 128}, {257, 100}, TargetSize{384, 128}},
      {true, {1024, 128}, {300, 100}, std::nullopt},          // 300 + 256 >= 512
      {true, {1024, 128}, {200, 100}, TargetSize{256, 128}},  // 200 + 256 < 512
      {true, {512, 512}, {16, 16}, std::nullopt},             // 512 is not above 512
      {false, {0, 0}, {4096, 4000}, TargetSize{4096, 4096}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plan_targets(c.exist, c.allocated, c.needed), c.expected)
        << c.allocated.width << " x " << c.allocated.height << " for " << c.needed.width << " x "
        << c.needed.height;
  }
}

TEST(PxPerMm, FromMatrixElseVisibleWidth) {
  const Mat4f m = ortho_2d(3, 4, 0.05f, 400, 200);
  EXPECT_NEAR(px_per_mm(m, 400, {0, 0, 1, 1}, false), 20.0f, 1e-3);
  // A quarter turn keeps the measure (the first row's length).
  const Mat4f turned{0, m[0], 0, 0, -m[0], 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  EXPECT_NEAR(px_per_mm(turned, 400, {0, 0, 1, 1}, false), 20.0f, 1e-3);
  EXPECT_NEAR(px_per_mm(m, 400, {0, 0, 40, 1}, true), 10.0f, 1e-4);
  EXPECT_NEAR(px_per_mm(Mat4f{}, 400, {0, 0, 0, 0}, false), 400.0f / 1e-4f, 1.0f);
}

TEST(PartitionLayerDraws, OwnThenReferenceInInputOrder) {
  std::vector<LayerDrawItem> items(5);
  const std::uint8_t kinds[] = {0, 1, 0, 1, 0};
  for (std::size_t i = 0; i < items.size(); ++i) {
    items[i].layer_key = i;
    items[i].is_reference = kinds[i];
  }
  const auto [own, reference] = partition_layer_draws(items);
  ASSERT_EQ(own.size(), 3u);
  ASSERT_EQ(reference.size(), 2u);
  EXPECT_EQ(own[0].layer_key, 0u);
  EXPECT_EQ(own[1].layer_key, 2u);
  EXPECT_EQ(own[2].layer_key, 4u);
  EXPECT_EQ(reference[0].layer_key, 1u);
  EXPECT_EQ(reference[1].layer_key, 3u);
}

class FramePrepare : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    if (IsSkipped()) return;
    res_.renderer = create_scene_renderer(device(), TextureFormat::Rgba8Unorm);
  }
  GpuCounters run(const ViewportCallback& p) {
    const GpuCounters before = device().counters;
    prepare(p, device(), res_);
    GpuCounters d = device().counters;
    d.draws -= before.draws;
    d.passes -= before.passes;
    d.copies -= before.copies;
    d.buffer_writes -= before.buffer_writes;
    return d;
  }
  static SharedRenderScene pads_scene() {
    auto s = std::make_shared<RenderScene>();
    s->sdf_instances.push_back({{0, 0}, {0.5f, 0.5f}, {0.5f, 0}, {1, 0.5f, 0.2f, 1}});
    ColorMesh& m = s->opaque;
    const Rgba c{0.2f, 0.8f, 0.3f, 1};
    for (auto [x, y] : {std::pair{-2.0f, -1.0f}, {-1.0f, -1.0f}, {-1.0f, 0.0f}}) {
      m.vertices.push_back({{x, y, 0.05f}, {0, 0, 1}, c});
    }
    m.indices = {0, 1, 2};
    s->instance_offsets = {{0, 0}, {2.5f, 0}};
    return s;
  }
  PaintResources res_;
};

TEST_F(FramePrepare, UnchangedFrameIssuesNothing) {
  const ViewportCallback p = payload_2d(pads_scene(), 11, 0, 0, 0.02f, 240, 160);
  const GpuCounters first = run(p);
  EXPECT_EQ(first.passes, 2u);  // the unified stencil pass and the apertures on top
  EXPECT_EQ(first.draws, 2u);   // the opaque mesh (both copies in one draw) and the pads
  const GpuCounters again = run(p);
  EXPECT_EQ(again.draws, 0u);
  EXPECT_EQ(again.passes, 0u);
  EXPECT_EQ(again.buffer_writes, 0u);
  EXPECT_EQ(new_errors(), 0u);
}

TEST_F(FramePrepare, EachInputOfTheRecordRedraws) {
  const ViewportCallback base = payload_2d(pads_scene(), 11, 0, 0, 0.02f, 240, 160);
  run(base);
  struct Change {
    const char* what;
    void (*apply)(ViewportCallback&);
  };
  const Change changes[] = {
      {"clear colour (theme switch)",
       [](ViewportCallback& p) {
         p.clear_color = {0.92, 0.93, 0.95, 1};
       }},
      {"drag offset",
       [](ViewportCallback& p) {
         p.ref_drag_offset = {0.1f, 0};
       }},
      {"camera", [](ViewportCallback& p) { p.view_proj[12] += 0.01f; }},
      {"camera position", [](ViewportCallback& p) { p.camera_pos[0] += 1.0f; }},
      {"size within the allocation", [](ViewportCallback& p) { p.width_px = 250; }},
      {"xor comparison", [](ViewportCallback& p) { p.xor_compare = true; }},
  };
  for (const Change& c : changes) {
    ViewportCallback p = base;
    c.apply(p);
    EXPECT_GT(run(p).draws + run(base).draws, 0u) << c.what;
    EXPECT_EQ(run(base).draws, 0u) << c.what;
  }
  // Navigation alone, and the visible rectangle alone, decide nothing here.
  ViewportCallback nav = base;
  nav.navigating = true;
  EXPECT_EQ(run(nav).draws, 0u);
}

TEST_F(FramePrepare, NewGenerationUploadsAndRedraws) {
  ViewportCallback p = payload_2d(pads_scene(), 11, 0, 0, 0.02f, 240, 160);
  run(p);
  const Buffer old_sdf = res_.renderer->view_2d.sdf_vb;
  p.scene_generation = 12;
  EXPECT_EQ(run(p).draws, 2u);
  EXPECT_NE(res_.renderer->view_2d.sdf_vb, old_sdf);
}

TEST_F(FramePrepare, EmptySceneIsOneClear) {
  const ViewportCallback p = payload_2d(std::make_shared<RenderScene>(), 0, 0, 0, 0.02f, 64, 64);
  const GpuCounters c = run(p);
  EXPECT_EQ(c.passes, 1u);
  EXPECT_EQ(c.draws, 0u);
  const RgbaImage img = read_texture(res_.renderer->view_2d.offscreen_color, 64, 64);
  EXPECT_TRUE(pixel_near(img, 32, 32, {74, 76, 81}));
  ViewportCallback light = p;
  light.clear_color = {0.92, 0.93, 0.95, 1.0};
  run(light);
  const RgbaImage lit = read_texture(res_.renderer->view_2d.offscreen_color, 64, 64);
  EXPECT_TRUE(pixel_near(lit, 32, 32, {srgb_byte(0.92), srgb_byte(0.93), srgb_byte(0.95)}));
}

TEST_F(FramePrepare, TargetsFollowTheCallbackArea) {
  ViewportCallback p = payload_2d(pads_scene(), 11, 0, 0, 0.02f, 200, 100);
  run(p);
  const ViewTargets& v = res_.renderer->view_2d;
  EXPECT_EQ(v.allocated_width, 256u);
  EXPECT_EQ(v.allocated_height, 128u);
  const Texture first = v.offscreen_color;
  p.width_px = 250;
  run(p);
  EXPECT_EQ(v.offscreen_color, first);  // still fits
  p.width_px = 257;
  p.view_proj = ortho_2d(0, 0, 0.02f, 257, 100);
  run(p);
  EXPECT_EQ(v.allocated_width, 384u);
  EXPECT_NE(v.offscreen_color, first);
  EXPECT_EQ(v.frame_skip.validity, 0u);
  // The used fraction reaches the copy passes.
  Uniforms u;
  glGetNamedBufferSubData(v.uniforms->name, 0, sizeof u, &u);
  EXPECT_FLOAT_EQ(u.uv_scale[0], 257.0f / 384.0f);
  EXPECT_FLOAT_EQ(u.uv_scale[1], 100.0f / 128.0f);
  EXPECT_FLOAT_EQ(u.uv_scale[2], 1.0f / 384.0f);
  EXPECT_FLOAT_EQ(u.camera_pos[3], 0.02f);  // mm per pixel
}

// Layers: one ring slot each (the last slot shared beyond 256), copied once per mesh.
TEST_F(FramePrepare, LayerRingAndCache) {
  auto scene = std::make_shared<RenderScene>();
  std::vector<SharedLayerMesh> meshes;
  for (int i = 0; i < 300; ++i) {
    auto m = std::make_shared<LayerMesh>();
    m->color = {i / 300.0f, 0.5f, 0.25f, 0.7f};
    m->groups.resize(1);
    meshes.push_back(m);
    scene->layers.push_back({m, 0.01f * static_cast<float>(i % 100),
                             i == 3 ? SceneLayerKind::Reference : SceneLayerKind::Own});
  }
  ViewportCallback p = payload_2d(scene, 21, 0, 0, 0.02f, 64, 64);
  p.ref_drag_offset = {1.5f, -2.0f};
  run(p);
  const ViewTargets& v = res_.renderer->view_2d;
  ASSERT_EQ(v.frame_layers.size(), 300u);
  EXPECT_EQ(v.frame_layers[255].uniform_offset, 255u * 256);
  EXPECT_EQ(v.frame_layers[299].uniform_offset, 255u * 256);
  EXPECT_EQ(v.frame_layers[37].alpha_step, 37u);
  EXPECT_EQ(v.layer_cache.size(), 300u);
  std::vector<LayerUniform> ring(kLayerSlots * 8);
  glGetNamedBufferSubData(v.layer_uniform_ring->name, 0, 66048, ring.data());
  const auto slot = [&](std::size_t s) { return ring[s * 8]; };
  EXPECT_FLOAT_EQ(slot(255).color[0], 299 / 300.0f);  // the last layer's colour and opacity
  EXPECT_FLOAT_EQ(slot(255).color[3], 0.99f);
  EXPECT_FLOAT_EQ(slot(1).color[3], 0.01f);
  EXPECT_EQ(slot(3).offset, (Vec4f{1.5f, -2.0f, 0, 0}));  // the reference layer's slot
  EXPECT_EQ(slot(4).offset, (Vec4f{0, 0, 0, 0}));
  EXPECT_EQ(slot(kWhiteSlot).color, (Rgba{1, 1, 1, 1}));
  EXPECT_EQ(slot(kRedSlot).color, (Rgba{1, 0, 0, 1}));
  EXPECT_EQ(slot(kRedSlot).offset, (Vec4f{1.5f, -2.0f, 0, 0}));

  // A next scene with two of the meshes: their copies are kept, the rest evicted (the cache
  // held 65 or more).
  const LayerGpuEntry* kept = &v.layer_cache.at(reinterpret_cast<std::uintptr_t>(meshes[5].get()));
  auto next = std::make_shared<RenderScene>();
  next->layers.push_back({meshes[5], 1.0f, SceneLayerKind::Own});
  next->layers.push_back({meshes[6], 1.0f, SceneLayerKind::Own});
  p.scene = next;
  p.scene_generation = 22;
  run(p);
  EXPECT_EQ(v.layer_cache.size(), 2u);
  EXPECT_EQ(&v.layer_cache.at(reinterpret_cast<std::uintptr_t>(meshes[5].get())), kept);
  // Below 65 entries nothing is evicted.
  auto third = std::make_shared<RenderScene>();
  third->layers.push_back({meshes[7], 1.0f, SceneLayerKind::Own});
  p.scene = third;
  p.scene_generation = 23;
  run(p);
  EXPECT_EQ(v.layer_cache.size(), 3u);
}

TEST_F(FramePrepare, TwoViewsKeepTheirOwnTargetsAndUniforms) {
  ViewportCallback two_d = payload_2d(pads_scene(), 11, 0, 0, 0.02f, 128, 64);
  ViewportCallback three_d = payload_2d(std::make_shared<RenderScene>(), 5, 0, 0, 0.02f, 96, 96);
  three_d.view_id = 1;
  three_d.is_3d = true;
  three_d.clear_color = {0.105, 0.115, 0.14, 1.0};
  three_d.camera_pos = {10, 20, 30};
  run(two_d);
  run(three_d);
  const SceneRenderer& r = *res_.renderer;
  EXPECT_NE(r.view_2d.uniforms, r.view_3d.uniforms);
  EXPECT_NE(r.view_2d.layer_uniform_ring, r.view_3d.layer_uniform_ring);
  EXPECT_NE(r.view_2d.offscreen_color, r.view_3d.offscreen_color);
  EXPECT_TRUE(r.view_2d.stencil && !r.view_2d.depth);
  EXPECT_TRUE(r.view_3d.depth && !r.view_3d.stencil && !r.view_3d.layer_scratch);
  Uniforms u2, u3;
  glGetNamedBufferSubData(r.view_2d.uniforms->name, 0, sizeof u2, &u2);
  glGetNamedBufferSubData(r.view_3d.uniforms->name, 0, sizeof u3, &u3);
  EXPECT_EQ(u2.camera_pos, (Vec4f{0, 0, 5, 0.02f}));
  EXPECT_EQ(u3.camera_pos, (Vec4f{10, 20, 30, 0}));
  const RgbaImage img = read_texture(r.view_3d.offscreen_color, 96, 96);
  EXPECT_TRUE(pixel_near(img, 50, 50, {srgb_byte(0.105), srgb_byte(0.115), srgb_byte(0.14)}));
  // The 3-D view keeps no frame-skip record: it draws on every prepare.
  EXPECT_EQ(run(three_d).passes, 1u);
  EXPECT_EQ(run(two_d).passes, 0u);
  EXPECT_EQ(new_errors(), 0u);
}

}  // namespace
}  // namespace kv::test
