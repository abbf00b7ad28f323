/*
 * Runs one render pass from construction to end(). The off-screen constructor checks the
 * attachments, builds a temporary framebuffer and clears what is to be cleared; the GUI
 * constructor only takes over a framebuffer it is given. Setters either send state to GL or record
 * it until a draw, and each draw first passes through ready_to_draw, which compares what is bound
 * with what the pipeline asks for. After a failed setup, or after end(), setters and draws do
 * nothing. end() resolves, invalidates and deletes, in that order.
 */
#include "render/gl/gpu_pass.h"

#include <fmt/format.h>

#include "render/gl/pixel_rect.h"

#include <vector>

namespace kv {
namespace {

// A discarded pass whose area covers at least 1 / kWholeClearShare of its attachments clears
// them whole (about where the two clears cost the same on llvmpipe).
constexpr std::uint64_t kWholeClearShare = 5;

// A renderbuffer has a single level, so the view's base_level matters only for textures.
void attach(GLuint fbo, GLenum point, const GpuTextureView& view) {
  const GpuTexture& t = *view.texture;
  if (t.renderbuffer) {
    glNamedFramebufferRenderbuffer(fbo, point, GL_RENDERBUFFER, t.name);
  } else {
    glNamedFramebufferTexture(fbo, point, t.name, static_cast<GLint>(view.base_level));
  }
}

// A combined format goes to the depth and the stencil point in one call. end() uses the same
// choice when the whole depth-stencil contents are discarded.
GLenum depth_point(TextureFormat f) {
  return format_has_stencil(f) ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
}

}  // namespace

// The checks stop at the first failure. Those made before the framebuffer exists leave fbo_ at 0,
// so end() has nothing to release; the later ones leave fbo_ set, and end() deletes it without
// resolving.
RenderPass::RenderPass(GpuDevice& device, const RenderPassDesc& desc)
    : device_(device), label_(desc.label), color_(desc.color), depth_stencil_(desc.depth_stencil) {
  ++device_.counters.passes;
  if (!color_.view || !color_.view->texture->name ||
      !(color_.view->texture->desc.usage & kRenderAttachment)) {
    fail("no colour attachment to render into");
    return;
  }
  const GpuTexture& ct = *color_.view->texture;
  color_format_ = ct.desc.format;
  samples_ = ct.desc.samples;
  width_ = color_.view->width();
  height_ = color_.view->height();
  const PixelRect whole{0, 0, width_, height_};
  // The area is cut to the attachment: on one 1440 pixels wide, an area at x 1400 with a width of
  // 100 keeps 40 columns.
  area_ = desc.area ? rect_intersection(*desc.area, whole) : whole;
  if (color_.resolve_target) {
    const GpuTexture& rt = *color_.resolve_target->texture;
    // The blit in end() copies the area one to one from many samples to one, so the source must be
    // multisampled and the target single-sampled, with the same format and size.
    if (samples_ == 1 || rt.desc.samples != 1 || rt.desc.format != color_format_ ||
        color_.resolve_target->width() != width_ || color_.resolve_target->height() != height_) {
      fail("resolve target does not match the multisampled attachment");
      return;
    }
  }
  glCreateFramebuffers(1, &fbo_);
  attach(fbo_, GL_COLOR_ATTACHMENT0, *color_.view);
  glNamedFramebufferDrawBuffer(fbo_, GL_COLOR_ATTACHMENT0);
  if (depth_stencil_) {
    const GpuTextureView& dv = *depth_stencil_->view;
    // Both attachments must agree in size and sample count, because the area, the viewport and the
    // pipeline check in set_pipeline use one set of values for the whole pass.
    if (!dv.texture->name || !format_has_depth(dv.texture->desc.format) ||
        dv.texture->desc.samples != samples_ || dv.width() != width_ || dv.height() != height_) {
      fail("depth-stencil attachment does not match the colour attachment");
      return;
    }
    depth_format_ = dv.texture->desc.format;
    attach(fbo_, depth_point(*depth_format_), dv);
  }
  if (glCheckNamedFramebufferStatus(fbo_, GL_DRAW_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    fail("framebuffer incomplete");
    return;
  }
  glObjectLabel(GL_FRAMEBUFFER, fbo_, -1, label_.c_str());
  gl_bind_draw_framebuffer(device_, fbo_);
  gl_clip_upper_left(device_, true);

  // Clears honour the scissor and the write masks: open both (to the area) before clearing.
  // Attachments whose contents end with the pass are cleared whole when the area is a large
  // part of them: Mesa clears a whole attachment tile by tile (1440 x 900 at 4x: 1.8 ms on
  // llvmpipe) but draws a scissored clear as a quad (490 x 900: 3.9 ms); outside the area
  // nothing of them is drawn, resolved or kept.
  GlStateCache& s = device_.state;
  // True when any attachment's contents outlive the pass. The stencil store operation counts only
  // when the format has stencil, since the description carries one either way.
  const bool kept =
      color_.store == StoreOp::Store ||
      (depth_stencil_ &&
       (depth_stencil_->depth_store == StoreOp::Store ||
        (format_has_stencil(*depth_format_) && depth_stencil_->stencil_store == StoreOp::Store)));
  const std::uint64_t area_px = std::uint64_t{area_.width} * area_.height;
  // For 1440 x 900 attachments (1,296,000 pixels), an area of 490 x 900 is 441,000 pixels, and
  // five times that is 2,205,000, so it is large. An area of 200 x 900 gives 900,000 and is not.
  // The products are taken in 64 bits so that big sizes do not wrap.
  const bool large = area_px * kWholeClearShare >= std::uint64_t{width_} * height_;
  // A kept attachment is cleared under the scissor whatever the area's size, or its pixels outside
  // the area would be lost.
  const bool partial = area_ != whole && (kept || !large);
  gl_enable(s.scissor_test, GL_SCISSOR_TEST, partial);
  if (partial) gl_scissor(device_, area_);
  // Set before the clear, because the clear colour is given in linear light and is encoded for an
  // sRGB target only while this is on.
  gl_enable(s.framebuffer_srgb, GL_FRAMEBUFFER_SRGB, format_is_srgb(color_format_));
  if (color_.load == LoadOp::Clear) {
    gl_color_mask(device_, kWriteAll);
    const float c[4] = {
        static_cast<float>(color_.clear_value.r), static_cast<float>(color_.clear_value.g),
        static_cast<float>(color_.clear_value.b), static_cast<float>(color_.clear_value.a)};
    glClearNamedFramebufferfv(fbo_, GL_COLOR, 0, c);
  }
  if (depth_stencil_) {
    const bool depth_clear = depth_stencil_->depth_load == LoadOp::Clear;
    const bool stencil_clear =
        format_has_stencil(*depth_format_) && depth_stencil_->stencil_load == LoadOp::Clear;
    if (depth_clear) gl_depth_mask(device_, true);
    if (stencil_clear) gl_stencil_mask(device_, 0xFF);
    // One call clears both planes of a combined format. When only one is to be cleared, the
    // separate calls below leave the loaded contents of the other alone.
    if (depth_clear && stencil_clear) {
      glClearNamedFramebufferfi(fbo_, GL_DEPTH_STENCIL, 0, depth_stencil_->depth_clear,
                                static_cast<GLint>(depth_stencil_->stencil_clear));
    } else if (depth_clear) {
      glClearNamedFramebufferfv(fbo_, GL_DEPTH, 0, &depth_stencil_->depth_clear);
    } else if (stencil_clear) {
      const GLint st = static_cast<GLint>(depth_stencil_->stencil_clear);
      glClearNamedFramebufferiv(fbo_, GL_STENCIL, 0, &st);
    }
  }
  // From here the scissor test stays on for the rest of the pass, even if the clear ran without
  // it, and holds the draws inside the area.
  gl_enable(s.scissor_test, GL_SCISSOR_TEST, true);
  gl_scissor(device_, area_);
  // The viewport spans the whole attachment and not the area, so geometry lands on the same pixels
  // with or without an area.
  gl_viewport(device_, {0, 0, static_cast<float>(width_), static_cast<float>(height_), 0, 1});
  // The blend constant starts at zero in each pass, so a value set in an earlier pass does not
  // carry over.
  gl_blend_color(device_, {0, 0, 0, 0});
}

// Leaves fbo_ at 0, so end() neither resolves nor deletes the GUI's framebuffer. samples_ stays 1
// and depth_format_ empty, so set_pipeline accepts only single-sampled pipelines without
// depth-stencil state. No viewport or scissor rectangle is set here: those last sent to GL hold
// until set_viewport and set_scissor are called.
RenderPass::RenderPass(GpuDevice& device, const GuiTarget& target)
    : device_(device), label_("kv_gui_pass"), gui_(true), color_format_(target.format) {
  gl_bind_draw_framebuffer(device_, target.framebuffer);
  gl_clip_upper_left(device_, false);
  gl_enable(device_.state.scissor_test, GL_SCISSOR_TEST, true);
  gl_blend_color(device_, {0, 0, 0, 0});
}

void RenderPass::fail(std::string_view what) {
  report_gpu_error(fmt::format("render pass {}: {}", label_, what));
  valid_ = false;
}

void RenderPass::set_pipeline(const RenderPipeline& pipeline) {
  if (!valid_ || ended_) return;
  // Dropped before the checks, so that after a null or mismatched pipeline the draws are skipped
  // instead of running with the previous one.
  pipeline_ = nullptr;
  if (!pipeline) return;
  const RenderPipelineDesc& d = pipeline->desc;
  const std::optional<TextureFormat> ds =
      d.depth_stencil ? std::optional(d.depth_stencil->format) : std::nullopt;
  // All three must match exactly. An empty depth format equals only another empty one, so a
  // pipeline without depth-stencil state is refused in a pass that has such an attachment, even if
  // it would never touch depth.
  if (d.target_format != color_format_ || d.samples != samples_ || ds != depth_format_) {
    report_gpu_error(fmt::format(
        "render pass {}: pipeline {} is for {} x{}{}{} but the pass has {} x{}{}{}", label_,
        d.label, format_name(d.target_format), d.samples, ds ? " with " : "",
        ds ? format_name(*ds) : "", format_name(color_format_), samples_,
        depth_format_ ? " with " : "", depth_format_ ? format_name(*depth_format_) : ""));
    return;
  }
  pipeline_ = pipeline;
  apply_pipeline(device_, *pipeline_, stencil_reference_);
}

// An index beyond the four slots is ignored without a report. The slot is emptied first and filled
// only after the last entry is bound, so a failure halfway leaves it empty and ready_to_draw
// refuses a pipeline that needs it, although earlier entries may already have reached GL.
void RenderPass::set_bind_group(std::uint32_t index, const BindGroup& group,
                                std::span<const std::uint32_t> dynamic_offsets) {
  if (!valid_ || ended_ || index >= bound_layouts_.size()) return;
  bound_layouts_[index] = nullptr;
  if (!group || !group->valid) {
    report_gpu_error(fmt::format("render pass {}: invalid bind group at {}", label_, index));
    return;
  }
  std::size_t next_offset = 0;
  for (std::size_t i = 0; i < group->entries.size(); ++i) {
    // Layout and group entries run in parallel: entry i of the layout says how entry i of the
    // group is bound.
    const BindGroupLayoutEntry& le = group->layout->entries[i];
    const BindGroupEntry& e = group->entries[i];
    switch (le.kind) {
      case BindingKind::UniformBuffer: {
        std::uint64_t offset = e.offset;
        if (le.dynamic_offset) {
          if (next_offset >= dynamic_offsets.size()) {
            report_gpu_error(fmt::format("render pass {}: bind group {} lacks a dynamic offset",
                                         label_, group->label));
            return;
          }
          // Offsets are used up in entry order, and only by entries marked dynamic.
          const std::uint32_t dyn = dynamic_offsets[next_offset++];
          // With an entry at offset 256 of size 64 in a buffer of 1024 bytes, a dynamic offset of
          // 512 ends at 832 and passes, 768 ends at 1088 and is refused, and 100 is refused as no
          // multiple of 256.
          if (dyn % 256 != 0 || offset + dyn + e.size > e.buffer->size) {
            report_gpu_error(fmt::format("render pass {}: dynamic offset {} of bind group {}",
                                         label_, dyn, group->label));
            return;
          }
          offset += dyn;
        }
        glBindBufferRange(GL_UNIFORM_BUFFER, le.slot, e.buffer->name, static_cast<GLintptr>(offset),
                          static_cast<GLsizeiptr>(e.size));
        break;
      }
      case BindingKind::FilterableTexture:
      case BindingKind::UnfilterableTexture:
        glBindTextureUnit(le.slot, e.view->sample_name());
        break;
      case BindingKind::FilteringSampler:
        glBindSampler(le.slot, e.sampler->name);
        break;
    }
  }
  bound_layouts_[index] = group->layout;
}

// Only records the binding. The GL call waits for ready_to_draw, because it needs the vertex array
// and the stride of the pipeline in use, which may be set later. A null buffer empties the slot
// without a report; an offset equal to the size is refused, as nothing would be left to read.
void RenderPass::set_vertex_buffer(std::uint32_t slot, const Buffer& buffer, std::uint64_t offset) {
  if (!valid_ || ended_ || slot >= vertex_buffers_.size()) return;
  if (buffer && offset >= buffer->size) {
    report_gpu_error(
        fmt::format("render pass {}: buffer slice can not be empty ({})", label_, buffer->label));
    vertex_buffers_[slot] = {};
    return;
  }
  vertex_buffers_[slot] = {buffer, offset};
}

void RenderPass::set_index_buffer(const Buffer& buffer) {
  if (!valid_ || ended_) return;
  if (buffer && buffer->size == 0) {
    report_gpu_error(
        fmt::format("render pass {}: buffer slice can not be empty ({})", label_, buffer->label));
    index_buffer_ = nullptr;
    return;
  }
  index_buffer_ = buffer;
}

void RenderPass::set_viewport(float x, float y, float width, float height, float min_depth,
                              float max_depth) {
  if (!valid_ || ended_) return;
  gl_viewport(device_, {x, y, width, height, min_depth, max_depth});
}

// Off-screen, the rectangle is cut to the area, which keeps the pass's promise that nothing
// outside it is drawn. The GUI pass has no area, so its rectangle goes through uncut.
void RenderPass::set_scissor(const PixelRect& rect) {
  if (!valid_ || ended_) return;
  gl_scissor(device_, gui_ ? rect : rect_intersection(rect, area_));
}

void RenderPass::set_stencil_reference(std::uint32_t reference) {
  if (!valid_ || ended_) return;
  stencil_reference_ = reference;
  // The reference is part of the stencil function call, so the pipeline is applied again; the
  // cache keeps unchanged state from being resent, but pipeline_binds goes up once more. Without a
  // pipeline the value waits for set_pipeline.
  if (pipeline_) apply_pipeline(device_, *pipeline_, stencil_reference_);
}

void RenderPass::set_blend_constant(const Color& c) {
  if (!valid_ || ended_) return;
  gl_blend_color(device_, {static_cast<float>(c.r), static_cast<float>(c.g),
                           static_cast<float>(c.b), static_cast<float>(c.a)});
}

// Checks the bindings and attaches the buffers to the pipeline's vertex array. Any failure is
// reported and skips the draw, except that a missing pipeline or an invalid or ended pass returns
// false silently.
bool RenderPass::ready_to_draw(bool indexed) {
  if (!valid_ || ended_ || !pipeline_) return false;
  const RenderPipelineDesc& d = pipeline_->desc;
  for (std::size_t g = 0; g < d.layout->groups.size(); ++g) {
    if (bound_layouts_[g] != d.layout->groups[g]) {
      report_gpu_error(fmt::format("render pass {}: pipeline {} needs bind group {} on {}", label_,
                                   d.label, g, d.layout->groups[g]->label));
      return false;
    }
  }
  for (std::size_t slot = 0; slot < d.vertex_buffers.size(); ++slot) {
    const VertexBinding& b = vertex_buffers_[slot];
    if (!b.buffer || !(b.buffer->usage & kBufferVertex)) {
      report_gpu_error(fmt::format("render pass {}: pipeline {} needs a vertex buffer in slot {}",
                                   label_, d.label, slot));
      return false;
    }
    // The vertex array belongs to the pipeline, which other passes may also use with other
    // buffers, so the buffers are attached again for each draw.
    glVertexArrayVertexBuffer(pipeline_->vao, static_cast<GLuint>(slot), b.buffer->name,
                              static_cast<GLintptr>(b.offset),
                              static_cast<GLsizei>(d.vertex_buffers[slot].stride));
  }
  if (indexed) {
    if (!index_buffer_ || !(index_buffer_->usage & kBufferIndex)) {
      report_gpu_error(fmt::format("render pass {}: indexed draw without an index buffer", label_));
      return false;
    }
    glVertexArrayElementBuffer(pipeline_->vao, index_buffer_->name);
  }
  return true;
}

void RenderPass::draw(std::uint32_t vertex_count, std::uint32_t instance_count,
                      std::uint32_t first_vertex, std::uint32_t first_instance) {
  if (!ready_to_draw(false)) return;
  glDrawArraysInstancedBaseInstance(GL_TRIANGLES, static_cast<GLint>(first_vertex),
                                    static_cast<GLsizei>(vertex_count),
                                    static_cast<GLsizei>(instance_count), first_instance);
  ++device_.counters.draws;
}

void RenderPass::draw_indexed(std::uint32_t index_count, std::uint32_t instance_count,
                              std::uint32_t first_index, std::int32_t base_vertex,
                              std::uint32_t first_instance) {
  if (!ready_to_draw(true)) return;
  // The end is in bytes, at four per index: first index 30 with 6 indices ends at 144, so a buffer
  // of 140 bytes is refused. The sum is taken in 64 bits so that it can not wrap past the check.
  const std::uint64_t end = (std::uint64_t{first_index} + index_count) * 4;
  if (end > index_buffer_->size) {
    report_gpu_error(fmt::format("render pass {}: indices {}..{} beyond buffer {}", label_,
                                 first_index, first_index + index_count, index_buffer_->label));
    return;
  }
  // With an index buffer in the vertex array, GL reads the pointer argument as a byte offset into
  // it: first index 30 becomes 120.
  glDrawElementsInstancedBaseVertexBaseInstance(
      GL_TRIANGLES, static_cast<GLsizei>(index_count), GL_UNSIGNED_INT,
      reinterpret_cast<const void*>(static_cast<std::uintptr_t>(first_index) * 4),
      static_cast<GLsizei>(instance_count), base_vertex, first_instance);
  ++device_.counters.draws;
}

// May be called more than once, and the destructor calls it too; only the first call has an
// effect. The resolve comes before the invalidation because it reads the samples that the
// invalidation gives up.
void RenderPass::end() {
  if (ended_) return;
  ended_ = true;
  if (gui_ || !fbo_) return;
  GlStateCache& s = device_.state;
  if (valid_ && color_.resolve_target) {
    GLuint resolve = 0;
    glCreateFramebuffers(1, &resolve);
    attach(resolve, GL_COLOR_ATTACHMENT0, *color_.resolve_target);
    glNamedFramebufferDrawBuffer(resolve, GL_COLOR_ATTACHMENT0);
    glNamedFramebufferReadBuffer(fbo_, GL_COLOR_ATTACHMENT0);
    // Blits honour the scissor and sRGB encoding: the area, averaged in linear light.
    gl_enable(s.scissor_test, GL_SCISSOR_TEST, false);
    // The last pipeline may have left some channels masked; the mask and the encoding set here
    // also hold for the clear of the remaining rectangles below.
    gl_color_mask(device_, kWriteAll);
    gl_enable(s.framebuffer_srgb, GL_FRAMEBUFFER_SRGB, format_is_srgb(color_format_));
    const auto x0 = static_cast<GLint>(area_.x), y0 = static_cast<GLint>(area_.y);
    const auto x1 = static_cast<GLint>(area_.x + area_.width);
    const auto y1 = static_cast<GLint>(area_.y + area_.height);
    // With an empty area nothing is copied, but a cleared pass still fills the whole target below.
    if (!rect_empty(area_)) {
      glBlitNamedFramebuffer(fbo_, resolve, x0, y0, x1, y1, x0, y0, x1, y1, GL_COLOR_BUFFER_BIT,
                             GL_NEAREST);
    }
    // A cleared pass leaves its resolve target as a whole pass would: the clear colour where
    // nothing was drawn.
    if (color_.load == LoadOp::Clear && area_ != PixelRect{0, 0, width_, height_}) {
      const float c[4] = {
          static_cast<float>(color_.clear_value.r), static_cast<float>(color_.clear_value.g),
          static_cast<float>(color_.clear_value.b), static_cast<float>(color_.clear_value.a)};
      gl_enable(s.scissor_test, GL_SCISSOR_TEST, true);
      // On a target 100 pixels wide whose area is the left 60 columns, the right 40 take the clear
      // colour.
      for (const PixelRect& rest : rect_subtract({0, 0, width_, height_}, area_)) {
        gl_scissor(device_, rest);
        glClearNamedFramebufferfv(resolve, GL_COLOR, 0, c);
      }
    }
    glDeleteFramebuffers(1, &resolve);
  }
  std::vector<GLenum> discard;
  if (color_.store == StoreOp::Discard) discard.push_back(GL_COLOR_ATTACHMENT0);
  if (depth_stencil_ && depth_format_) {
    const bool depth = depth_stencil_->depth_store == StoreOp::Discard;
    const bool stencil =
        format_has_stencil(*depth_format_) && depth_stencil_->stencil_store == StoreOp::Discard;
    // Both planes go together under the attachment's own point. If only one plane of a combined
    // format is discarded, it is named alone so that the other survives: depth discarded and
    // stencil stored gives GL_DEPTH_ATTACHMENT.
    if (depth && (stencil || !format_has_stencil(*depth_format_))) {
      discard.push_back(depth_point(*depth_format_));
    } else if (depth) {
      discard.push_back(GL_DEPTH_ATTACHMENT);
    } else if (stencil) {
      discard.push_back(GL_STENCIL_ATTACHMENT);
    }
  }
  if (valid_ && !discard.empty()) {
    glInvalidateNamedFramebufferData(fbo_, static_cast<GLsizei>(discard.size()), discard.data());
  }
  glDeleteFramebuffers(1, &fbo_);
  fbo_ = 0;
  // Deleting the bound framebuffer binds the default one.
  s.draw_framebuffer.reset();
}

}  // namespace kv
