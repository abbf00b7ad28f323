// The GPU facade and its services: mesh uploads within a 4096-byte buffer limit, refused
// oversized buffers, clears that ignore the last pass's scissor and write masks, pipelines
// checked against their pass, and GPU errors recorded once per distinct message.
#include <mutex>
#include <string>
#include <vector>

#include "gl_test_support.h"
#include "render/gl/gl_api.h"
#include "render/gl/gpu_error.h"
#include "render/gl/gpu_pass.h"
#include "render/gl/pixel_rect.h"
#include "render/gl/upload_mesh.h"

namespace kv::test {
namespace {

std::vector<std::uint32_t> iota_triangles(std::size_t triangles, std::uint32_t vertices) {
  std::vector<std::uint32_t> out;
  for (std::size_t t = 0; t < triangles; ++t) {
    for (std::uint32_t k = 0; k < 3; ++k) {
      out.push_back(static_cast<std::uint32_t>((t + k) % vertices));
    }
  }
  return out;
}

TEST(MeshCut, AtTheMinimumLimit) {
  // No vertices, or fewer than 3 indices: nothing.
  EXPECT_TRUE(cut_mesh_to_limit(0, std::vector<std::uint32_t>{0, 1, 2}, 4096).indices.empty());
  EXPECT_TRUE(cut_mesh_to_limit(10, std::vector<std::uint32_t>{0, 1}, 4096).indices.empty());
  // 200 vertices: the first 102 stay, and only triangles wholly below them, at most 341.
  {
    const std::vector<std::uint32_t> idx = iota_triangles(400, 200);
    const MeshCut cut = cut_mesh_to_limit(200, idx, 4096);
    EXPECT_EQ(cut.vertex_count, 102u);
    ASSERT_EQ(cut.indices.size() % 3, 0u);
    EXPECT_LE(cut.indices.size() / 3, 341u);
    for (std::uint32_t i : cut.indices) EXPECT_LT(i, 102u);
    // In input order: triangle t = (t, t+1, t+2) kept for t ≤ 99 and again from t = 200 on.
    EXPECT_EQ(cut.indices[0], 0u);
    EXPECT_EQ(cut.indices[3 * 99], 99u);
    EXPECT_EQ(cut.indices[3 * 100], 0u);  // triangle 200 wraps to (0, 1, 2)
  }
  {  // The 341-triangle cap in the cut case.
    std::vector<std::uint32_t> idx(3 * 500, 0);
    const MeshCut cut = cut_mesh_to_limit(200, idx, 4096);
    EXPECT_EQ(cut.indices.size(), 3u * 341);
  }
  // Within the vertex limit: the index list cut to 3 * 341 = 1023; a shorter one kept whole,
  // its trailing incomplete triangle included.
  EXPECT_EQ(cut_mesh_to_limit(50, std::vector<std::uint32_t>(2000, 1), 4096).indices.size(), 1023u);
  EXPECT_EQ(cut_mesh_to_limit(50, std::vector<std::uint32_t>(1001, 1), 4096).indices.size(), 1001u);
  EXPECT_EQ(cut_mesh_to_limit(102, std::vector<std::uint32_t>(7, 1), 4096).vertex_count, 102u);
}

class Facade : public GlTest {
 protected:
  // A 32 x 32 colour target and a 4x target resolved into it.
  struct Resolved {
    Texture resolved;
    TextureView resolved_view;
    TextureView samples_view;
  };
  static Resolved resolved_targets() {
    TextureDesc d;
    d.label = "resolved";
    d.width = d.height = 32;
    d.usage = kRenderAttachment | kTextureBinding;
    Resolved r;
    r.resolved = create_texture(device(), d);
    r.resolved_view = create_view(r.resolved);
    d.label = "samples";
    d.samples = 4;
    d.usage = kRenderAttachment;
    r.samples_view = create_view(create_texture(device(), d));
    return r;
  }
  // A pass on the 4x target that resolves into the colour target, limited to `area` if set.
  static void resolve_pass(const Resolved& r, LoadOp load, Color clear,
                           std::optional<kv::PixelRect> area) {
    RenderPassDesc p;
    p.label = "area";
    p.color.view = r.samples_view;
    p.color.resolve_target = r.resolved_view;
    p.color.load = load;
    p.color.clear_value = clear;
    p.area = area;
    RenderPass pass(device(), p);
  }
};

TEST_F(Facade, UploadsStayWithinTheBufferLimit) {
  device().limits.max_buffer_size = 4096;
  std::vector<VertexIn> vertices(200);
  const std::vector<std::uint32_t> indices = iota_triangles(400, 200);
  const GpuMesh big = upload_mesh(device(), 4096, vertices, indices, "vb", "ib");
  ASSERT_TRUE(big.drawable());
  EXPECT_EQ(big.vertex_buffer->size, 102u * 40);
  EXPECT_LE(big.index_buffer->size, 4096u);
  EXPECT_EQ(big.index_count * 4, big.index_buffer->size);
  const GpuMesh none =
      upload_mesh(device(), 4096, vertices, std::vector<std::uint32_t>{0, 1}, "vb", "ib");
  EXPECT_FALSE(none.vertex_buffer || none.index_buffer || none.index_count);
  EXPECT_EQ(new_errors(), 0u);
  // The device refuses what the cut avoids.
  const Buffer refused = create_buffer(device(), "too big", 4097, kBufferVertex);
  EXPECT_EQ(refused->name, 0u);
  EXPECT_EQ(new_errors(), 1u);
}

TEST_F(Facade, ClearIgnoresTheScissorAndMasksOfTheLastPass) {
  SceneRenderer& r = shared_renderer();
  TextureDesc d;
  d.label = "target";
  d.width = d.height = 32;
  d.usage = kRenderAttachment | kTextureBinding;
  const Texture target = create_texture(device(), d);
  const TextureView view = create_view(target);
  {
    RenderPassDesc p;
    p.label = "first";
    p.color.view = view;
    p.color.clear_value = {1, 1, 1, 1};
    RenderPass pass(device(), p);
    pass.set_scissor({0, 0, 4, 4});
    // Green-only writes, left in the context by the pipeline.
    pass.set_pipeline(r.pipeline(PipelineId::XorMatchedMask2d));
  }
  {
    RenderPassDesc p;
    p.label = "second";
    p.color.view = view;
    p.color.clear_value = {0, 0, 0, 1};
    RenderPass pass(device(), p);
  }
  const RgbaImage img = read_texture(target, 32, 32);
  EXPECT_TRUE(pixel_near(img, 0, 0, {0, 0, 0}, 0));
  EXPECT_TRUE(pixel_near(img, 31, 31, {0, 0, 0}, 0));
  // The matched-mask pipeline belongs to 4x passes with a stencil: refused here, reported.
  EXPECT_EQ(new_errors(), 1u);
}

// A pass limited to an area resolves only there: loaded, the resolve target keeps its
// contents outside; cleared, it takes the clear colour everywhere, as after a whole pass.
TEST_F(Facade, PassAreaLimitsTheResolve) {
  const Resolved t = resolved_targets();
  const auto pass_over = [&](LoadOp load, Color clear) {
    resolve_pass(t, load, clear, kv::PixelRect{8, 4, 16, 8});
  };
  pass_over(LoadOp::Clear, {1, 1, 1, 1});
  RgbaImage img = read_texture(t.resolved, 32, 32);
  for (auto [x, y] : {std::pair{0, 0}, {8, 4}, {23, 11}, {31, 31}})
    EXPECT_TRUE(pixel_near(img, x, y, {255, 255, 255}, 0)) << x << "," << y;
  pass_over(LoadOp::Clear, {0, 0, 1, 1});  // the samples keep blue (stored)
  {
    RenderPassDesc p;
    p.label = "white";
    p.color.view = t.resolved_view;
    p.color.clear_value = {1, 1, 1, 1};
    RenderPass pass(device(), p);
  }
  pass_over(LoadOp::Load, {});
  img = read_texture(t.resolved, 32, 32);
  for (auto [x, y] : {std::pair{8, 4}, {23, 11}})
    EXPECT_TRUE(pixel_near(img, x, y, {0, 0, 255}, 0)) << x << "," << y;
  for (auto [x, y] : {std::pair{7, 4}, {24, 11}, {8, 12}, {0, 0}})
    EXPECT_TRUE(pixel_near(img, x, y, {255, 255, 255}, 0)) << x << "," << y;
  EXPECT_EQ(new_errors(), 0u);
}

// A cleared pass over a large part of its target clears kept samples only inside its area
// (samples that are discarded after the pass may be cleared whole).
TEST_F(Facade, ClearedAreaPassKeepsStoredSamplesOutside) {
  const Resolved t = resolved_targets();
  resolve_pass(t, LoadOp::Clear, {1, 0, 0, 1}, std::nullopt);
  resolve_pass(t, LoadOp::Clear, {0, 0, 1, 1}, kv::PixelRect{4, 4, 24, 24});
  resolve_pass(t, LoadOp::Load, {}, std::nullopt);
  const RgbaImage img = read_texture(t.resolved, 32, 32);
  for (auto [x, y] : {std::pair{4, 4}, {27, 27}, {16, 16}})
    EXPECT_TRUE(pixel_near(img, x, y, {0, 0, 255}, 0)) << x << "," << y;
  for (auto [x, y] : {std::pair{0, 0}, {3, 20}, {28, 4}, {31, 31}})
    EXPECT_TRUE(pixel_near(img, x, y, {255, 0, 0}, 0)) << x << "," << y;
  EXPECT_EQ(new_errors(), 0u);
}

TEST(PixelRects, IntersectionUnionAndSubtraction) {
  const kv::PixelRect a{10, 10, 20, 10};  // x 10..30, y 10..20
  EXPECT_EQ(rect_intersection(a, {20, 0, 100, 15}), (kv::PixelRect{20, 10, 10, 5}));
  EXPECT_TRUE(rect_empty(rect_intersection(a, {30, 10, 5, 5})));  // edges touch only
  EXPECT_EQ(rect_union(a, {0, 0, 5, 5}), (kv::PixelRect{0, 0, 30, 20}));
  EXPECT_EQ(rect_union(a, {}), a);
  EXPECT_EQ(rect_union({}, a), a);
  struct Case {
    kv::PixelRect cut;
    std::vector<kv::PixelRect> left;
  };
  const Case cases[] = {
      {{40, 40, 5, 5}, {a}},   // apart: all of a
      {{0, 0, 100, 100}, {}},  // covered: nothing
      {{15, 12, 5, 4}, {{10, 10, 20, 2}, {10, 16, 20, 4}, {10, 12, 5, 4}, {20, 12, 10, 4}}},
      {{20, 0, 50, 100}, {{10, 10, 10, 10}}},  // the right half cut off
      {{0, 15, 100, 100}, {{10, 10, 20, 5}}},  // the lower half cut off
  };
  for (const Case& c : cases) {
    const std::vector<kv::PixelRect> left = rect_subtract(a, c.cut);
    EXPECT_EQ(left, c.left) << c.cut.x << "," << c.cut.y;
    std::uint64_t area = 0;
    for (const kv::PixelRect& r : left) area += std::uint64_t{r.width} * r.height;
    const kv::PixelRect in = rect_intersection(a, c.cut);
    EXPECT_EQ(area + std::uint64_t{in.width} * in.height, 200u);
  }
}

TEST_F(Facade, TextureCopiesOfMatchingTextures) {
  TextureDesc d;
  d.label = "copy source";
  d.width = d.height = 16;
  d.usage = kRenderAttachment | kTextureCopySrc;
  const Texture src = create_texture(device(), d);
  d.label = "copy destination";
  d.usage = kTextureCopyDst | kTextureBinding;
  const Texture dst = create_texture(device(), d);
  const std::uint8_t red[4] = {200, 10, 20, 255}, blue[4] = {0, 0, 250, 255};
  glClearTexImage(src->name, 0, GL_RGBA, GL_UNSIGNED_BYTE, red);
  glClearTexImage(dst->name, 0, GL_RGBA, GL_UNSIGNED_BYTE, blue);
  const std::uint64_t copies = device().counters.copies;
  copy_texture_to_texture(device(), src, dst, 8, 4);
  EXPECT_EQ(device().counters.copies, copies + 1);
  const RgbaImage img = read_texture(dst, 16, 16);
  EXPECT_TRUE(pixel_near(img, 7, 3, {200, 10, 20}, 0));
  EXPECT_TRUE(pixel_near(img, 8, 3, {0, 0, 250}, 0));
  EXPECT_TRUE(pixel_near(img, 7, 4, {0, 0, 250}, 0));
  EXPECT_EQ(new_errors(), 0u);
  // Another format, or a source without copy usage: refused and reported.
  d.format = TextureFormat::Rgba8Unorm;
  copy_texture_to_texture(device(), src, create_texture(device(), d), 8, 8);
  copy_texture_to_texture(device(), dst, dst, 8, 8);
  EXPECT_EQ(new_errors(), 2u);
  EXPECT_EQ(device().counters.copies, copies + 1);
}

std::mutex g_records_mutex;
std::vector<std::string> g_records;
void record(std::string_view kind, std::string_view message) {
  std::lock_guard lock(g_records_mutex);
  g_records.emplace_back(std::string(kind) + "|" + std::string(message));
}

TEST(GpuErrors, OneRecordPerDistinctMessageWithBacktrace) {
  set_gpu_crash_writer(&record);
  const std::uint64_t before = gpu_error_count();
  on_gpu_error("test: first distinct message");
  on_gpu_error("test: first distinct message");
  on_gpu_error("test: second distinct message");
  set_gpu_crash_writer(nullptr);
  EXPECT_EQ(gpu_error_count() - before, 3u);
  ASSERT_EQ(g_records.size(), 2u);
  EXPECT_TRUE(g_records[0].starts_with("GPU|test: first distinct message\n\nBacktrace:\n"));
  EXPECT_GT(g_records[0].size(),
            std::string("GPU|test: first distinct message\n\nBacktrace:\n").size());
  EXPECT_TRUE(g_records[1].starts_with("GPU|test: second distinct message"));
}

TEST_F(Facade, GlErrorsReachTheHook) {
  const std::uint64_t before = gpu_error_count();
  glEnable(0x1234);  // not a capability: GL_INVALID_ENUM
  EXPECT_EQ(gpu_error_count() - before, 1u);
}

}  // namespace
}  // namespace kv::test
