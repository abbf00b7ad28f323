// Shader behaviour drawn through single pipelines: thin bands widened toward 1.8 pixels, and
// the XOR comparison's colours on dark and light backgrounds.
#include <cmath>

#include "gl_test_support.h"
#include "render/gl/gl_api.h"
#include "render/gl/gpu_pass.h"
#include "render/gl/shader_formats.h"

namespace kv::test {
namespace {

// Two tests draw through pipelines of the shared renderer into small textures, read them back and
// compare pixels with numbers worked out on the CPU. For the layer mesh, band builds one quad
// whose vertices carry their own widening data, and the sum of alpha down a column gives the drawn
// width. For the XOR composite, two masks of flat cells go in, and the blend rules are repeated in
// doubles to predict the colour of each cell. In both, the RenderPass lives in an inner scope, so
// it is destroyed before the texture is read.
template <class T>
std::span<const std::byte> bytes_of(const T& v) {
  // The span points at v itself and owns nothing, so v has to outlive its use; the callers here
  // pass named locals.
  return std::as_bytes(std::span<const T, 1>(&v, 1));
}

class Shaders : public GlTest {
 protected:
  Texture target(std::uint32_t w, std::uint32_t h, std::uint32_t samples, std::uint32_t usage) {
    TextureDesc d;
    d.label = "test target";
    d.width = w;
    d.height = h;
    d.samples = samples;
    d.usage = usage;
    return create_texture(device(), d);
  }
  // The values of u are read during this call, so fill it in before; later changes to u need a new
  // group.
  BindGroup uniforms_group(const Uniforms& u) {
    const Buffer b = create_buffer_init(device(), "test uniforms", kBufferUniform, bytes_of(u));
    return create_bind_group("test uniforms", shared_renderer().uniform_bgl, {buffer_entry(0, b)});
  }
};

// A horizontal band across the target: the lower edge fixed at y = 0 or moving down, the
// upper edge at y = base width moving up (mm; 0.02 mm per pixel).
ColorMesh band(float base_mm, float max_extra_mm, bool open_stroke) {
  // The vertex fields are reused: position z holds the base width, normal xy the direction in
  // which an edge may move, and normal z the largest extra width, negated. Both widths are in mm.
  ColorMesh m;
  const Rgba c{1, 1, 1, 1};
  const float lo = open_stroke ? -base_mm / 2 : 0.0f;
  const float hi = open_stroke ? base_mm / 2 : base_mm;
  // With 0.5 on each side a stroke gains as much in total as a border does on its one moving edge:
  // from 0.5 to 1.8 pixels, each side moves 0.65.
  const float k = open_stroke ? 0.5f : 1.0f;  // a stroke moves both sides by half
  const Vec3f fixed{0, 0, 1};
  const Vec3f down{0, -k, -max_extra_mm};
  const Vec3f up{0, k, -max_extra_mm};
  // The band is 4 mm long and the target 64 x 0.02 = 1.28 mm wide, so the ends stay out of the
  // picture and a middle column sees nothing but the two long edges.
  for (float x : {-2.0f, 2.0f}) {
    m.vertices.push_back({{x, lo, base_mm}, open_stroke ? down : fixed, c});
    m.vertices.push_back({{x, hi, base_mm}, up, c});
  }
  // Vertices 0 and 1 are the lower and upper left, 2 and 3 the lower and upper right; both
  // triangles run counter-clockwise with y up.
  m.indices = {0, 2, 3, 0, 3, 1};
  return m;
}

TEST_F(Shaders, ThinBandsWidenTowardOnePointEightPixels) {
  constexpr float kPx = 0.02f;  // mm per pixel
  struct Case {
    const char* name;
    float base_px, max_extra_px;
    bool stroke;
    double expected_px;
  };
  // A band below 1.8 pixels grows to 1.8 unless its stored maximum stops it first: 0.5 + 1.3 = 1.8
  // with 10 to spare, but 0.5 + 0.2 = 0.7 with a maximum of 0.2. At 3.0 it is already wide enough.
  const Case cases[] = {
      {"half-pixel border", 0.5f, 10.0f, false, 1.8},
      {"wide border does not move", 3.0f, 10.0f, false, 3.0},
      {"widening capped by the stored maximum", 0.5f, 0.2f, false, 0.7},
      {"open stroke widens on both sides", 0.5f, 10.0f, true, 1.8},
  };
  SceneRenderer& r = shared_renderer();
  const Texture msaa = target(64, 32, 4, kRenderAttachment);
  const Texture resolved = target(64, 32, 1, kRenderAttachment | kTextureCopySrc);
  Uniforms u;
  u.view_proj = ortho_2d(0, 0.1f, kPx, 64, 32);
  // The fourth component carries mm per pixel, which the widening needs to turn 1.8 pixels into
  // mm.
  u.camera_pos = {0, 0, 5, kPx};
  const BindGroup scene = uniforms_group(u);
  const Vec2f zero{0, 0};
  const Buffer inst = create_buffer_init(device(), "zero offset", kBufferVertex, bytes_of(zero));
  for (const Case& c : cases) {
    const ColorMesh m = band(c.base_px * kPx, c.max_extra_px * kPx, c.stroke);
    const Buffer vb = create_buffer_with(device(), "band", kBufferVertex, std::span(m.vertices));
    const Buffer ib = create_buffer_with(device(), "band", kBufferIndex, std::span(m.indices));
    {
      RenderPassDesc d;
      d.label = "band";
      d.color.view = create_view(msaa);
      d.color.resolve_target = create_view(resolved);
      // Clearing to zero alpha makes the alpha read back later the coverage of the band alone.
      d.color.clear_value = {0, 0, 0, 0};
      d.color.store = StoreOp::Discard;
      RenderPass pass(device(), d);
      pass.set_pipeline(r.pipeline(PipelineId::LayerMesh));
      pass.set_bind_group(0, scene);
      pass.set_vertex_buffer(0, vb);
      pass.set_vertex_buffer(1, inst);
      pass.set_index_buffer(ib);
      pass.draw_indexed(6);
    }
    const RgbaImage img = read_texture(resolved, 64, 32);
    double column = 0;
    // Alpha is stored linearly, so alpha / 255 is the covered part of a pixel and the column sum
    // is the width in pixels. Four samples give coverage in quarters, hence the tolerance of 0.3.
    for (int y = 0; y < 32; ++y) column += img.pixel(32, y)[3] / 255.0;
    EXPECT_NEAR(column, c.expected_px, 0.3) << c.name;
  }
  EXPECT_EQ(new_errors(), 0u);
}

TEST_F(Shaders, XorComparisonColours) {
  SceneRenderer& r = shared_renderer();
  struct Cell {
    const char* name;
    std::array<std::uint8_t, 4> ours, ref;  // stored bytes (rgb sRGB, alpha linear)
  };
  const Cell cells[] = {
      {"neither", {0, 0, 0, 0}, {0, 0, 0, 0}},
      {"both", {0, 0, 0, 255}, {255, 0, 0, 255}},
      {"ours only", {0, 0, 0, 255}, {0, 0, 0, 0}},
      {"reference only", {0, 0, 0, 0}, {255, 0, 0, 255}},
      {"matched, coverages differ", {0, 0, 0, 140}, {255, 255, 0, 255}},
      {"edge jitter merged", {0, 0, 0, 128}, {0, 0, 0, 153}},
      {"difference too large to merge", {0, 0, 0, 255}, {0, 0, 0, 90}},
      {"below 0.01 never merged", {0, 0, 0, 2}, {0, 0, 0, 30}},
  };
  // Eight cells of 8 x 8 pixels make a 64 x 8 mask; each cell is flat, so its centre is clear of
  // its neighbours.
  const std::uint32_t n = std::size(cells), cell = 8;
  TextureDesc d;
  d.label = "mask";
  d.width = n * cell;
  d.height = cell;
  d.usage = kTextureBinding | kRenderAttachment;
  const Texture ours = create_texture(device(), d), ref = create_texture(device(), d);
  for (std::uint32_t i = 0; i < n; ++i) {
    glClearTexSubImage(ours->name, 0, static_cast<GLint>(i * cell), 0, 0, cell, cell, 1, GL_RGBA,
                       GL_UNSIGNED_BYTE, cells[i].ours.data());
    glClearTexSubImage(ref->name, 0, static_cast<GLint>(i * cell), 0, 0, cell, cell, 1, GL_RGBA,
                       GL_UNSIGNED_BYTE, cells[i].ref.data());
  }
  const Texture out = target(n * cell, cell, 1, kRenderAttachment);
  struct Palette {
    std::array<double, 3> bg, both, ours, ref;
  };
  const Palette dark{
      {0.068, 0.072, 0.082}, {0.11, 0.125, 0.15}, {0.02, 0.62, 0.92}, {0.95, 0.06, 0.08}};
  const Palette light{
      {0.92, 0.93, 0.95}, {0.35, 0.37, 0.41}, {0.01, 0.36, 0.88}, {0.85, 0.03, 0.05}};
  for (const Palette* pal : {&dark, &light}) {
    Uniforms u;
    // This pipeline takes the background colour from the first three components of camera_pos,
    // which hold a position in the band test.
    u.camera_pos = {static_cast<float>(pal->bg[0]), static_cast<float>(pal->bg[1]),
                    static_cast<float>(pal->bg[2]), 1};
    const Buffer ub = create_buffer_init(device(), "kv_xor_uniform", kBufferUniform, bytes_of(u));
    // Binding 0 is the own mask and 3 the reference; exchanging them would exchange the blue and
    // red differences.
    const BindGroup bg = create_bind_group(
        "kv_xor_diff_bg", r.xor_diff_bgl,
        {view_entry(0, create_view(ours)), buffer_entry(2, ub), view_entry(3, create_view(ref))});
    {
      RenderPassDesc pd;
      pd.label = "kv_2d_xor_diff_composite";
      pd.color.view = create_view(out);
      pd.color.clear_value = {0, 0, 0, 0};
      RenderPass pass(device(), pd);
      pass.set_pipeline(r.pipeline(PipelineId::XorDiff2d));
      pass.set_bind_group(0, bg);
      pass.draw(3);
    }
    const RgbaImage img = read_texture(out, n * cell, cell);
    save_png(img, pal == &dark ? "xor_dark" : "xor_light");
    for (std::uint32_t i = 0; i < n; ++i) {
      // The comparison rules on the decoded samples.
      const double a = std::max(cells[i].ours[0] ? srgb_to_linear(cells[i].ours[0]) : 0.0,
                                cells[i].ours[3] / 255.0);
      // Coverage is the larger of decoded red and alpha, so a mask that has just one of them
      // filled still counts.
      const double b = std::max(srgb_to_linear(cells[i].ref[0]), cells[i].ref[3] / 255.0);
      // Green in the reference mask marks a matched pair; the larger coverage then becomes all
      // overlap, so 140/255 against 1 gives 1 and no difference.
      const bool matched = srgb_to_linear(cells[i].ref[1]) > 0.05;
      double both = std::min(a, b), mine = std::max(a - b, 0.0), theirs = std::max(b - a, 0.0);
      if (matched) {
        both = std::max(a, b);
        mine = theirs = 0;
      } else if (a > 0.01 && b > 0.01 && std::abs(a - b) < 0.16) {
        // 128 and 153 decode to 0.502 and 0.6; they differ by 0.098, under 0.16, and merge to
        // 0.551. 2 and 30 differ by 0.11, but 0.0078 is under 0.01, so that difference stays.
        both = (a + b) / 2;
        mine = theirs = 0;
      }
      const double w = std::max(1 - (both + mine + theirs), 0.0);
      std::array<int, 3> rgb{};
      for (int c = 0; c < 3; ++c) {
        // The mix is made in linear light and encoded to sRGB last; mixing encoded bytes would
        // give other values at partial coverage.
        rgb[c] = srgb_byte(pal->bg[c] * w + pal->both[c] * both + pal->ours[c] * mine +
                           pal->ref[c] * theirs);
      }
      EXPECT_TRUE(pixel_near(img, static_cast<int>(i * cell + 4), 4, rgb, 1))
          << cells[i].name << (pal == &dark ? " (dark)" : " (light)");
    }
  }
  EXPECT_EQ(new_errors(), 0u);
}

}  // namespace
}  // namespace kv::test
