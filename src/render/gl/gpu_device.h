#pragma once
// The GPU facade's device: one per OpenGL context, used only on the thread where that context
// is current. It holds the limits the renderer sizes its buffers and textures by, the counters
// that tests and benchmarks read (draws, passes, copies, buffer writes), and the cache of the
// context's fixed-function state through which pipelines and passes are applied by diffing:
// a value is sent to GL only when it differs from the last one sent. Code outside the facade
// that changes GL state (the GUI's own renderer) must be followed by invalidate_state().
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "render/gl/gl_api.h"
#include "render/gl/gpu_types.h"

namespace kv {

struct GpuLimits {
  // No GL query exists; the facade refuses larger buffers like a WebGPU device with its
  // default limit. Replaceable (tests use 4096).
  std::uint64_t max_buffer_size = 256ull << 20;
  std::uint32_t max_texture_dimension_2d = 8192;
};

struct GpuCounters {
  std::uint64_t draws = 0;
  std::uint64_t passes = 0;
  std::uint64_t copies = 0;
  std::uint64_t buffer_writes = 0;
  std::uint64_t pipeline_binds = 0;
};

// The last values sent to GL; an empty optional means unknown (sent on next use).
struct GlStateCache {
  std::optional<GLuint> program;
  std::optional<GLuint> vao;
  std::optional<GLuint> draw_framebuffer;
  std::optional<bool> blend;
  std::optional<std::array<GLenum, 4>> blend_func;  // src rgb, dst rgb, src alpha, dst alpha
  std::optional<std::array<float, 4>> blend_color;
  std::optional<std::uint8_t> color_mask;
  std::optional<bool> depth_test;
  std::optional<GLenum> depth_func;
  std::optional<bool> depth_mask;
  std::optional<bool> stencil_test;
  std::optional<std::array<GLuint, 3>> stencil_func;  // function, reference, read mask
  std::optional<std::array<GLenum, 3>> stencil_op;    // fail, depth fail, pass
  std::optional<GLuint> stencil_mask;
  std::optional<bool> cull;
  std::optional<bool> alpha_to_coverage;
  std::optional<bool> framebuffer_srgb;
  std::optional<bool> scissor_test;
  std::optional<PixelRect> scissor;
  std::optional<std::array<float, 6>> viewport;  // x, y, width, height, min depth, max depth
  std::optional<bool> upper_left;                // clip control of the off-screen passes
};

struct GpuDevice {
  // Reads the limits of the context current on this thread and installs the debug-message
  // hook that hands GL's errors to on_gpu_error.
  GpuDevice();

  GpuLimits limits;
  GpuCounters counters;
  GlStateCache state;

  // Forget every cached value (after foreign GL code ran).
  void invalidate_state() { state = {}; }
};

// Facade errors go the way of GL's own: to on_gpu_error.
void report_gpu_error(std::string_view message);

// State setters through the cache.
void gl_enable(std::optional<bool>& cached, GLenum cap, bool on);
void gl_use_program(GpuDevice& d, GLuint program);
void gl_bind_vao(GpuDevice& d, GLuint vao);
void gl_bind_draw_framebuffer(GpuDevice& d, GLuint fbo);
void gl_color_mask(GpuDevice& d, std::uint8_t mask);
void gl_depth_mask(GpuDevice& d, bool on);
void gl_stencil_mask(GpuDevice& d, GLuint mask);
void gl_scissor(GpuDevice& d, const PixelRect& r);
void gl_viewport(GpuDevice& d, const std::array<float, 6>& v);
void gl_clip_upper_left(GpuDevice& d, bool upper_left);
void gl_blend_color(GpuDevice& d, const std::array<float, 4>& c);

// Leaves the context in GL's defaults as far as the facade touches them, as the GUI's
// renderer expects it: default clip control; scissor, blending, depth and stencil tests and
// culling off; all colour writes, depth and stencil writes on; no sRGB encoding, no
// alpha-to-coverage, no blend constant; no program or vertex array; the default framebuffer
// bound.
void restore_gui_state(GpuDevice& d);

}  // namespace kv
