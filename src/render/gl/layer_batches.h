#pragma once
// The Gerber layers of a 2-D frame after the first pass, run by run. Layers on the stencil
// path go in batch passes of up to 250 (the view's resolved colour copied into the scratch and
// blitted back into every sample, then one stencil reference per layer, resolved again at the
// end); layers drawn from their cached coverage rasters in between are drawn in the same
// batch as tinted quads over every sample, so a stack of cached and uncached layers costs one
// multisampled pass and one resolve, not one per change between the two. A run of cached
// layers alone shares one single-sample pass of quads; a lone layer that has only instances
// in view, and every layer of a view without the scratch, takes the scratch-and-composite
// path. The multisampled passes work only where layers from meshes lie (the union of their
// scissors); the parts of cached layers' quads outside it go in a single-sample pass after.
#include <cstddef>
#include <cstdint>
#include <span>

#include "render/gl/gpu_device.h"
#include "render/gl/gpu_pass.h"
#include "render/gl/layer_records.h"
#include "render/gl/scene_renderer.h"

namespace kv {

inline constexpr std::size_t kMaxLayersPerBatch = 250;

// The number of items from `start` that one stencil batch draws: the layers on the stencil
// path and the cached layers among them, at most 250, when a layer from meshes is among them
// (and not just one that has only instances); else 0.
std::size_t stencil_run_length(std::span<const LayerDrawItem> items, std::size_t start);

// A run inside an open stencilled 4x pass: the stencil references from 1 for the layers from
// meshes, the cached ones as quads.
void draw_stencil_run(RenderPass& pass, const SceneRenderer& renderer, const ViewTargets& view,
                      const BindGroup& scene_bind_group, std::span<const LayerDrawItem> run,
                      const Box4f& visible_rect, Vec2f drag_offset);

// A cached layer's quad in a pass whose quad pipeline is set (single-sample or 4x), inside
// `scissor` (the item's own by default).
void draw_raster_quad(RenderPass& pass, const ViewTargets& view, const LayerDrawItem& item);
void draw_raster_quad(RenderPass& pass, const ViewTargets& view, const LayerDrawItem& item,
                      const PixelRect& scissor);

// Where a run needs its samples: the union of the scissors of its layers drawn from meshes.
// Outside it the run holds only cached layers, which look the same drawn single-sampled.
PixelRect multisampled_area(std::span<const LayerDrawItem> run);

// The run's cached layers outside `area`, as quads in one single-sample pass over the view's
// resolved colour (outside the area nothing else of the run lies, so the order among them
// is all that counts). Records no pass when no quad reaches outside.
void draw_quads_outside(GpuDevice& device, const SceneRenderer& renderer, const ViewTargets& view,
                        const PassContext& ctx, std::span<const LayerDrawItem> run,
                        const PixelRect& area);

// The items from `start` to the end.
void draw_2d_batches(GpuDevice& device, const SceneRenderer& renderer, const ViewTargets& view,
                     const PassContext& ctx, std::span<const LayerDrawItem> items,
                     std::size_t start, std::uint8_t stencil_path);

}  // namespace kv
