/*
 * Builds shader programs and pipelines and puts a pipeline's state into GL. Creating a pipeline
 * only checks and stores its description; its vertex array is made when apply_pipeline first meets
 * it. apply_pipeline goes through the device's GlStateCache and sends what differs from the last
 * values, so a GL call that bypasses the cache would leave the two out of step. Creation errors
 * are reported, but the object is still returned, and a program's linked flag tells whether it can
 * be used.
 */
#include "render/gl/gpu_pipeline.h"

#include <fmt/format.h>

#include <string>

#include "render/gl/gl_formats.h"

namespace kv {
namespace {

std::string shader_log(GLuint shader) {
  GLint n = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &n);
  // The length GL gives includes the terminating null. At least one byte is allocated, so an empty
  // log still gives a valid string, and returning through c_str() drops the terminator.
  // program_log works the same way.
  std::string log(static_cast<std::size_t>(std::max(n, 1)), '\0');
  glGetShaderInfoLog(shader, n, nullptr, log.data());
  return log.c_str();
}

std::string program_log(GLuint program) {
  GLint n = 0;
  glGetProgramiv(program, GL_INFO_LOG_LENGTH, &n);
  std::string log(static_cast<std::size_t>(std::max(n, 1)), '\0');
  glGetProgramInfoLog(program, n, nullptr, log.data());
  return log.c_str();
}

GLuint compile(GLenum stage, std::string_view source, const std::string& label, bool& ok) {
  const GLuint shader = glCreateShader(stage);
  const GLchar* text = source.data();
  // The length is passed explicitly because a string_view need not end in a null.
  const GLint length = static_cast<GLint>(source.size());
  glShaderSource(shader, 1, &text, &length);
  glCompileShader(shader);
  GLint status = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
  if (status != GL_TRUE) {
    report_gpu_error(fmt::format("shader {} ({}): {}", label,
                                 stage == GL_VERTEX_SHADER ? "vertex" : "fragment",
                                 shader_log(shader)));
    // Only ever set to false, so one flag can serve both stages. The shader is returned even then,
    // and the caller attaches and deletes it as usual.
    ok = false;
  }
  return shader;
}

}  // namespace

GpuProgram::~GpuProgram() {
  if (name) glDeleteProgram(name);
}

Program create_program(std::string label, std::string_view vertex_source,
                       std::string_view fragment_source) {
  auto p = std::make_shared<GpuProgram>();
  p->label = std::move(label);
  bool ok = true;
  const GLuint vs = compile(GL_VERTEX_SHADER, vertex_source, p->label, ok);
  const GLuint fs = compile(GL_FRAGMENT_SHADER, fragment_source, p->label, ok);
  p->name = glCreateProgram();
  glAttachShader(p->name, vs);
  glAttachShader(p->name, fs);
  glLinkProgram(p->name);
  // A shader deleted while attached lives on until it is detached, so detaching first frees it at
  // once; the linked program no longer needs it.
  glDetachShader(p->name, vs);
  glDetachShader(p->name, fs);
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint status = GL_FALSE;
  glGetProgramiv(p->name, GL_LINK_STATUS, &status);
  // After a compile error the link fails as a consequence, so only the compile error is reported.
  if (ok && status != GL_TRUE) {
    report_gpu_error(fmt::format("program {}: {}", p->label, program_log(p->name)));
  }
  p->linked = ok && status == GL_TRUE;
  glObjectLabel(GL_PROGRAM, p->name, -1, p->label.c_str());
  return p;
}

PipelineLayout create_pipeline_layout(std::string label, std::vector<BindGroupLayout> groups) {
  auto l = std::make_shared<GpuPipelineLayout>();
  l->label = std::move(label);
  l->groups = std::move(groups);
  return l;
}

GpuRenderPipeline::~GpuRenderPipeline() {
  if (vao) glDeleteVertexArrays(1, &vao);
}

RenderPipeline create_render_pipeline(RenderPipelineDesc desc) {
  auto p = std::make_shared<GpuRenderPipeline>();
  if (!desc.program || !desc.program->linked) {
    report_gpu_error(fmt::format("pipeline {}: its program did not link", desc.label));
  }
  if (desc.depth_stencil && !format_has_depth(desc.depth_stencil->format)) {
    report_gpu_error(fmt::format("pipeline {}: depth-stencil state on {}", desc.label,
                                 format_name(desc.depth_stencil->format)));
  }
  p->desc = std::move(desc);
  return p;
}

namespace {

// Stores formats, slots and step rates only. The buffers and their strides are attached by
// RenderPass before each draw, so one vertex array serves any buffers of this layout.
void make_vertex_array(const GpuRenderPipeline& p) {
  glCreateVertexArrays(1, &p.vao);
  for (std::size_t slot = 0; slot < p.desc.vertex_buffers.size(); ++slot) {
    const VertexBufferLayout& b = p.desc.vertex_buffers[slot];
    const auto s = static_cast<GLuint>(slot);
    for (const VertexAttribute& a : b.attributes) {
      glEnableVertexArrayAttrib(p.vao, a.location);
      glVertexArrayAttribFormat(p.vao, a.location, static_cast<GLint>(a.components), GL_FLOAT,
                                GL_FALSE, a.offset);
      glVertexArrayAttribBinding(p.vao, a.location, s);
    }
    // A divisor of 1 advances the slot once per instance, 0 once per vertex.
    glVertexArrayBindingDivisor(p.vao, s, b.step == VertexStep::Instance ? 1 : 0);
  }
  glObjectLabel(GL_VERTEX_ARRAY, p.vao, -1, p.desc.label.c_str());
}

}  // namespace

void apply_pipeline(GpuDevice& d, const GpuRenderPipeline& p, std::uint32_t stencil_reference) {
  const RenderPipelineDesc& desc = p.desc;
  GlStateCache& s = d.state;
  if (!p.vao) make_vertex_array(p);
  gl_use_program(d, desc.program ? desc.program->name : 0);
  gl_bind_vao(d, p.vao);

  gl_enable(s.blend, GL_BLEND, desc.blend.has_value());
  if (desc.blend) {
    const std::array<GLenum, 4> f{
        gl_blend_factor(desc.blend->color.src), gl_blend_factor(desc.blend->color.dst),
        gl_blend_factor(desc.blend->alpha.src), gl_blend_factor(desc.blend->alpha.dst)};
    // The equation is sent along with the factors and has no cache entry of its own, as it is the
    // same for every pipeline here. While blending is off, the factors stay as they were.
    if (s.blend_func != f) {
      glBlendEquation(GL_FUNC_ADD);
      glBlendFuncSeparate(f[0], f[1], f[2], f[3]);
      s.blend_func = f;
    }
  }
  gl_color_mask(d, desc.write_mask);

  const DepthStencilState* ds = desc.depth_stencil ? &*desc.depth_stencil : nullptr;
  // GL writes no depth while the depth test is off, so a pipeline that compares with Always but
  // writes depth still needs it on.
  const bool depth_test = ds && (ds->depth_compare != CompareFunction::Always || ds->depth_write);
  gl_enable(s.depth_test, GL_DEPTH_TEST, depth_test);
  if (depth_test) {
    const GLenum f = gl_compare(ds->depth_compare);
    if (s.depth_func != f) {
      glDepthFunc(f);
      s.depth_func = f;
    }
  }
  gl_depth_mask(d, ds && ds->depth_write);

  // The test is on only if it can reject fragments or change stencil values. Always with a write
  // mask of 0 leaves it off; Always with a mask of 0xFF and a face state other than the default
  // turns it on.
  const bool stencil_test = ds && format_has_stencil(ds->format) &&
                            (ds->stencil.compare != CompareFunction::Always ||
                             (ds->stencil_write_mask != 0 && ds->stencil != StencilFaceState{}));
  gl_enable(s.stencil_test, GL_STENCIL_TEST, stencil_test);
  if (stencil_test) {
    // The reference is cached with the function, so a change of the reference alone is enough to
    // send the call again, which set_stencil_reference relies on.
    const std::array<GLuint, 3> func{gl_compare(ds->stencil.compare), stencil_reference,
                                     ds->stencil_read_mask};
    if (s.stencil_func != func) {
      glStencilFunc(func[0], static_cast<GLint>(func[1]), func[2]);
      s.stencil_func = func;
    }
    const std::array<GLenum, 3> op{gl_stencil_op(ds->stencil.fail),
                                   gl_stencil_op(ds->stencil.depth_fail),
                                   gl_stencil_op(ds->stencil.pass)};
    if (s.stencil_op != op) {
      glStencilOp(op[0], op[1], op[2]);
      s.stencil_op = op;
    }
    gl_stencil_mask(d, ds->stencil_write_mask);
  }
  gl_enable(s.cull, GL_CULL_FACE, desc.cull == CullMode::Back);
  gl_enable(s.alpha_to_coverage, GL_SAMPLE_ALPHA_TO_COVERAGE, desc.alpha_to_coverage);
  gl_enable(s.framebuffer_srgb, GL_FRAMEBUFFER_SRGB, format_is_srgb(desc.target_format));
  ++d.counters.pipeline_binds;
}

}  // namespace kv
