#pragma once
// The pass set-ups the 2-D, comparison and 3-D frames share: the stencilled 4x pass over the
// view's multisampled colour and stencil targets (resolved into the off-screen colour, samples
// and stencil discarded), a single-sample pass that draws over a target's contents, and the
// scene's own opaque and transparent meshes. Recording only; errors go to the GPU error sink.
#include <optional>

#include "render/gl/gpu_pass.h"
#include "render/gl/layer_records.h"
#include "render/gl/pipeline_table.h"
#include "render/gl/scene_renderer.h"

namespace kv {

// The 4x colour cleared to `clear`, depth to 1 and stencil to 0, limited to `area` if given.
RenderPassDesc stencil_pass_desc(const char* label, const PassContext& ctx, const Color& clear,
                                 std::optional<PixelRect> area = std::nullopt);

// A single-sample pass on `view`, its contents loaded and stored.
RenderPassDesc load_pass_desc(const char* label, const TextureView& view);

// The scene's opaque mesh (one copy per panel offset) and its transparent mesh, each when it
// has something to draw, with the given pipelines and group 0 = `scene_bind_group`.
void draw_scene_meshes(RenderPass& pass, const SceneRenderer& renderer, const ViewTargets& view,
                       const BindGroup& scene_bind_group, PipelineId opaque,
                       PipelineId transparent);

}  // namespace kv
