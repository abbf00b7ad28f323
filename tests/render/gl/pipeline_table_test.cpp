// Every row of the pipeline table drawn once in a pass of its own kind: the blend and the
// colour writes against a known target colour, the stencil-layer rule (one draw per
// reference, reference written), depth tests and writes, back-face culling and
// alpha-to-coverage — each as the row names it, observed in the pixels.
#include <cmath>
#include <string>

#include "gl_test_support.h"
#include "render/gl/gl_api.h"
#include "render/gl/gpu_pass.h"
#include "render/gl/pipeline_table.h"
#include "render/gl/shader_formats.h"

namespace kv::test {
namespace {

template <class T>
std::span<const std::byte> bytes_of(const T& v) {
  return std::as_bytes(std::span<const T, 1>(&v, 1));
}

constexpr std::uint32_t kSize = 16;
constexpr float kMmPerPx = 0.04f;
constexpr std::array<double, 4> kDst{0.25, 0.5, 0.75, 0.5};  // the target before the draw
constexpr Rgba kSrc{0.8f, 0.2f, 0.4f, 0.6f};                 // colour fed to the shaders
constexpr double kConstant = 0.5;                            // blend constant of the pass
constexpr std::array<std::uint8_t, 4> kSourceTexel{200, 100, 50, 128};  // copy passes' source

using Rgbad = std::array<double, 4>;

class PipelineTable : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    if (IsSkipped()) return;
    SceneRenderer& r = shared_renderer();
    view_ = create_scene_buffers(device(), r.uniform_bgl,
                                 r.pipeline(PipelineId::FlatMeshStencil)->desc.layout->groups[1],
                                 "test view");
    LayerUniform lu;
    lu.color = kSrc;
    write_buffer(device(), view_.layer_uniform_ring, 0, bytes_of(lu));
    Uniforms u;
    u.view_proj = ortho_2d(0, 0, kMmPerPx, kSize, kSize);
    u.camera_pos = {0, 0, 5, kMmPerPx};
    write_buffer(device(), view_.uniforms, 0, bytes_of(u));
    // Copy passes: the source texture and its Uniforms (whole texture used; the cached-tile
    // quad's world rectangle covers the view).
    TextureDesc d;
    d.label = "source";
    d.width = d.height = kSize;
    d.usage = kTextureBinding | kRenderAttachment;
    source_ = create_texture(device(), d);
    glClearTexImage(source_->name, 0, GL_RGBA, GL_UNSIGNED_BYTE, kSourceTexel.data());
    Uniforms b;
    b.view_proj = u.view_proj;
    b.uv_scale = {-1, -1, 1, 1};
    blit_uniforms_ = create_buffer_init(device(), "blit uniforms", kBufferUniform, bytes_of(b));
    Uniforms x;
    x.camera_pos = {0.3f, 0.2f, 0.1f, 1};
    xor_uniforms_ = create_buffer_init(device(), "xor uniforms", kBufferUniform, bytes_of(x));
    copy_uniforms_ =
        create_buffer_init(device(), "copy uniforms", kBufferUniform, bytes_of(Uniforms{}));
  }

  Texture make(TextureFormat f, std::uint32_t samples, std::uint32_t usage) {
    TextureDesc d;
    d.label = "row target";
    d.width = d.height = kSize;
    d.format = f;
    d.samples = samples;
    d.usage = usage;
    return create_texture(device(), d);
  }

  // The source colour each fragment entry produces from the inputs bound by `bind`.
  static Rgbad source_colour(FragmentEntry fs) {
    const double s_r = srgb_to_linear(kSourceTexel[0]), s_g = srgb_to_linear(kSourceTexel[1]),
                 s_b = srgb_to_linear(kSourceTexel[2]), s_a = kSourceTexel[3] / 255.0;
    const Rgbad src{kSrc[0], kSrc[1], kSrc[2], kSrc[3]};
    switch (fs) {
      case FragmentEntry::fs_2d:
      case FragmentEntry::fs_sdf:
        return src;
      case FragmentEntry::fs_layer_mesh:
      case FragmentEntry::fs_flat_mesh:
      case FragmentEntry::fs_layer_sdf:
      case FragmentEntry::fs_layer_sdf_a2c:
      case FragmentEntry::fs_flat_sdf_premul:
      case FragmentEntry::fs_flat_sdf_a2c:
        return {src[0], src[1], src[2], 1};
      case FragmentEntry::fs_blit:
        return {s_r, s_g, s_b, s_a};
      case FragmentEntry::fs_composite:
        return {s_r * 0.5, s_g * 0.5, s_b * 0.5, s_a * 0.5};
      case FragmentEntry::fs_copy_r8:
        return {s_a, 0, 0, 1};
      case FragmentEntry::fs_downsample_r8:
        return {s_r, 0, 0, 1};
      case FragmentEntry::fs_layer_mask_quad:
        return {src[0], src[1], src[2], src[3] * s_r};
      case FragmentEntry::fs_xor_diff:
        return {0.3, 0.2, 0.1, 1};  // nothing covered: background
      case FragmentEntry::fs_3d:
        return {-1, -1, -1, -1};  // lit: checked by depth only
    }
    return {};
  }

  static Rgbad blend(BlendName b, const Rgbad& s, const Rgbad& d) {
    Rgbad o{};
    for (int c = 0; c < 4; ++c) {
      const bool alpha = c == 3;
      switch (b) {
        case BlendName::Replace:
        case BlendName::None:
          o[c] = s[c];
          break;
        case BlendName::Alpha:
          o[c] = alpha ? s[3] + d[3] * (1 - s[3]) : s[c] * s[3] + d[c] * (1 - s[3]);
          break;
        case BlendName::Premultiplied:
          o[c] = s[c] + d[c] * (1 - s[3]);
          break;
        case BlendName::Erase:
          o[c] = d[c] * (1 - s[3]);
          break;
        case BlendName::Constant:
          o[c] = alpha ? s[3] + d[3] * (1 - s[3]) : s[c] * kConstant + d[c] * (1 - kConstant);
          break;
        case BlendName::Keep:
          o[c] = d[c];
          break;
      }
    }
    return o;
  }

  // Binds what the row's entries read and draws: a quad over the whole target (mesh rows at
  // depth `z`, clockwise when asked), a pad covering it (or the edge pad), or the full-screen
  // and cached-tile draws of the copy rows.
  void draw(RenderPass& pass, const PipelineRow& row, float z, bool clockwise, bool edge_pad) {
    SceneRenderer& r = shared_renderer();
    pass.set_pipeline(r.pipeline(row.id));
    const std::uint32_t ring_offset[] = {0};
    switch (row.layout) {
      case LayoutName::Scene:
        pass.set_bind_group(0, view_.scene_bind_group);
        break;
      case LayoutName::FlatLayer:
        pass.set_bind_group(0, view_.scene_bind_group);
        pass.set_bind_group(1, view_.layer_uniform_bg, ring_offset);
        break;
      case LayoutName::Blit:
      case LayoutName::LayerMaskQuad:
        pass.set_bind_group(
            0, create_bind_group(
                   "test blit", r.blit_bgl,
                   {view_entry(0, create_view(source_)), sampler_entry(1, r.blit_sampler),
                    buffer_entry(2, row.vs == VertexEntry::vs_cache_quad ? blit_uniforms_
                                                                         : copy_uniforms_)}));
        if (row.layout == LayoutName::LayerMaskQuad) {
          pass.set_bind_group(1, view_.layer_uniform_bg, ring_offset);
        }
        break;
      case LayoutName::Comparison: {
        const TextureView empty =
            create_view(make(TextureFormat::Rgba8UnormSrgb, 1, kTextureBinding));
        pass.set_bind_group(
            0, create_bind_group(
                   "test xor", r.xor_diff_bgl,
                   {view_entry(0, empty), buffer_entry(2, xor_uniforms_), view_entry(3, empty)}));
        break;
      }
    }
    const float e = 1.0f;  // the quad's half extent, beyond the 0.32 mm half view
    switch (row.vertex) {
      case VertexLayoutName::Mesh: {
        std::vector<VertexIn> v;
        for (auto [x, y] : {std::pair{-e, -e}, {e, -e}, {e, e}, {-e, e}}) {
          v.push_back({{x, y, z}, {0, 0, 1}, kSrc});
        }
        const std::vector<std::uint32_t> idx = clockwise
                                                   ? std::vector<std::uint32_t>{0, 2, 1, 0, 3, 2}
                                                   : std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3};
        pass.set_vertex_buffer(0,
                               create_buffer_with(device(), "quad", kBufferVertex, std::span(v)));
        pass.set_vertex_buffer(1, view_.identity_inst);
        pass.set_index_buffer(create_buffer_with(device(), "quad", kBufferIndex, std::span(idx)));
        pass.draw_indexed(6);
        break;
      }
      case VertexLayoutName::FlatVertex: {
        const std::vector<Vec2f> v{{-e, -e}, {e, -e}, {e, e}, {-e, e}};
        const std::vector<std::uint32_t> idx{0, 1, 2, 0, 2, 3};
        pass.set_vertex_buffer(0,
                               create_buffer_with(device(), "flat", kBufferVertex, std::span(v)));
        pass.set_index_buffer(create_buffer_with(device(), "flat", kBufferIndex, std::span(idx)));
        pass.draw_indexed(6);
        break;
      }
      case VertexLayoutName::ColouredPad:
      case VertexLayoutName::FlatPad: {
        // Covering: a big pad. Edge: its right edge through the centres of pixel column 12.
        const float edge_x = (12.5f - kSize / 2.0f) * kMmPerPx;
        const SdfInstanceIn pad = edge_pad ? SdfInstanceIn{{edge_x - 5, 0}, {5, 5}, {0, 0}, kSrc}
                                           : SdfInstanceIn{{0, 0}, {5, 5}, {0, 0}, kSrc};
        if (row.vertex == VertexLayoutName::ColouredPad) {
          pass.set_vertex_buffer(0,
                                 create_buffer_init(device(), "pad", kBufferVertex, bytes_of(pad)));
        } else {
          const FlatSdfInstanceIn flat{pad.center, pad.half_size, pad.radius_rot};
          pass.set_vertex_buffer(
              0, create_buffer_init(device(), "pad", kBufferVertex, bytes_of(flat)));
        }
        pass.draw(6, 1);
        break;
      }
      case VertexLayoutName::LayerAlpha:
        pass.set_vertex_buffer(0, r.layer_alpha_vb);
        pass.draw(3, 1, 0, 50);  // step 50: alpha 0.5
        break;
      case VertexLayoutName::None:
        pass.draw(row.vs == VertexEntry::vs_cache_quad ? 6 : 3);
        break;
    }
  }

  struct Frame {
    Texture color, resolved, depth;
  };
  Frame frame_for(const PipelineRow& row) {
    const TextureFormat f = row.target == TargetName::Gui  ? TextureFormat::Rgba8Unorm
                            : row.target == TargetName::R8 ? TextureFormat::R8Unorm
                                                           : TextureFormat::Rgba8UnormSrgb;
    Frame fr;
    fr.color = make(f, row.samples, kRenderAttachment | kTextureBinding);
    if (row.samples > 1) fr.resolved = make(f, 1, kRenderAttachment | kTextureBinding);
    const auto ds = depth_stencil_state(row.depth_stencil);
    if (ds) fr.depth = make(ds->format, row.samples, kRenderAttachment);
    return fr;
  }

  // One pass over the frame: cleared first or loaded, then `body` draws.
  template <class F>
  RgbaImage pass_over(const Frame& fr, bool clear, float depth_clear, F&& body) {
    RenderPassDesc d;
    d.label = "row pass";
    d.color.view = create_view(fr.color);
    if (fr.resolved) d.color.resolve_target = create_view(fr.resolved);
    d.color.load = clear ? LoadOp::Clear : LoadOp::Load;
    d.color.clear_value = {kDst[0], kDst[1], kDst[2], kDst[3]};
    if (fr.depth) {
      DepthStencilAttachment ds;
      ds.view = create_view(fr.depth);
      ds.depth_load = clear ? LoadOp::Clear : LoadOp::Load;
      ds.stencil_load = clear ? LoadOp::Clear : LoadOp::Load;
      ds.depth_clear = depth_clear;
      ds.depth_store = ds.stencil_store = StoreOp::Store;
      d.depth_stencil = ds;
    }
    {
      RenderPass pass(device(), d);
      pass.set_blend_constant({kConstant, kConstant, kConstant, kConstant});
      body(pass);
    }
    return read_texture(fr.resolved ? fr.resolved : fr.color, kSize, kSize);
  }

  // The linear value of a stored channel of the row's target.
  static double channel(const RgbaImage& img, int x, int y, int c, TargetName t) {
    const int byte = img.pixel(x, y)[c];
    return (t == TargetName::Srgb && c < 3) ? srgb_to_linear(byte) : byte / 255.0;
  }
  static bool same_image(const RgbaImage& a, const RgbaImage& b) { return a.rgba == b.rgba; }

  ViewTargets view_;
  Texture source_;
  Buffer blit_uniforms_, xor_uniforms_, copy_uniforms_;
};

TEST_F(PipelineTable, EveryRowAsItsTableLineSays) {
  std::size_t rows = 0;
  for (const PipelineRow& row : pipeline_table()) {
    SCOPED_TRACE(row.label);
    ++rows;
    const Frame fr = frame_for(row);
    const bool is_3d = row.fs == FragmentEntry::fs_3d;
    const RgbaImage before = pass_over(fr, true, 1.0f, [](RenderPass&) {});
    const RgbaImage once = pass_over(fr, true, 1.0f, [&](RenderPass& p) {
      p.set_stencil_reference(1);
      draw(p, row, 0.5f, false, false);
    });
    if (!is_3d) {
      // Blend and writes: channels the row does not write keep the target's value.
      const Rgbad want = blend(row.blend, source_colour(row.fs), kDst);
      const int channels = row.target == TargetName::R8 ? 1 : 4;
      for (int c = 0; c < channels; ++c) {
        const bool written = (row.write_mask >> c) & 1;
        const double expected = written ? want[c] : kDst[c];
        EXPECT_NEAR(channel(once, 8, 8, c, row.target), expected, 0.012) << "channel " << c;
      }
    } else {
      EXPECT_FALSE(same_image(before, once)) << "the lit quad is drawn";
    }

    const DepthStencilName ds = row.depth_stencil;
    if (ds == DepthStencilName::StencilLayer) {
      // The same reference again: no second blend. A probe of the same reference is held off
      // by the reference this row wrote; a new reference draws.
      const PipelineRow& probe = pipeline_row(PipelineId::FlatMeshStencil);
      const RgbaImage twice = pass_over(fr, false, 1.0f, [&](RenderPass& p) {
        p.set_stencil_reference(1);
        draw(p, row, 0.5f, false, false);
        draw(p, probe, 0.5f, false, false);
      });
      EXPECT_TRUE(same_image(once, twice)) << "a reference colours a sample once";
      const RgbaImage other = pass_over(fr, false, 1.0f, [&](RenderPass& p) {
        p.set_stencil_reference(2);
        draw(p, probe, 0.5f, false, false);
      });
      EXPECT_FALSE(same_image(twice, other)) << "the next reference colours again";
    }
    if (ds == DepthStencilName::DepthOpaque || ds == DepthStencilName::DepthTransparent) {
      // Depth cleared to 0.6: a quad behind it (0.7) is hidden, one in front (0.5) drawn; a
      // second one at 0.55 is hidden only where the first wrote its depth.
      const RgbaImage behind =
          pass_over(fr, true, 0.6f, [&](RenderPass& p) { draw(p, row, 0.7f, false, false); });
      EXPECT_TRUE(same_image(before, behind)) << "LessEqual against the cleared depth";
      const RgbaImage front =
          pass_over(fr, true, 0.6f, [&](RenderPass& p) { draw(p, row, 0.5f, false, false); });
      const RgbaImage again =
          pass_over(fr, false, 0.6f, [&](RenderPass& p) { draw(p, row, 0.55f, false, false); });
      if (ds == DepthStencilName::DepthOpaque) {
        EXPECT_TRUE(same_image(front, again)) << "depth written";
      } else {
        EXPECT_FALSE(same_image(front, again)) << "depth not written";
      }
    }
    if (row.vertex == VertexLayoutName::Mesh && !same_image(before, once)) {
      const RgbaImage cw = pass_over(fr, true, 1.0f, [&](RenderPass& p) {
        p.set_stencil_reference(1);
        draw(p, row, 0.5f, true, false);
      });
      EXPECT_EQ(same_image(before, cw), row.cull_back) << "clockwise quad";
    }
    if (row.alpha_to_coverage && row.blend == BlendName::Constant) {
      // Half coverage on the pad's edge covers half the samples: the resolved pixel lies
      // halfway between the target and the constant-blended colour.
      const RgbaImage edge = pass_over(fr, true, 1.0f, [&](RenderPass& p) {
        p.set_stencil_reference(1);
        draw(p, row, 0.5f, false, true);
      });
      const Rgbad full = blend(row.blend, source_colour(row.fs), kDst);
      EXPECT_NEAR(channel(edge, 12, 8, 0, row.target), (full[0] + kDst[0]) / 2, 0.06);
      EXPECT_NEAR(channel(edge, 6, 8, 0, row.target), full[0], 0.012);
    }
  }
  EXPECT_EQ(rows, kPipelineCount);
  EXPECT_EQ(new_errors(), 0u);
}

}  // namespace
}  // namespace kv::test
