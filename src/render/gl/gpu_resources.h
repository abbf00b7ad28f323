#pragma once
// GPU objects of the facade: textures and their views, buffers, samplers, bind-group layouts
// and bind groups. Each is a reference-counted handle (as in WebGPU): a view keeps its
// texture alive, a bind group its buffers, views and samplers. The GL object is deleted with
// the last handle, so handles must be let go where a context of the share group is current.
//
// Multisampled textures are renderbuffers: they are only ever drawn into and resolved.
// Creation never fails: a description the facade refuses (a buffer beyond the device's
// maximum size, a bind group that does not fit its layout) is reported to on_gpu_error and
// yields an object without a GL name, which later calls skip.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "render/gl/gl_api.h"
#include "render/gl/gpu_device.h"
#include "render/gl/gpu_types.h"

namespace kv {

struct GpuTexture {
  TextureDesc desc;
  GLuint name = 0;
  bool renderbuffer = false;  // multisampled
  GpuTexture() = default;
  GpuTexture(const GpuTexture&) = delete;
  GpuTexture& operator=(const GpuTexture&) = delete;
  ~GpuTexture();
};
using Texture = std::shared_ptr<const GpuTexture>;

// A range of mip levels of one texture. A view of a part of the levels has a GL texture view
// of its own, so that one level can be sampled while the next is drawn into.
struct GpuTextureView {
  Texture texture;
  std::uint32_t base_level = 0;
  std::uint32_t level_count = 1;
  GLuint view_name = 0;  // own texture view, 0 when the view covers the whole texture
  GLuint sample_name() const { return view_name ? view_name : texture->name; }
  std::uint32_t width() const { return std::max(texture->desc.width >> base_level, 1u); }
  std::uint32_t height() const { return std::max(texture->desc.height >> base_level, 1u); }
  GpuTextureView() = default;
  GpuTextureView(const GpuTextureView&) = delete;
  GpuTextureView& operator=(const GpuTextureView&) = delete;
  ~GpuTextureView();
};
using TextureView = std::shared_ptr<const GpuTextureView>;

struct GpuBuffer {
  std::string label;
  GLuint name = 0;
  std::uint64_t size = 0;
  std::uint32_t usage = 0;
  GpuBuffer() = default;
  GpuBuffer(const GpuBuffer&) = delete;
  GpuBuffer& operator=(const GpuBuffer&) = delete;
  ~GpuBuffer();
};
using Buffer = std::shared_ptr<const GpuBuffer>;

struct GpuSampler {
  SamplerDesc desc;
  GLuint name = 0;
  GpuSampler() = default;
  GpuSampler(const GpuSampler&) = delete;
  GpuSampler& operator=(const GpuSampler&) = delete;
  ~GpuSampler();
};
using Sampler = std::shared_ptr<const GpuSampler>;

Texture create_texture(GpuDevice& device, const TextureDesc& desc);
// The same from its fields: a render target or sampled texture of `samples` samples.
Texture make_texture(GpuDevice& device, const char* label, std::uint32_t w, std::uint32_t h,
                     TextureFormat format, std::uint32_t samples, std::uint32_t usage,
                     std::uint32_t mips = 1);
// All levels when level_count is 0.
TextureView create_view(const Texture& texture, std::uint32_t base_level = 0,
                        std::uint32_t level_count = 0);
Buffer create_buffer(GpuDevice& device, std::string label, std::uint64_t size, std::uint32_t usage);
Buffer create_buffer_init(GpuDevice& device, std::string label, std::uint32_t usage,
                          std::span<const std::byte> contents);
template <class T, std::size_t N>
Buffer create_buffer_with(GpuDevice& device, std::string label, std::uint32_t usage,
                          std::span<T, N> items) {
  return create_buffer_init(device, std::move(label), usage, std::as_bytes(items));
}
// A queue write: the bytes land at `offset`; the buffer needs copy-destination usage.
void write_buffer(GpuDevice& device, const Buffer& buffer, std::uint64_t offset,
                  std::span<const std::byte> bytes);
Sampler create_sampler(const SamplerDesc& desc);

// Copies a width × height rectangle at the origin of level 0 (one layer).
void copy_texture_to_texture(GpuDevice& device, const Texture& src, const Texture& dst,
                             std::uint32_t width, std::uint32_t height);

enum class BindingKind : std::uint8_t {
  UniformBuffer,
  FilterableTexture,
  UnfilterableTexture,  // read with integer texel loads
  FilteringSampler,
};

// `slot` is the GL binding point the shaders declare for the entry: the uniform-buffer
// index of a buffer, the texture unit of a texture, and for a sampler the unit of the
// texture it filters.
struct BindGroupLayoutEntry {
  std::uint32_t binding = 0;
  BindingKind kind = BindingKind::UniformBuffer;
  std::uint32_t slot = 0;
  bool dynamic_offset = false;
  std::uint64_t min_binding_size = 0;
};

inline BindGroupLayoutEntry layout_entry(std::uint32_t binding, BindingKind kind,
                                         std::uint32_t slot, bool dynamic_offset = false,
                                         std::uint64_t min_binding_size = 0) {
  BindGroupLayoutEntry e;
  e.binding = binding;
  e.kind = kind;
  e.slot = slot;
  e.dynamic_offset = dynamic_offset;
  e.min_binding_size = min_binding_size;
  return e;
}

struct GpuBindGroupLayout {
  std::string label;
  std::vector<BindGroupLayoutEntry> entries;
};
using BindGroupLayout = std::shared_ptr<const GpuBindGroupLayout>;

BindGroupLayout create_bind_group_layout(std::string label,
                                         std::vector<BindGroupLayoutEntry> entries);

// One resource per layout entry: a buffer range (size 0: to the end), a view or a sampler.
struct BindGroupEntry {
  std::uint32_t binding = 0;
  Buffer buffer;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  TextureView view;
  Sampler sampler;
};

inline BindGroupEntry buffer_entry(std::uint32_t binding, Buffer buffer, std::uint64_t offset = 0,
                                   std::uint64_t size = 0) {
  BindGroupEntry e;
  e.binding = binding;
  e.buffer = std::move(buffer);
  e.offset = offset;
  e.size = size;
  return e;
}
inline BindGroupEntry view_entry(std::uint32_t binding, TextureView view) {
  BindGroupEntry e;
  e.binding = binding;
  e.view = std::move(view);
  return e;
}
inline BindGroupEntry sampler_entry(std::uint32_t binding, Sampler sampler) {
  BindGroupEntry e;
  e.binding = binding;
  e.sampler = std::move(sampler);
  return e;
}

struct GpuBindGroup {
  std::string label;
  BindGroupLayout layout;
  std::vector<BindGroupEntry> entries;  // in the layout's entry order
  bool valid = false;
};
using BindGroup = std::shared_ptr<const GpuBindGroup>;

BindGroup create_bind_group(std::string label, const BindGroupLayout& layout,
                            std::vector<BindGroupEntry> entries);

}  // namespace kv
