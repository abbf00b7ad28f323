/*
 * Sets up the context's debug reporting and fixed state, then funnels later state changes through
 * setters that compare the request with the copy in GpuDevice::state and call GL only when they
 * differ. This works only while that copy matches the context: a direct GL call that changes
 * cached state makes a later setter skip a call that is needed. restore_gui_state uses the same
 * setters to hand the context back, so the copy stays correct across the handover.
 */
#include "render/gl/gpu_device.h"

#include <fmt/format.h>

#include <algorithm>
#include <string>

#include "render/gl/gpu_error.h"

namespace kv {
namespace {

void APIENTRY debug_message(GLenum /*source*/, GLenum type, GLuint /*id*/, GLenum /*severity*/,
                            GLsizei length, const GLchar* message, const void* /*user*/) {
  if (type != GL_DEBUG_TYPE_ERROR) return;  // performance notes and the like are not errors
  // A negative length means the message is null-terminated.
  const std::string_view text = length >= 0
                                    ? std::string_view(message, static_cast<std::size_t>(length))
                                    : std::string_view(message);
  on_gpu_error(fmt::format("GL error: {}", text));
}

}  // namespace

GpuDevice::GpuDevice() {
  GLint max_texture = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_texture);
  if (max_texture > 0) {
    // The limit is the smaller of the driver's value and 8192: 16384 gives 8192, 4096 stays 4096.
    // If the query yields nothing positive, the initial limit remains.
    limits.max_texture_dimension_2d =
        std::min<std::uint32_t>(static_cast<std::uint32_t>(max_texture), 8192);
  }
  glEnable(GL_DEBUG_OUTPUT);
  // Synchronous output runs the callback on the calling thread before the faulty GL call returns,
  // so the report comes in order with the calls.
  glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
  glDebugMessageCallback(&debug_message, nullptr);
  // Every polygon is a triangle of a list, counter-clockwise in front.
  glFrontFace(GL_CCW);
  // This only selects which faces are culled; culling itself is switched through the cached
  // GL_CULL_FACE flag.
  glCullFace(GL_BACK);
  glEnable(GL_MULTISAMPLE);
}

void report_gpu_error(std::string_view message) { on_gpu_error(message); }

// An empty optional equals neither true nor false, so the first request reaches GL whatever the
// context's state.
void gl_enable(std::optional<bool>& cached, GLenum cap, bool on) {
  if (cached == on) return;
  on ? glEnable(cap) : glDisable(cap);
  cached = on;
}

void gl_use_program(GpuDevice& d, GLuint program) {
  if (d.state.program == program) return;
  glUseProgram(program);
  d.state.program = program;
}

void gl_bind_vao(GpuDevice& d, GLuint vao) {
  if (d.state.vao == vao) return;
  glBindVertexArray(vao);
  d.state.vao = vao;
}

void gl_bind_draw_framebuffer(GpuDevice& d, GLuint fbo) {
  if (d.state.draw_framebuffer == fbo) return;
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
  d.state.draw_framebuffer = fbo;
}

// The mask limits colour clears as well as draws, so set it before either.
void gl_color_mask(GpuDevice& d, std::uint8_t mask) {
  if (d.state.color_mask == mask) return;
  glColorMask((mask & kWriteRed) != 0, (mask & kWriteGreen) != 0, (mask & kWriteBlue) != 0,
              (mask & kWriteAlpha) != 0);
  d.state.color_mask = mask;
}

void gl_depth_mask(GpuDevice& d, bool on) {
  if (d.state.depth_mask == on) return;
  glDepthMask(on ? GL_TRUE : GL_FALSE);
  d.state.depth_mask = on;
}

void gl_stencil_mask(GpuDevice& d, GLuint mask) {
  if (d.state.stencil_mask == mask) return;
  glStencilMask(mask);
  d.state.stencil_mask = mask;
}

void gl_scissor(GpuDevice& d, const PixelRect& r) {
  if (d.state.scissor == r) return;
  glScissor(static_cast<GLint>(r.x), static_cast<GLint>(r.y), static_cast<GLsizei>(r.width),
            static_cast<GLsizei>(r.height));
  d.state.scissor = r;
}

void gl_viewport(GpuDevice& d, const std::array<float, 6>& v) {
  if (d.state.viewport == v) return;
  // The indexed form takes floats, so fractional origins and sizes survive; v holds x, y, width,
  // height, then near and far depth.
  glViewportIndexedf(0, v[0], v[1], v[2], v[3]);
  glDepthRangeIndexed(0, v[4], v[5]);
  d.state.viewport = v;
}

// Switches the y direction and the clip depth range together, so projection matrices must match
// the mode. With depth range 0..1, a clip depth of 0 at w = 1 lands at 0 in upper-left mode and at
// 0.5 in the other.
void gl_clip_upper_left(GpuDevice& d, bool upper_left) {
  if (d.state.upper_left == upper_left) return;
  if (upper_left) {
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
  } else {
    glClipControl(GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
  }
  d.state.upper_left = upper_left;
}

void gl_blend_color(GpuDevice& d, const std::array<float, 4>& c) {
  if (d.state.blend_color == c) return;
  glBlendColor(c[0], c[1], c[2], c[3]);
  d.state.blend_color = c;
}

void restore_gui_state(GpuDevice& d) {
  GlStateCache& s = d.state;
  gl_clip_upper_left(d, false);
  gl_enable(s.scissor_test, GL_SCISSOR_TEST, false);
  gl_enable(s.blend, GL_BLEND, false);
  gl_enable(s.depth_test, GL_DEPTH_TEST, false);
  gl_enable(s.stencil_test, GL_STENCIL_TEST, false);
  gl_enable(s.cull, GL_CULL_FACE, false);
  gl_use_program(d, 0);
  gl_bind_vao(d, 0);
  // The write masks must be opened again because they also restrict glClear.
  gl_color_mask(d, kWriteAll);
  gl_depth_mask(d, true);
  gl_stencil_mask(d, 0xFF);
  gl_enable(d.state.framebuffer_srgb, GL_FRAMEBUFFER_SRGB, false);
  gl_enable(d.state.alpha_to_coverage, GL_SAMPLE_ALPHA_TO_COVERAGE, false);
  gl_blend_color(d, {0, 0, 0, 0});
  gl_bind_draw_framebuffer(d, 0);
  // The read binding has no cached copy, so it is reset unconditionally.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
}

}  // namespace kv
