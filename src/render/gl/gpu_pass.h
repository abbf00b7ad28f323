#pragma once
// Render passes of the facade. A pass binds its attachments, clears or keeps them, takes
// pipelines, bind groups, vertex and index buffers and draws, and at its end resolves a
// multisampled colour attachment into its resolve target and invalidates what is not stored.
// Off-screen passes run with the upper-left origin and the 0..1 depth range, so that row 0 of
// every target is its top row and viewports, scissors and depth values read as written; the
// GUI pass draws into the GUI's own framebuffer with GL's default origin, as the GUI does.
// Before a clear the scissor is the pass's area (off without one) and every write mask on,
// whatever the last pass left.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "render/gl/gpu_device.h"
#include "render/gl/gpu_pipeline.h"
#include "render/gl/gpu_resources.h"
#include "render/gl/gpu_types.h"

namespace kv {

struct ColorAttachment {
  TextureView view;
  TextureView resolve_target;  // none: no resolve
  LoadOp load = LoadOp::Clear;
  Color clear_value;
  StoreOp store = StoreOp::Store;
};

struct DepthStencilAttachment {
  TextureView view;
  LoadOp depth_load = LoadOp::Clear;
  float depth_clear = 1.0f;
  StoreOp depth_store = StoreOp::Discard;
  LoadOp stencil_load = LoadOp::Clear;
  std::uint32_t stencil_clear = 0;
  StoreOp stencil_store = StoreOp::Discard;
};

struct RenderPassDesc {
  std::string label;
  ColorAttachment color;
  std::optional<DepthStencilAttachment> depth_stencil;
  // A promise that nothing is drawn outside this rectangle, so that the pass spends its work
  // only there: the attachments are cleared, every scissor cut and the samples resolved inside
  // it. Outside it a resolve target keeps its contents, or takes the clear colour when the
  // colour attachment is cleared, as after a whole pass. None: the whole attachments.
  std::optional<PixelRect> area;
};

// The GUI's framebuffer, drawn into as it is (nothing cleared).
struct GuiTarget {
  GLuint framebuffer = 0;
  TextureFormat format = TextureFormat::Rgba8Unorm;
};

class RenderPass {
 public:
  RenderPass(GpuDevice& device, const RenderPassDesc& desc);
  RenderPass(GpuDevice& device, const GuiTarget& target);
  RenderPass(const RenderPass&) = delete;
  RenderPass& operator=(const RenderPass&) = delete;
  ~RenderPass() { end(); }

  void set_pipeline(const RenderPipeline& pipeline);
  void set_bind_group(std::uint32_t index, const BindGroup& group,
                      std::span<const std::uint32_t> dynamic_offsets = {});
  void set_vertex_buffer(std::uint32_t slot, const Buffer& buffer, std::uint64_t offset = 0);
  void set_index_buffer(const Buffer& buffer);  // 32-bit indices
  void set_viewport(float x, float y, float width, float height, float min_depth, float max_depth);
  void set_scissor(const PixelRect& rect);
  void set_stencil_reference(std::uint32_t reference);
  void set_blend_constant(const Color& c);
  void draw(std::uint32_t vertex_count, std::uint32_t instance_count = 1,
            std::uint32_t first_vertex = 0, std::uint32_t first_instance = 0);
  void draw_indexed(std::uint32_t index_count, std::uint32_t instance_count = 1,
                    std::uint32_t first_index = 0, std::int32_t base_vertex = 0,
                    std::uint32_t first_instance = 0);
  void end();

  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }

 private:
  bool ready_to_draw(bool indexed);
  void fail(std::string_view what);

  GpuDevice& device_;
  std::string label_;
  bool gui_ = false;
  bool valid_ = true;
  bool ended_ = false;
  GLuint fbo_ = 0;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  TextureFormat color_format_ = TextureFormat::Rgba8UnormSrgb;
  std::uint32_t samples_ = 1;
  PixelRect area_;
  std::optional<TextureFormat> depth_format_;
  ColorAttachment color_;
  std::optional<DepthStencilAttachment> depth_stencil_;

  RenderPipeline pipeline_;
  std::uint32_t stencil_reference_ = 0;
  std::array<BindGroupLayout, 4> bound_layouts_{};
  struct VertexBinding {
    Buffer buffer;
    std::uint64_t offset = 0;
  };
  std::array<VertexBinding, 4> vertex_buffers_{};
  Buffer index_buffer_;
};

}  // namespace kv
