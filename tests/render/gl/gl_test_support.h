#pragma once
// The renderer's tests on a headless OpenGL context: one context and device per test
// program, fresh renderers where a test needs its own, read-back of targets into RGBA images
// (row 0 at the top) and PNG files to look at, sRGB arithmetic, and 2-D camera matrices.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "render/gl/frame_prepare.h"
#include "render/gl/gpu_device.h"
#include "render/gl/gpu_resources.h"
#include "render/gl/headless_context.h"
#include "render/gl/renderer_handoff.h"
#include "render/gl/scene_renderer.h"
#include "render/gl/viewport_callback.h"
#include "support/raster.h"

namespace kv::test {

// The context of the test program, current on the main thread; skips the test when the
// machine has no EGL / OpenGL 4.5.
class GlTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  static HeadlessContext* context();
  static GpuDevice& device();
  // A renderer built once per test program (its views carry state between tests; tests that
  // depend on a fresh view use a fresh renderer).
  static SceneRenderer& shared_renderer();
  std::uint64_t errors_at_start_ = 0;
  // GPU errors reported since SetUp.
  std::uint64_t new_errors() const;
};

RgbaImage read_texture(const Texture& texture, std::uint32_t width, std::uint32_t height);
// Writes a PNG next to the test program (under render_out/) and returns its path.
std::filesystem::path save_png(const RgbaImage& image, const std::string& name);

// The byte an sRGB target stores for a linear value.
int srgb_byte(double linear);
double srgb_to_linear(int byte);

// World (mm, y up) to clip for a w × h pixel target centred on (cx, cy), `mm_per_px` each.
Mat4f ortho_2d(float cx, float cy, float mm_per_px, std::uint32_t w, std::uint32_t h);

// A 2-D payload of the scene over that camera, clear colour of the dark theme.
ViewportCallback payload_2d(SharedRenderScene scene, std::uint64_t generation, float cx, float cy,
                            float mm_per_px, std::uint32_t w, std::uint32_t h);

inline constexpr std::array<double, 4> kDarkClear{0.068, 0.072, 0.082, 1.0};

// Asserts each channel within `tolerance`.
::testing::AssertionResult pixel_near(const RgbaImage& image, int x, int y, std::array<int, 3> rgb,
                                      int tolerance = 2);

}  // namespace kv::test
