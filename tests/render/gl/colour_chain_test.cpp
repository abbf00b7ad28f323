// The colour chain of the 2-D view: the linear clear and aperture colours are blended in the
// sRGB off-screen image, and the copy into the non-sRGB GUI target shows the linear values.
#include "gl_test_support.h"
#include "render/gl/gl_api.h"
#include "render/gl/paint_callback.h"

namespace kv::test {
namespace {

class ColourChain : public GlTest {};

TEST_F(ColourChain, DarkCanvasAndApertureOffscreenAndOnScreen) {
  auto scene = std::make_shared<RenderScene>();
  // A 2 x 1 mm top-side aperture.
  scene->sdf_instances.push_back({{0, 0}, {1.0f, 0.5f}, {0.1f, 0.0f}, {0.38f, 0.72f, 1.0f, 0.94f}});
  PaintResources res;
  res.renderer = create_scene_renderer(device(), TextureFormat::Rgba8Unorm);
  const ViewportCallback p = payload_2d(scene, 7, 0, 0, 0.02f, 200, 100);
  prepare(p, device(), res);
  const RgbaImage off = read_texture(res.renderer->view_2d.offscreen_color, 200, 100);
  save_png(off, "colour_chain_offscreen");
  EXPECT_TRUE(pixel_near(off, 100, 50, {162, 215, 249}));
  EXPECT_TRUE(pixel_near(off, 10, 10, {74, 76, 81}));

  // The GUI's framebuffer: a plain 8-bit target, its own background behind the canvas.
  TextureDesc gui;
  gui.label = "gui";
  gui.width = 240;
  gui.height = 140;
  gui.format = TextureFormat::Rgba8Unorm;
  gui.usage = kRenderAttachment | kTextureBinding;
  const Texture target = create_texture(device(), gui);
  GLuint fbo = 0;
  glCreateFramebuffers(1, &fbo);
  glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, target->name, 0);
  const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
  glClearNamedFramebufferfv(fbo, GL_COLOR, 0, grey);
  // The canvas at (20, 20) from the top left, 200 x 100: GL rows from the bottom.
  GuiPaintArea area;
  area.target = {fbo, TextureFormat::Rgba8Unorm};
  area.viewport = {20, 20, 200, 100};
  area.scissor = area.viewport;
  paint(p, device(), res, area);
  RgbaImage shown = read_texture(target, 240, 140);  // GL rows: row 0 at the bottom here
  save_png(shown, "colour_chain_gui");
  glDeleteFramebuffers(1, &fbo);
  EXPECT_TRUE(pixel_near(shown, 30, 30, {17, 18, 21}));
  EXPECT_TRUE(pixel_near(shown, 120, 70, {92, 174, 240}));   // linear 0.3613, 0.6811, 0.9449
  EXPECT_TRUE(pixel_near(shown, 5, 5, {128, 128, 128}, 1));  // outside the callback area
  EXPECT_EQ(new_errors(), 0u);
}

}  // namespace
}  // namespace kv::test
