#pragma once
// The Gerber layers of a 2-D frame after the first pass, run by run: layers drawn from their
// cached coverage rasters share one pass of tinted quads; layers on the stencil path go in
// batch passes of up to 250 (the view's resolved colour copied into the scratch and blitted
// back into every sample, then one stencil reference per layer, resolved again at the end);
// a lone layer that has only instances in view, and every layer of a view without the
// scratch, takes the scratch-and-composite path.
#include <cstddef>
#include <cstdint>
#include <span>

#include "render/gl/gpu_device.h"
#include "render/gl/layer_records.h"
#include "render/gl/scene_renderer.h"

namespace kv {

inline constexpr std::size_t kMaxLayersPerBatch = 250;

// The items from `start` to the end.
void draw_2d_batches(GpuDevice& device, const SceneRenderer& renderer, const ViewTargets& view,
                     const PassContext& ctx, std::span<const LayerDrawItem> items,
                     std::size_t start, std::uint8_t stencil_path);

}  // namespace kv
