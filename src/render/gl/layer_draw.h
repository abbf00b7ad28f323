#pragma once
// Drawing one Gerber layer's geometry into an open pass. A layer's groups carry four kinds
// (fill triangles and fill instances coloured by the layer uniform, outline triangles and
// outline instances with their own colours); each kind is one draw over the whole group when
// the layer lies inside the view, else one draw per tile range in view, its pipeline and
// buffers bound once per group before its first range and not at all when none is in view.
//
// draw_stencil_layer is the draw-once path inside a stencilled 4x pass: the groups are drawn
// newest first with one stencil reference per layer and compare NotEqual / pass Replace, so a
// sample takes the layer at the newest primitive covering it only. A dark one blends the
// layer colour in once at the layer's opacity (overlaps tint once); a clear one leaves the
// colour and closes the sample to the older dark primitives of the layer (it erases them).
// Leading clear groups are never drawn: nothing of the layer lies beneath them.
#include <cstdint>

#include "render/gl/gpu_pass.h"
#include "render/gl/layer_records.h"
#include "render/gl/pipeline_table.h"
#include "render/gl/scene_renderer.h"

namespace kv {

struct GroupPipelines {
  PipelineId fill_mesh;
  PipelineId fill_sdf;
  PipelineId outline_mesh;
  PipelineId outline_sdf;
};

// The stencil-path pipelines of a polarity.
GroupPipelines stencil_pipelines(Polarity polarity);

// The four kinds of one group. `whole`: one draw per kind; otherwise the ranges in view.
void draw_group_geometry(RenderPass& pass, const SceneRenderer& renderer, const ViewTargets& view,
                         const BindGroup& scene_bind_group, const GpuMeshGroup& group,
                         const GroupPipelines& pipelines, std::uint32_t uniform_offset,
                         bool is_reference, bool whole, const Box4f& visible_rect, Vec2f offset);

// One layer inside an open stencilled 4x pass, with its own stencil reference.
void draw_stencil_layer(RenderPass& pass, const SceneRenderer& renderer, const ViewTargets& view,
                        const BindGroup& scene_bind_group, const LayerGpuEntry& entry,
                        float opacity, std::uint32_t uniform_offset, std::uint8_t is_reference,
                        std::uint32_t reference, const PixelRect& scissor,
                        const Box4f& visible_rect, Vec2f drag_offset);

}  // namespace kv
