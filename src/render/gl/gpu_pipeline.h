#pragma once
// Shader programs, pipeline layouts and render pipelines of the facade. A render pipeline is a
// plain record of everything a draw needs fixed (program, vertex layout, blend, colour writes,
// depth-stencil, culling, alpha-to-coverage, sample count and target format); a pass applies
// it to the context through the device's state cache, and checks it against its attachments.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "render/gl/gl_api.h"
#include "render/gl/gpu_device.h"
#include "render/gl/gpu_resources.h"
#include "render/gl/gpu_types.h"

namespace kv {

struct GpuProgram {
  std::string label;
  GLuint name = 0;
  bool linked = false;
  GpuProgram() = default;
  GpuProgram(const GpuProgram&) = delete;
  GpuProgram& operator=(const GpuProgram&) = delete;
  ~GpuProgram();
};
using Program = std::shared_ptr<const GpuProgram>;

// Compiles and links one vertex and one fragment stage; compile and link failures are
// reported with GL's log, and the program then draws nothing.
Program create_program(std::string label, std::string_view vertex_source,
                       std::string_view fragment_source);

struct GpuPipelineLayout {
  std::string label;
  std::vector<BindGroupLayout> groups;  // by group index
};
using PipelineLayout = std::shared_ptr<const GpuPipelineLayout>;

PipelineLayout create_pipeline_layout(std::string label, std::vector<BindGroupLayout> groups);

struct RenderPipelineDesc {
  std::string label;
  Program program;
  PipelineLayout layout;
  std::vector<VertexBufferLayout> vertex_buffers;  // by slot
  TextureFormat target_format = TextureFormat::Rgba8UnormSrgb;
  std::optional<BlendState> blend;  // none: the output replaces the target
  std::uint8_t write_mask = kWriteAll;
  std::optional<DepthStencilState> depth_stencil;  // none: no depth-stencil attachment
  CullMode cull = CullMode::None;
  bool alpha_to_coverage = false;
  std::uint32_t samples = 1;
};

struct GpuRenderPipeline {
  RenderPipelineDesc desc;
  // Vertex arrays are not shared between contexts: made on first use in the drawing context.
  mutable GLuint vao = 0;
  GpuRenderPipeline() = default;
  GpuRenderPipeline(const GpuRenderPipeline&) = delete;
  GpuRenderPipeline& operator=(const GpuRenderPipeline&) = delete;
  ~GpuRenderPipeline();
};
using RenderPipeline = std::shared_ptr<const GpuRenderPipeline>;

RenderPipeline create_render_pipeline(RenderPipelineDesc desc);

// Sends the pipeline's state to the context (only what differs from the cache). The stencil
// reference belongs to the pass but travels with GL's stencil function.
void apply_pipeline(GpuDevice& device, const GpuRenderPipeline& pipeline,
                    std::uint32_t stencil_reference);

}  // namespace kv
