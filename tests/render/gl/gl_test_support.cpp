#include "gl_test_support.h"

#include <png.h>

#include <cmath>
#include <cstdlib>

#include "render/gl/gl_api.h"
#include "render/gl/gpu_error.h"

namespace kv::test {
namespace {

// Mesa's software driver keeps what it builds for the shaders it has run (llvmpipe's
// compiled variants and their caches) until it is unloaded, and the EGL display is never
// terminated, so the driver stays loaded: LeakSanitizer would report those blocks at exit.
// Suppressed by the driver's library only; nothing of our own code.
extern "C" const char* __lsan_default_suppressions() { return "leak:swrast_dri.so\n"; }

struct Shared {
  std::unique_ptr<HeadlessContext> context;
  std::unique_ptr<GpuDevice> device;
  std::unique_ptr<SceneRenderer> renderer;
  std::string error;
  bool tried = false;
};

Shared& shared() {
  static Shared s;
  if (!s.tried) {
    s.tried = true;
    // The software rasteriser whatever GPU the machine has, with few threads: CTest runs
    // several test programs at once.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    setenv("LP_NUM_THREADS", "2", 0);
    s.context = HeadlessContext::create(&s.error);
    if (s.context && s.context->make_current()) s.device = std::make_unique<GpuDevice>();
  }
  return s;
}

}  // namespace

void GlTest::SetUp() {
  Shared& s = shared();
  if (!s.device) GTEST_SKIP() << "no headless OpenGL 4.5: " << s.error;
  s.context->make_current();
  s.device->limits = GpuLimits{};
  s.device->limits.max_texture_dimension_2d = 8192;
  errors_at_start_ = gpu_error_count();
}

void GlTest::TearDown() {}

std::uint64_t GlTest::new_errors() const { return gpu_error_count() - errors_at_start_; }

HeadlessContext* GlTest::context() { return shared().context.get(); }
GpuDevice& GlTest::device() { return *shared().device; }

SceneRenderer& GlTest::shared_renderer() {
  Shared& s = shared();
  if (!s.renderer) s.renderer = create_scene_renderer(*s.device, TextureFormat::Rgba8Unorm);
  return *s.renderer;
}

RgbaImage read_texture(const Texture& texture, std::uint32_t width, std::uint32_t height) {
  RgbaImage image;
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  image.rgba.assign(static_cast<std::size_t>(width) * height * 4, 0);
  // Raw stored bytes, whatever a pass left enabled.
  glDisable(GL_FRAMEBUFFER_SRGB);
  if (shared().device) shared().device->invalidate_state();
  GLuint fbo = 0;
  glCreateFramebuffers(1, &fbo);
  glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, texture->name, 0);
  glNamedFramebufferReadBuffer(fbo, GL_COLOR_ATTACHMENT0);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // Off-screen targets are drawn with row 0 at the top, so the rows come out top first.
  glReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_RGBA,
               GL_UNSIGNED_BYTE, image.rgba.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fbo);
  return image;
}

std::filesystem::path save_png(const RgbaImage& image, const std::string& name) {
  const std::filesystem::path dir = std::filesystem::current_path() / "render_out";
  std::filesystem::create_directories(dir);
  const std::filesystem::path path = dir / (name + ".png");
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGBA;
  png_image_write_to_file(&png, path.c_str(), 0, image.rgba.data(), 0, nullptr);
  return path;
}

int srgb_byte(double c) {
  c = std::clamp(c, 0.0, 1.0);
  const double s = c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
  return static_cast<int>(std::lround(s * 255.0));
}

double srgb_to_linear(int byte) {
  const double s = byte / 255.0;
  return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
}

Mat4f ortho_2d(float cx, float cy, float mm_per_px, std::uint32_t w, std::uint32_t h) {
  const float sx = 2.0f / (static_cast<float>(w) * mm_per_px);
  const float sy = 2.0f / (static_cast<float>(h) * mm_per_px);
  return {sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, 1, 0, -cx * sx, -cy * sy, 0, 1};
}

ViewportCallback payload_2d(SharedRenderScene scene, std::uint64_t generation, float cx, float cy,
                            float mm_per_px, std::uint32_t w, std::uint32_t h) {
  ViewportCallback p;
  p.view_proj = ortho_2d(cx, cy, mm_per_px, w, h);
  p.clear_color = kDarkClear;
  const float hw = static_cast<float>(w) * mm_per_px / 2,
              hh = static_cast<float>(h) * mm_per_px / 2;
  p.visible_rect = {cx - hw, cy - hh, cx + hw, cy + hh};
  p.view_id = 0;
  p.scene_generation = generation;
  p.width_px = w;
  p.height_px = h;
  p.scene = std::move(scene);
  p.camera_pos = {cx, cy, 5.0f};
  return p;
}

::testing::AssertionResult pixel_near(const RgbaImage& image, int x, int y, std::array<int, 3> rgb,
                                      int tolerance) {
  const std::uint8_t* p = image.pixel(x, y);
  for (int c = 0; c < 3; ++c) {
    if (std::abs(p[c] - rgb[c]) > tolerance) {
      return ::testing::AssertionFailure()
             << "pixel (" << x << ", " << y << ") is (" << int(p[0]) << ", " << int(p[1]) << ", "
             << int(p[2]) << "), expected (" << rgb[0] << ", " << rgb[1] << ", " << rgb[2] << ") ± "
             << tolerance;
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace kv::test
