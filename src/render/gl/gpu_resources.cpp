/*
 * Turns the facade's plain descriptions into OpenGL objects held by shared handles, and deletes
 * each object when its last handle goes. Creation checks a description before it touches GL; a
 * refused texture or buffer is reported and returned with name 0, and that zero is what the
 * destructors, write_buffer and copy_texture_to_texture test before they act. Textures come first,
 * then views over their levels; buffers, views and samplers are finally gathered by
 * create_bind_group, which matches them against a layout. The direct-state-access calls used here
 * leave the context's bindings alone. Writes and copies that reach GL are tallied in the device's
 * counters.
 */
#include "render/gl/gpu_resources.h"

#include <fmt/format.h>

#include <algorithm>

#include "render/gl/gl_formats.h"

namespace kv {

// Renderbuffers and textures have separate name spaces in GL, so the flag must pick the delete
// call: the wrong one would leak this object and could delete an unrelated one with the same
// number.
GpuTexture::~GpuTexture() {
  if (!name) return;
  if (renderbuffer) {
    glDeleteRenderbuffers(1, &name);
  } else {
    glDeleteTextures(1, &name);
  }
}

// Only a name made by create_view is deleted here. The body runs before the members are destroyed,
// so the view's name goes before its hold on the texture is released.
GpuTextureView::~GpuTextureView() {
  if (view_name) glDeleteTextures(1, &view_name);
}

GpuBuffer::~GpuBuffer() {
  if (name) glDeleteBuffers(1, &name);
}

GpuSampler::~GpuSampler() {
  if (name) glDeleteSamplers(1, &name);
}

Texture make_texture(GpuDevice& device, const char* label, std::uint32_t w, std::uint32_t h,
                     TextureFormat format, std::uint32_t samples, std::uint32_t usage,
                     std::uint32_t mips) {
  TextureDesc d;
  d.label = label;
  d.width = w;
  d.height = h;
  d.format = format;
  d.samples = samples;
  d.usage = usage;
  d.mip_levels = mips;
  return create_texture(device, d);
}

// The description is stored before the size check, so even a refused texture can still be asked
// for its label, format and size. With a limit of 4096, 4096 x 1 passes while 4097 x 1 and 0 x 16
// are refused.
Texture create_texture(GpuDevice& device, const TextureDesc& desc) {
  auto t = std::make_shared<GpuTexture>();
  t->desc = desc;
  const std::uint32_t limit = device.limits.max_texture_dimension_2d;
  if (desc.width == 0 || desc.height == 0 || desc.width > limit || desc.height > limit) {
    report_gpu_error(fmt::format("texture {}: size {} x {} outside 1..{}", desc.label, desc.width,
                                 desc.height, limit));
    return t;
  }
  const GLenum internal = gl_internal_format(desc.format);
  // More than one sample selects a renderbuffer, which cannot be sampled or given mip levels; the
  // flag set here later steers deletion, view creation, copies and the bind group check.
  if (desc.samples > 1) {
    t->renderbuffer = true;
    glCreateRenderbuffers(1, &t->name);
    glNamedRenderbufferStorageMultisample(t->name, static_cast<GLsizei>(desc.samples), internal,
                                          static_cast<GLsizei>(desc.width),
                                          static_cast<GLsizei>(desc.height));
    glObjectLabel(GL_RENDERBUFFER, t->name, -1, desc.label.c_str());
  } else {
    glCreateTextures(GL_TEXTURE_2D, 1, &t->name);
    // Storage is immutable: size, format and level count are fixed from here on, which
    // glTextureView also requires of its source. A mip count of 0 is taken as 1, and create_view
    // has to round it the same way.
    glTextureStorage2D(t->name, static_cast<GLsizei>(std::max(desc.mip_levels, 1u)), internal,
                       static_cast<GLsizei>(desc.width), static_cast<GLsizei>(desc.height));
    glObjectLabel(GL_TEXTURE, t->name, -1, desc.label.c_str());
  }
  return t;
}

// The texture handle must not be null, as its description is read at once. The view holds a
// reference, so the texture outlives it.
TextureView create_view(const Texture& texture, std::uint32_t base_level,
                        std::uint32_t level_count) {
  auto v = std::make_shared<GpuTextureView>();
  v->texture = texture;
  const std::uint32_t levels = std::max(texture->desc.mip_levels, 1u);
  // A count of 0 means the rest of the chain: with 5 levels and base 2 it becomes 3. A base at or
  // past the end leaves 0 here instead of wrapping below zero, and the next check refuses it.
  if (level_count == 0) level_count = levels - std::min(base_level, levels);
  v->base_level = base_level;
  v->level_count = level_count;
  // Base 3 with 4 levels of a 5-level texture ends at 7 and is refused.
  if (base_level + level_count > levels || level_count == 0) {
    report_gpu_error(fmt::format("view of {}: levels {}..{} outside the texture's {}",
                                 texture->desc.label, base_level, base_level + level_count,
                                 levels));
    return v;
  }
  // A view of the whole chain samples through the texture's own name, so it needs no GL object.
  // Renderbuffers cannot have texture views, and a refused texture has nothing to view.
  const bool whole = base_level == 0 && level_count == levels;
  if (!whole && !texture->renderbuffer && texture->name) {
    // glTextureView wants a name that has been generated but not yet given a target, so
    // glCreateTextures would not do here. Level 0 of the new name is base_level of the texture;
    // the closing 0, 1 select its single layer.
    glGenTextures(1, &v->view_name);
    glTextureView(v->view_name, GL_TEXTURE_2D, texture->name,
                  gl_internal_format(texture->desc.format), base_level, level_count, 0, 1);
  }
  return v;
}

namespace {

// Shared by both public creators: create_buffer passes no contents and a size, create_buffer_init
// passes contents whose length is the size. When contents are given, size must equal their length,
// since GL reads size bytes from them.
Buffer make_buffer(GpuDevice& device, std::string label, std::uint32_t usage,
                   std::span<const std::byte> contents, std::uint64_t size) {
  auto b = std::make_shared<GpuBuffer>();
  b->label = std::move(label);
  b->size = size;
  b->usage = usage;
  if (size > device.limits.max_buffer_size) {
    report_gpu_error(fmt::format("buffer {}: {} bytes exceed the device's maximum buffer size {}",
                                 b->label, size, device.limits.max_buffer_size));
    return b;
  }
  // The storage is immutable, so usage decides now whether the buffer can ever be updated: without
  // kBufferCopyDst the flag is absent and GL would reject glNamedBufferSubData.
  glCreateBuffers(1, &b->name);
  // Sizes are never 0 for GL; an empty buffer still gets one byte of storage.
  const GLbitfield flags = (usage & kBufferCopyDst) ? GL_DYNAMIC_STORAGE_BIT : 0;
  std::vector<std::byte> zeros;
  const void* data = contents.empty() ? nullptr : contents.data();
  // GL leaves storage undefined when it is given a null pointer, so a buffer without contents is
  // filled from a temporary block of zeros. That block must live until the storage call has copied
  // it.
  if (!data && size > 0) {
    zeros.assign(size, std::byte{0});
    data = zeros.data();
  }
  glNamedBufferStorage(b->name, static_cast<GLsizeiptr>(std::max<std::uint64_t>(size, 1)), data,
                       flags);
  glObjectLabel(GL_BUFFER, b->name, -1, b->label.c_str());
  return b;
}

}  // namespace

Buffer create_buffer(GpuDevice& device, std::string label, std::uint64_t size,
                     std::uint32_t usage) {
  return make_buffer(device, std::move(label), usage, {}, size);
}

Buffer create_buffer_init(GpuDevice& device, std::string label, std::uint32_t usage,
                          std::span<const std::byte> contents) {
  return make_buffer(device, std::move(label), usage, contents, contents.size());
}

// Null handles, buffers without a GL name and empty writes are skipped silently. A write must fit
// whole: 16 bytes at 48 fill a 64-byte buffer to its end, while 16 at 56 are reported and nothing
// is written.
void write_buffer(GpuDevice& device, const Buffer& buffer, std::uint64_t offset,
                  std::span<const std::byte> bytes) {
  if (!buffer || !buffer->name || bytes.empty()) return;
  if (!(buffer->usage & kBufferCopyDst) || offset + bytes.size() > buffer->size) {
    report_gpu_error(fmt::format(
        "write of {} bytes at {} into buffer {} ({} bytes{})", bytes.size(), offset, buffer->label,
        buffer->size, (buffer->usage & kBufferCopyDst) ? "" : ", not a copy destination"));
    return;
  }
  glNamedBufferSubData(buffer->name, static_cast<GLintptr>(offset),
                       static_cast<GLsizeiptr>(bytes.size()), bytes.data());
  ++device.counters.buffer_writes;
}

Sampler create_sampler(const SamplerDesc& desc) {
  auto s = std::make_shared<GpuSampler>();
  s->desc = desc;
  glCreateSamplers(1, &s->name);
  const bool lin = desc.min == FilterMode::Linear;
  // GL packs the minification and mip filters into one value: linear min with nearest mip gives
  // GL_LINEAR_MIPMAP_NEAREST, which filters within the closest level without mixing two.
  // Magnification has no mip part.
  const GLint min_filter = desc.mip == FilterMode::Linear
                               ? (lin ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR)
                               : (lin ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST);
  glSamplerParameteri(s->name, GL_TEXTURE_MIN_FILTER, min_filter);
  glSamplerParameteri(s->name, GL_TEXTURE_MAG_FILTER,
                      desc.mag == FilterMode::Linear ? GL_LINEAR : GL_NEAREST);
  for (GLenum w : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R}) {
    glSamplerParameteri(s->name, w, GL_CLAMP_TO_EDGE);
  }
  glSamplerParameterf(s->name, GL_TEXTURE_MIN_LOD, desc.lod_min);
  glSamplerParameterf(s->name, GL_TEXTURE_MAX_LOD, desc.lod_max);
  glObjectLabel(GL_SAMPLER, s->name, -1, desc.label.c_str());
  return s;
}

void copy_texture_to_texture(GpuDevice& device, const Texture& src, const Texture& dst,
                             std::uint32_t width, std::uint32_t height) {
  if (!src || !dst || !src->name || !dst->name) return;
  // glCopyImageSubData moves raw texels without conversion or resolve, so format and sample count
  // must agree. The rectangle must fit both textures, as it is not clipped.
  if (src->desc.format != dst->desc.format || src->desc.samples != dst->desc.samples ||
      width > std::min(src->desc.width, dst->desc.width) ||
      height > std::min(src->desc.height, dst->desc.height) ||
      !(src->desc.usage & kTextureCopySrc) || !(dst->desc.usage & kTextureCopyDst)) {
    report_gpu_error(fmt::format("copy {} x {} from {} to {}: textures do not allow it", width,
                                 height, src->desc.label, dst->desc.label));
    return;
  }
  // GL needs to know which name space each name belongs to, so the target follows how the texture
  // was created.
  const GLenum st = src->renderbuffer ? GL_RENDERBUFFER : GL_TEXTURE_2D;
  const GLenum dt = dst->renderbuffer ? GL_RENDERBUFFER : GL_TEXTURE_2D;
  glCopyImageSubData(src->name, st, 0, 0, 0, 0, dst->name, dt, 0, 0, 0, 0,
                     static_cast<GLsizei>(width), static_cast<GLsizei>(height), 1);
  ++device.counters.copies;
}

BindGroupLayout create_bind_group_layout(std::string label,
                                         std::vector<BindGroupLayoutEntry> entries) {
  auto l = std::make_shared<GpuBindGroupLayout>();
  l->label = std::move(label);
  l->entries = std::move(entries);
  return l;
}

// The layout drives the loop: for each of its entries the first supplied entry with the same
// binding is checked and copied, so the group ends up in layout order whatever order the caller
// used. The first fault stops the work. The layout must not be null.
BindGroup create_bind_group(std::string label, const BindGroupLayout& layout,
                            std::vector<BindGroupEntry> entries) {
  auto g = std::make_shared<GpuBindGroup>();
  g->label = std::move(label);
  g->layout = layout;
  std::string fault;
  for (const BindGroupLayoutEntry& le : layout->entries) {
    auto it = std::find_if(entries.begin(), entries.end(),
                           [&](const BindGroupEntry& e) { return e.binding == le.binding; });
    if (it == entries.end()) {
      fault = fmt::format("binding {} missing", le.binding);
      break;
    }
    BindGroupEntry e = *it;
    switch (le.kind) {
      case BindingKind::UniformBuffer: {
        if (!e.buffer || !(e.buffer->usage & kBufferUniform)) {
          fault = fmt::format("binding {} needs a uniform buffer", le.binding);
          break;
        }
        // Size 0 means up to the end: offset 256 in a 1024-byte buffer gives 768. An offset past
        // the end gives 0 and then fails the range check below, as offset plus size still exceeds
        // the buffer.
        if (e.size == 0) e.size = e.buffer->size - std::min(e.offset, e.buffer->size);
        if (e.size < le.min_binding_size || e.offset + e.size > e.buffer->size) {
          fault = fmt::format("binding {}: range {}+{} of {} bytes (at least {})", le.binding,
                              e.offset, e.size, e.buffer->size, le.min_binding_size);
        }
        break;
      }
      case BindingKind::FilterableTexture:
      case BindingKind::UnfilterableTexture:
        if (!e.view || e.view->texture->renderbuffer ||
            !(e.view->texture->desc.usage & kTextureBinding)) {
          fault = fmt::format("binding {} needs a sampled single-sample texture", le.binding);
        }
        break;
      case BindingKind::FilteringSampler:
        if (!e.sampler) fault = fmt::format("binding {} needs a sampler", le.binding);
        break;
    }
    // The breaks inside the switch leave only the switch; this one ends the loop, so a faulty
    // entry is not added and its message is not overwritten.
    if (!fault.empty()) break;
    g->entries.push_back(std::move(e));
  }
  // Every layout entry has found its match by now, so a differing count means surplus entries,
  // such as an unknown binding or a second entry for the same one.
  if (!fault.empty() || entries.size() != layout->entries.size()) {
    if (fault.empty()) fault = "entries beyond the layout";
    report_gpu_error(fmt::format("bind group {} on {}: {}", g->label, layout->label, fault));
    // Entries accepted before the fault are dropped, which also releases their resources; valid
    // stays false, so a refused group is empty rather than half filled.
    g->entries.clear();
    return g;
  }
  g->valid = true;
  return g;
}

}  // namespace kv
