// Analytic pads as the apertures pass draws them: colour inside, half coverage on the edge,
// background outside, coverage sums equal to the shapes' areas (radius clamp, rotation, far
// zoom), and the picture the right way up off-screen and in the GUI.
#include <cmath>
#include <numbers>

#include "gl_test_support.h"
#include "render/gl/gl_api.h"
#include "render/gl/paint_callback.h"

namespace kv::test {
namespace {

class SdfPads : public GlTest {
 protected:
  RgbaImage render(std::vector<SdfInstanceIn> pads, float mm_per_px, std::uint32_t w,
                   std::uint32_t h, std::array<double, 4> clear = kDarkClear) {
    auto scene = std::make_shared<RenderScene>();
    scene->sdf_instances = std::move(pads);
    PaintResources res;
    res.renderer = create_scene_renderer(device(), TextureFormat::Rgba8Unorm);
    ViewportCallback p = payload_2d(scene, 1, 0, 0, mm_per_px, w, h);
    p.clear_color = clear;
    prepare(p, device(), res);
    return read_texture(res.renderer->view_2d.offscreen_color, w, h);
  }
  // Σ of the linear red channel: white pads on black give the covered area in pixels.
  static double coverage_sum(const RgbaImage& img) {
    double sum = 0;
    for (int y = 0; y < img.height; ++y) {
      for (int x = 0; x < img.width; ++x) sum += srgb_to_linear(img.pixel(x, y)[0]);
    }
    return sum;
  }
};

TEST_F(SdfPads, CentreEdgeOutside) {
  // 2 x 1 mm, its right edge through the centres of pixel column 150 (0.02 mm per pixel).
  const Rgba c{0.38f, 0.72f, 1.0f, 0.94f};
  const RgbaImage img = render({{{0.01f, 0}, {1.0f, 0.5f}, {0.0f, 0.0f}, c}}, 0.02f, 200, 100);
  save_png(img, "sdf_centre_edge_outside");
  const auto blend = [&](double a) {
    std::array<int, 3> out{};
    for (int i = 0; i < 3; ++i) {
      out[i] = srgb_byte(c[i] * a + kDarkClear[i] * (1 - a));
    }
    return out;
  };
  EXPECT_TRUE(pixel_near(img, 100, 50, blend(0.94)));
  EXPECT_TRUE(pixel_near(img, 150, 50, blend(0.94 * 0.5)));
  EXPECT_TRUE(pixel_near(img, 152, 50, blend(0.0)));
  EXPECT_TRUE(pixel_near(img, 100, 10, blend(0.0)));
  EXPECT_EQ(new_errors(), 0u);
}

TEST_F(SdfPads, CoverageSumsAreTheAreas) {
  constexpr float kMmPerPx = 0.02f;  // 50 px per mm
  const Rgba white{1, 1, 1, 1};
  struct Case {
    const char* name;
    SdfInstanceIn pad;
    double area_mm2;
    double tolerance_px;
  };
  const double pi = std::numbers::pi;
  const Case cases[] = {
      {"rectangle", {{0, 0}, {1.0f, 0.5f}, {0, 0}, white}, 2.0, 15},
      {"turned rectangle", {{0.1f, -0.2f}, {1.0f, 0.5f}, {0, 0.3f}, white}, 2.0, 15},
      {"quarter turn", {{0, 0}, {1.0f, 0.5f}, {0, static_cast<float>(pi / 2)}, white}, 2.0, 15},
      {"rounded rectangle", {{0, 0}, {1.0f, 0.5f}, {0.2f, 0}, white}, 2.0 - (4 - pi) * 0.04, 15},
      {"obround", {{0, 0}, {1.0f, 0.4f}, {0.4f, 0}, white}, (2.0 - 0.8) * 0.8 + pi * 0.16, 15},
      {"radius clamped to a circle", {{0, 0}, {0.5f, 0.5f}, {5.0f, 0}, white}, pi * 0.25, 10},
  };
  for (const Case& c : cases) {
    const RgbaImage img = render({c.pad}, kMmPerPx, 160, 160, {0, 0, 0, 1});
    EXPECT_NEAR(coverage_sum(img), c.area_mm2 * 2500.0, c.tolerance_px) << c.name;
  }
  const RgbaImage circle =
      render({{{0, 0}, {0.5f, 0.5f}, {5.0f, 0}, white}}, kMmPerPx, 160, 160, {0, 0, 0, 1});
  save_png(circle, "sdf_radius_clamp");
  // Inside the square but outside the circle: background; inside the circle: white.
  EXPECT_TRUE(pixel_near(circle, 80 + 22, 80 - 22, {0, 0, 0}, 1));
  EXPECT_TRUE(pixel_near(circle, 80 + 14, 80 - 14, {255, 255, 255}, 1));
}

TEST_F(SdfPads, FarZoomKeepsSmallPadsVisible) {
  // A 0.04 mm pad at 0.25 mm per pixel: a sixth of a pixel wide, its quad grown by at least
  // three quarters of a pixel, so it is neither clipped nor lost.
  const RgbaImage img =
      render({{{0.0f, 0.0f}, {0.02f, 0.02f}, {0, 0}, {1, 1, 1, 1}}}, 0.25f, 64, 64, {0, 0, 0, 1});
  EXPECT_GT(coverage_sum(img), 0.02);
  int lit = 0;
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) lit += img.pixel(x, y)[0] > 0;
  }
  EXPECT_GE(lit, 1);
}

TEST_F(SdfPads, RightWayUpOffscreenAndOnScreen) {
  // One pad up and to the left of the centre.
  auto scene = std::make_shared<RenderScene>();
  scene->sdf_instances.push_back({{-1.5f, 0.7f}, {0.1f, 0.1f}, {0, 0}, {1, 1, 1, 1}});
  PaintResources res;
  res.renderer = create_scene_renderer(device(), TextureFormat::Rgba8Unorm);
  const ViewportCallback p = payload_2d(scene, 1, 0, 0, 0.02f, 200, 100);
  prepare(p, device(), res);
  const RgbaImage off = read_texture(res.renderer->view_2d.offscreen_color, 200, 100);
  EXPECT_TRUE(pixel_near(off, 25, 15, {255, 255, 255}));  // row 0 is the top
  EXPECT_TRUE(pixel_near(off, 25, 85, {74, 76, 81}));

  TextureDesc gui;
  gui.label = "gui";
  gui.width = 200;
  gui.height = 100;
  gui.format = TextureFormat::Rgba8Unorm;
  const Texture target = create_texture(device(), gui);
  GLuint fbo = 0;
  glCreateFramebuffers(1, &fbo);
  glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, target->name, 0);
  GuiPaintArea area;
  area.target = {fbo, TextureFormat::Rgba8Unorm};
  area.viewport = {0, 0, 200, 100};
  area.scissor = area.viewport;
  paint(p, device(), res, area);
  const RgbaImage shown = read_texture(target, 200, 100);  // GL window rows: 0 at the bottom
  glDeleteFramebuffers(1, &fbo);
  EXPECT_TRUE(pixel_near(shown, 25, 100 - 1 - 15, {255, 255, 255}));
  EXPECT_TRUE(pixel_near(shown, 25, 15, {17, 18, 21}));
}

}  // namespace
}  // namespace kv::test
