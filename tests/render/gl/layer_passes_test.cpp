// Gerber layers in the 2-D view: a translucent layer tints once where its primitives overlap,
// a newer clear primitive erases the layer's older dark ones (and nothing below the layer),
// the batch rule of 250 layers per pass, culled tiles and scissors, the composite path with
// the layer's opacity, and the group buffers within their byte budget.
#include <cmath>

#include "gl_test_support.h"
#include "layer_fixtures.h"
#include "render/gl/gl_api.h"
#include "render/gl/gpu_pass.h"
#include "render/gl/group_upload.h"
#include "render/gl/layer_batches.h"
#include "render/gl/layer_composite.h"
#include "render/gl/layer_visibility.h"
#include "render/gl/paint_callback.h"

namespace kv::test {
namespace {

constexpr std::uint32_t kSize = 256;
constexpr float kMmPerPx = 0.05f;  // the view spans -6.4 .. 6.4 mm on both axes

// Pixel column and row of a world point in that view.
int px(float x) { return static_cast<int>(std::floor((x + 6.4f) / kMmPerPx)); }
int py(float y) { return static_cast<int>(std::floor((6.4f - y) / kMmPerPx)); }

double bg(int c) { return kDarkClear[c]; }

// The sRGB bytes of `color` laid over the linear `under` at opacity `a`.
std::array<int, 3> over(const Rgba& color, double a, std::array<double, 3> under) {
  return {srgb_byte(color[0] * a + under[0] * (1 - a)),
          srgb_byte(color[1] * a + under[1] * (1 - a)),
          srgb_byte(color[2] * a + under[2] * (1 - a))};
}
std::array<double, 3> linear(const Rgba& color, double a, std::array<double, 3> under) {
  return {color[0] * a + under[0] * (1 - a), color[1] * a + under[1] * (1 - a),
          color[2] * a + under[2] * (1 - a)};
}
const std::array<double, 3> kBg{bg(0), bg(1), bg(2)};
std::array<int, 3> bytes(std::array<double, 3> c) {
  return {srgb_byte(c[0]), srgb_byte(c[1]), srgb_byte(c[2])};
}

const Rgba kRed{0.9f, 0.2f, 0.1f, 1};
const Rgba kBlue{0.1f, 0.3f, 0.9f, 1};

class LayerPasses : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    if (IsSkipped()) return;
    res_.renderer = create_scene_renderer(device(), TextureFormat::Rgba8Unorm);
  }
  ViewportCallback payload(SharedRenderScene scene) {
    return payload_2d(std::move(scene), ++generation_, 0, 0, kMmPerPx, kSize, kSize);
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
  RgbaImage render(SharedRenderScene scene, const char* png = nullptr) {
    run(payload(std::move(scene)));
    RgbaImage img = read_texture(res_.renderer->view_2d.offscreen_color, kSize, kSize);
    if (png) save_png(img, png);
    return img;
  }
  ViewTargets& view() { return res_.renderer->view_2d; }
  const LayerGpuEntry& entry_of(const SharedLayerMesh& m) {
    return view().layer_cache.at(reinterpret_cast<std::uintptr_t>(m.get()));
  }
  // The view's colour cleared to the background, for drawing layers by hand.
  void clear_view() {
    RenderPassDesc d;
    d.label = "test_clear";
    d.color.view = view().offscreen_color_view;
    d.color.clear_value = {kDarkClear[0], kDarkClear[1], kDarkClear[2], 1};
    RenderPass pass(device(), d);
  }
  PaintResources res_;
  std::uint64_t generation_ = 100;
};

// Two overlapping dark primitives of a 50 % layer, in one group and across groups, give the
// tint of one; a second 50 % layer over it gives the double tint.
TEST_F(LayerPasses, TranslucentLayerTintsOnce) {
  const SharedLayerMesh a = layer_of({rect_group(Polarity::Dark, {{-4, -2, 1, 2}, {-1, -2, 4, 2}}),
                                      rect_group(Polarity::Dark, {{-2, -1, 2, 1}})},
                                     kRed);
  const SharedLayerMesh b = layer_of({rect_group(Polarity::Dark, {{2, -4, 5, 4}})}, kBlue);
  const RgbaImage img =
      render(scene_of({{a, 0.5f, SceneLayerKind::Own}, {b, 0.5f, SceneLayerKind::Own}}),
             "layers_tint_once");
  const std::array<int, 3> once = over(kRed, 0.5, kBg);
  EXPECT_TRUE(pixel_near(img, px(-3), py(0), once));    // one primitive
  EXPECT_TRUE(pixel_near(img, px(0), py(1.5f), once));  // two of one group
  EXPECT_TRUE(pixel_near(img, px(0), py(0), once));     // three, across groups
  EXPECT_TRUE(pixel_near(img, px(3), py(0), over(kBlue, 0.5, linear(kRed, 0.5, kBg))));
  EXPECT_TRUE(pixel_near(img, px(3), py(3), over(kBlue, 0.5, kBg)));
  EXPECT_TRUE(pixel_near(img, px(-5), py(0), bytes(kBg)));
  EXPECT_EQ(new_errors(), 0u);
}

// Polarity, for the stencil path and for the composite path alike: a clear group erases the
// older dark geometry of its layer where they overlap and nothing of the layer below, dark
// geometry newer than it is drawn over the hole, leading clear groups erase nothing, and a
// layer of clear groups only draws nothing.
TEST_F(LayerPasses, NewerClearPrimitiveErases) {
  const SharedLayerMesh below =
      layer_of({rect_group(Polarity::Dark, {{-6, -0.5f, 6, 0.5f}})}, kBlue);
  const SharedLayerMesh holed = layer_of(
      {rect_group(Polarity::Clear, {{-5, 3, -3, 5}}),  // before any dark: no effect
       rect_group(Polarity::Dark, {{-5, -5, 5, 5}}), rect_group(Polarity::Clear, {{-3, -3, 3, 3}}),
       rect_group(Polarity::Dark, {{-1, -1, 1, 1}}, Shape::Instances)},
      kRed);
  const SharedLayerMesh only_clear =
      layer_of({rect_group(Polarity::Clear, {{-6, -6, 6, 6}})}, kRed);
  const SharedRenderScene scene = scene_of({{below, 1.0f, SceneLayerKind::Own},
                                            {holed, 0.8f, SceneLayerKind::Own},
                                            {only_clear, 1.0f, SceneLayerKind::Own}});
  const auto check = [&](const RgbaImage& img, const char* path) {
    SCOPED_TRACE(path);
    const std::array<double, 3> blue{kBlue[0], kBlue[1], kBlue[2]};
    EXPECT_TRUE(pixel_near(img, px(-4), py(4), over(kRed, 0.8, kBg)));    // leading clear
    EXPECT_TRUE(pixel_near(img, px(-4), py(0), over(kRed, 0.8, blue)));   // dark over below
    EXPECT_TRUE(pixel_near(img, px(-2), py(2), bytes(kBg)));              // the hole
    EXPECT_TRUE(pixel_near(img, px(-2), py(0), bytes(blue)));             // below shows through
    EXPECT_TRUE(pixel_near(img, px(0), py(0.7f), over(kRed, 0.8, kBg)));  // newer dark
    EXPECT_TRUE(pixel_near(img, px(0), py(0), over(kRed, 0.8, blue)));
  };
  const RgbaImage stencil = render(scene, "layers_clear_erases_stencil");
  check(stencil, "stencil path");

  // The same layers drawn one by one through the scratch and the composite.
  clear_view();
  const PassContext ctx = pass_context(view(), payload(scene), kSize, kSize);
  for (const FrameLayer& f : view().frame_layers) {
    const LayerGpuEntry& e = view().layer_cache.at(f.layer_key);
    draw_layer_composite(device(), *res_.renderer, view(), ctx, e, f.uniform_offset, 0,
                         f.alpha_step, {0, 0, kSize, kSize}, 1, 1);
  }
  const RgbaImage composite = read_texture(view().offscreen_color, kSize, kSize);
  save_png(composite, "layers_clear_erases_composite");
  check(composite, "composite path");
  EXPECT_EQ(new_errors(), 0u);
}

// Opacity 0.37 composites with alpha 0.37 (instance 37 of the layer-alpha buffer), single-
// sampled for a layer of instances; 1.0 replaces what lies under the layer.
TEST_F(LayerPasses, CompositeWithTheLayerOpacity) {
  const SharedLayerMesh pads = layer_of(
      {rect_group(Polarity::Dark, {{-4, -4, 0, 4}, {-2, -2, 4, 2}}, Shape::Instances)}, kRed);
  const SharedLayerMesh full = layer_of({rect_group(Polarity::Dark, {{1, -5, 5, 5}})}, kBlue);
  render(scene_of({{pads, 0.37f, SceneLayerKind::Own}, {full, 1.0f, SceneLayerKind::Own}}));
  clear_view();
  const PassContext ctx = pass_context(view(), payload(nullptr), kSize, kSize);
  std::vector<LayerDrawItem> items;
  for (const FrameLayer& f : view().frame_layers) {
    LayerDrawItem item;
    item.entry = &view().layer_cache.at(f.layer_key);
    item.alpha_step = f.alpha_step;
    item.opacity = f.opacity;
    item.uniform_offset = f.uniform_offset;
    item.scissor = {0, 0, kSize, kSize};
    item.stencil_path = 1;
    item.has_triangles = f.alpha_step == 100 ? 1 : 0;
    items.push_back(item);
    // Each item alone: a run of one without triangles takes the composite path.
    const GpuCounters before = device().counters;
    draw_2d_batches(device(), *res_.renderer, view(), ctx, std::span(&items.back(), 1), 0, 1);
    EXPECT_EQ(device().counters.passes - before.passes, item.has_triangles ? 1u : 2u);
    EXPECT_EQ(device().counters.copies - before.copies, item.has_triangles ? 1u : 0u);
  }
  EXPECT_EQ(items[0].alpha_step, 37u);
  const RgbaImage img = read_texture(view().offscreen_color, kSize, kSize);
  save_png(img, "layers_composite_opacity");
  EXPECT_TRUE(pixel_near(img, px(-3), py(0), over(kRed, 0.37, kBg)));
  EXPECT_TRUE(pixel_near(img, px(-1), py(0), over(kRed, 0.37, kBg)));  // overlap: once
  EXPECT_TRUE(pixel_near(img, px(3), py(0), over(kBlue, 1.0, kBg)));   // over the pads too
  EXPECT_TRUE(pixel_near(img, px(3), py(4), over(kBlue, 1.0, kBg)));
  EXPECT_EQ(new_errors(), 0u);
}

// 250 stencil layers after the first pass share it; the 251st opens a batch pass (after a
// copy of the image and its blit into the samples) with the references restarting at 1. Every
// layer keeps its own colour and opacity beyond 256 layers.
TEST_F(LayerPasses, BatchesOf250LayersPerPass) {
  std::vector<SceneLayer> layers;
  std::vector<Rgba> colours;
  for (int i = 0; i < 300; ++i) {
    const float x = -6.4f + 0.6f * static_cast<float>(i % 20) + 0.1f;
    const float y = 6.4f - 0.6f * static_cast<float>(i / 20) - 0.1f;
    colours.push_back({static_cast<float>(i % 7) / 6.0f, static_cast<float>(i % 5) / 4.0f,
                       static_cast<float>(i % 3) / 2.0f, 1});
    layers.push_back(
        {layer_of({rect_group(Polarity::Dark, {{x, y - 0.4f, x + 0.4f, y}})}, colours.back()),
         0.75f, SceneLayerKind::Own});
  }
  struct Case {
    std::size_t layers;
    std::uint64_t passes, copies;
  };
  for (const Case c : {Case{250, 1, 0}, Case{251, 2, 1}, Case{500, 2, 1}, Case{300, 2, 1}}) {
    std::vector<SceneLayer> shown = layers;
    shown.resize(std::min(c.layers, layers.size()));
    while (shown.size() < c.layers) shown.push_back(layers[shown.size() % layers.size()]);
    const GpuCounters d = run(payload(scene_of(shown)));
    EXPECT_EQ(d.passes, c.passes) << c.layers << " layers";
    EXPECT_EQ(d.copies, c.copies) << c.layers << " layers";
    EXPECT_EQ(d.draws, c.layers + c.copies) << c.layers << " layers";  // one per layer, a blit
  }
  // The last case drew 300 layers: each square in its own colour at 0.75, those of the first
  // pass kept through the copy and the blit of the second.
  const RgbaImage img = read_texture(view().offscreen_color, kSize, kSize);
  save_png(img, "layers_300_in_two_passes");
  for (int i : {0, 1, 249, 250, 251, 255, 256, 257, 258, 299}) {
    const float x = -6.4f + 0.6f * static_cast<float>(i % 20) + 0.3f;
    const float y = 6.4f - 0.6f * static_cast<float>(i / 20) - 0.3f;
    EXPECT_TRUE(pixel_near(img, px(x), py(y), over(colours[i], 0.75, kBg))) << "layer " << i;
  }
  EXPECT_EQ(new_errors(), 0u);
}

// Tiles outside the visible rectangle are not drawn: a layer wholly in view is one draw per
// kind, else one per tile range in view (edges count), and an always-visible tile is drawn
// wherever it lies. A layer outside the view gets no draw at all.
TEST_F(LayerPasses, CulledTilesAreNotDrawn) {
  MeshGroup g =
      rect_group(Polarity::Dark, {{-5, -5, -4, -4}, {4, -5, 5, -4}, {-5, 4, -4, 5}, {4, 4, 5, 5}},
                 Shape::Triangles, true);
  TileBucket spill;
  spill.always_visible = true;
  add_rect_instance(spill, {20, 20, 21, 21});
  g.tiles.push_back(spill);
  const SharedLayerMesh tiled = layer_of({g}, kRed);
  const SharedRenderScene scene = scene_of({{tiled, 1.0f, SceneLayerKind::Own}});
  struct Case {
    const char* what;
    Box4f visible;
    std::uint64_t draws;
  };
  const Case cases[] = {
      {"all in view", {-30, -30, 30, 30}, 2},      // the fill mesh and the instance, whole
      {"lower row", {-6.4f, -6.4f, 6.4f, -2}, 3},  // two tile ranges and the spill
      {"one tile", {-6, -6, -4.5f, -4.5f}, 2},
      {"touching an edge", {5, 5, 6, 6}, 2},  // x 5 is the tile's right edge
      {"only the spill tile in reach", {-1, -1, 1, 1}, 1},
  };
  for (const Case& c : cases) {
    ViewportCallback p = payload(scene);
    p.visible_rect = c.visible;
    EXPECT_EQ(run(p).draws, c.draws) << c.what;
  }
  // Off-screen bounds: no scissor, no item, nothing drawn.
  const SharedLayerMesh far = layer_of({rect_group(Polarity::Dark, {{40, 40, 41, 41}})}, kRed);
  ViewportCallback p = payload(scene_of({{far, 1.0f, SceneLayerKind::Own}}));
  EXPECT_EQ(run(p).draws, 0u);
  EXPECT_EQ(new_errors(), 0u);
}

TEST(LayerScissor, ProjectedBoundsGrownAndClamped) {
  const Mat4f m = ortho_2d(0, 0, kMmPerPx, kSize, kSize);
  struct Case {
    const char* what;
    Mat4f view_proj;
    Box4f bounds;
    std::optional<kv::PixelRect> expected;
  };
  const kv::PixelRect whole{0, 0, kSize, kSize};
  const Case cases[] = {
      {"inside, grown by 3 px", m, {-1, -1, 1, 1}, kv::PixelRect{105, 105, 46, 46}},
      {"row 0 at the top", m, {-1, 2, 1, 3}, kv::PixelRect{105, 65, 46, 26}},
      {"clamped at the target", m, {-10, -10, 0, 0}, kv::PixelRect{0, 125, 131, 131}},
      {"just beyond the right edge", m, {6.45f, -1, 7, 1}, kv::PixelRect{254, 105, 2, 46}},
      {"wholly outside", m, {10, 10, 11, 11}, std::nullopt},
      {"inverted (an empty layer)", m, kEmptyBox4f, whole},
      {"degenerate projection", Mat4f{}, {-1, -1, 1, 1}, whole},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(project_bounds_to_scissor(c.view_proj, c.bounds, kSize, kSize), c.expected) << c.what;
  }
}

TileBucket tile_with(std::size_t vertices, std::size_t indices, std::size_t instances,
                     std::size_t positions, std::size_t fill_indices, std::size_t fill_instances) {
  TileBucket t;
  t.mesh.vertices.resize(vertices);
  for (std::size_t i = 0; i < indices; ++i)
    t.mesh.indices.push_back(static_cast<std::uint32_t>(i % 3));
  t.sdf_instances.resize(instances);
  t.flat.positions.resize(positions);
  for (std::size_t i = 0; i < fill_indices; ++i)
    t.flat.indices.push_back(static_cast<std::uint32_t>(i % 3));
  t.flat_instances.resize(fill_instances);
  return t;
}

// Budgets at the smallest limit (4096 bytes): 102 outline vertices or instances, 1023
// indices, 512 fill positions, 170 fill instances.
TEST(GroupUpload, TilesConcatenatedWithinTheBudget) {
  constexpr std::uint64_t kLimit = 4096;
  MeshGroup g;
  g.tiles.push_back(tile_with(3, 2, 0, 0, 0, 0));    // 2 indices: no triangles, no range
  g.tiles.push_back(tile_with(0, 0, 0, 0, 0, 5));    // instances only
  g.tiles.push_back(tile_with(0, 0, 300, 0, 0, 0));  // cut to 102
  g.tiles.push_back(tile_with(0, 0, 0, 600, 6, 0));  // beyond 512 positions: dropped whole
  g.tiles.push_back(tile_with(0, 0, 0, 100, 6, 0));  // still fits
  g.tiles.push_back(tile_with(0, 0, 0, 50, 9, 0));   // rebased by the 100 before it
  g.tiles.push_back(tile_with(0, 0, 0, 0, 0, 200));  // 170 - 5 left
  g.tiles[4].always_visible = true;
  g.tiles[4].bbox = {1, 2, 3, 4};
  const GroupStaging s = stage_layer_group(kLimit, g);
  ASSERT_EQ(s.ranges.size(), 5u);
  EXPECT_EQ(s.ranges[0].fill_instance_count, 5u);
  EXPECT_EQ(s.ranges[0].outline_count + s.ranges[0].fill_count, 0u);
  EXPECT_EQ(s.ranges[1].outline_instance_count, 102u);
  EXPECT_EQ(s.ranges[2].fill_first, 0u);
  EXPECT_EQ(s.ranges[2].fill_count, 6u);
  EXPECT_TRUE(s.ranges[2].always_visible);
  EXPECT_EQ(s.ranges[2].bbox, (Box4f{1, 2, 3, 4}));
  EXPECT_EQ(s.ranges[3].fill_first, 6u);
  EXPECT_EQ(s.ranges[3].fill_count, 9u);
  EXPECT_EQ(s.ranges[4].fill_instance_first, 5u);
  EXPECT_EQ(s.ranges[4].fill_instance_count, 165u);
  EXPECT_EQ(s.fill_positions.size(), 150u);
  EXPECT_EQ(s.fill_indices[6], 100u);  // the third tile's first index, rebased
  EXPECT_TRUE(s.outline_vertices.empty());
  EXPECT_TRUE(stage_layer_group(kLimit, MeshGroup{}).ranges.empty());
}

TEST_F(LayerPasses, GroupBuffersOnlyForWhatIsThere) {
  MeshGroup g;
  g.polarity = Polarity::Clear;
  g.tiles.push_back(tile_with(0, 0, 0, 100, 6, 0));
  g.tiles.push_back(tile_with(0, 0, 0, 0, 0, 7));
  const GpuMeshGroup up = upload_layer_group(device(), 4096, g);
  EXPECT_EQ(up.polarity, Polarity::Clear);
  EXPECT_FALSE(up.outline_mesh.vertex_buffer || up.outline_instances);
  ASSERT_TRUE(up.fill_positions && up.fill_indices && up.fill_instances);
  EXPECT_EQ(up.fill_positions->size, 800u);
  EXPECT_EQ(up.fill_index_count, 6u);
  EXPECT_EQ(up.fill_instance_count, 7u);
  const GpuMeshGroup none = upload_layer_group(device(), 4096, MeshGroup{});
  EXPECT_TRUE(none.tile_ranges.empty());
  EXPECT_FALSE(none.fill_positions || none.fill_instances || none.outline_mesh.vertex_buffer);
  EXPECT_EQ(new_errors(), 0u);
}

}  // namespace
}  // namespace kv::test
