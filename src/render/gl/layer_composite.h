#pragma once
// The second way of drawing one Gerber layer: flattened alone into the layer scratch (dark
// primitives paint the layer colour premultiplied, clear primitives erase in proportion to
// their coverage, in file order), then composited over the view's colour with the layer's
// opacity as one instance of the layer-alpha buffer. Overlapping dark primitives tint once
// (the scratch holds alpha ≤ 1) and clear primitives cut only into the layer itself. The
// scratch is multisampled when the layer has triangles in view and the view has the 4x
// scratch, single-sampled otherwise (instances carry analytic edge coverage). Two passes.
#include <cstdint>

#include "render/gl/gpu_device.h"
#include "render/gl/layer_records.h"
#include "render/gl/scene_renderer.h"

namespace kv {

// Draws nothing when the context has no scratch view or composite bind group.
void draw_layer_composite(GpuDevice& device, const SceneRenderer& renderer, const ViewTargets& view,
                          const PassContext& ctx, const LayerGpuEntry& entry,
                          std::uint32_t uniform_offset, std::uint8_t is_reference,
                          std::uint32_t alpha_step, const PixelRect& scissor,
                          std::uint8_t has_triangles, std::uint8_t stencil_path);

}  // namespace kv
