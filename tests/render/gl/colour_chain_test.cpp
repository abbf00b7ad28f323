// The colour chain of the 2-D view: linear clear colour and aperture colour, blended and
// stored in the sRGB off-screen image, then copied into a non-sRGB GUI target.
#include <chrono>

#include "gl_test_support.h"
#include "render/gl/paint_callback.h"

namespace kv::test {
namespace {

class ColourChain : public GlTest {};

TEST_F(ColourChain, ApertureOverDarkBackgroundOffscreen) {
  auto scene = std::make_shared<RenderScene>();
  // A 2 x 1 mm top-side aperture, unturned, corners 0.1 mm.
  scene->sdf_instances.push_back({{0, 0}, {1.0f, 0.5f}, {0.1f, 0.0f}, {0.38f, 0.72f, 1.0f, 0.94f}});
  PaintResources res;
  const auto t0 = std::chrono::steady_clock::now();
  res.renderer = create_scene_renderer(device(), TextureFormat::Rgba8Unorm);
  const auto t1 = std::chrono::steady_clock::now();
  const ViewportCallback p = payload_2d(scene, 7, 0, 0, 0.02f, 200, 100);
  prepare(p, device(), res);
  const auto t2 = std::chrono::steady_clock::now();
  const RgbaImage img = read_texture(res.renderer->view_2d.offscreen_color, 200, 100);
  save_png(img, "aperture_over_dark");
  std::printf("build %.1f ms, first frame %.1f ms\n",
              std::chrono::duration<double, std::milli>(t1 - t0).count(),
              std::chrono::duration<double, std::milli>(t2 - t1).count());
  EXPECT_TRUE(pixel_near(img, 100, 50, {162, 215, 249}));
  EXPECT_TRUE(pixel_near(img, 10, 10, {74, 76, 81}));
  EXPECT_EQ(new_errors(), 0u);
}

}  // namespace
}  // namespace kv::test
