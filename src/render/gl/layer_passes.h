#pragma once
// Drawing of Gerber layers in the 2-D view, as frame preparation calls it: the group buffers
// of a layer mesh, the scissor of a layer, the per-layer stencil draw, the batch passes, the
// coverage-raster cache and the XOR comparison.
//
// Not built yet: these entry points keep their final signatures but record nothing. Layer
// meshes are uploaded as groups without buffers, so frames draw no layer, raster or
// comparison; the scene meshes and pad instances are drawn in full.
#include <cstdint>
#include <optional>
#include <span>

#include "render/gl/gpu_device.h"
#include "render/gl/gpu_pass.h"
#include "render/gl/layer_records.h"
#include "render/gl/scene_renderer.h"
#include "render/gl/viewport_callback.h"

namespace kv {

// The GPU copy of one mesh group, every buffer within `limit` bytes.
GpuMeshGroup upload_layer_group(GpuDevice& device, std::uint64_t limit, const MeshGroup& group);

// The pixel rectangle (row 0 at the top) of a world box, grown by 3 pixels; the whole target
// for an empty box or a degenerate projection; none when it lies outside.
std::optional<PixelRect> project_bounds_to_scissor(const Mat4f& view_proj, const Box4f& bounds,
                                                   std::uint32_t width, std::uint32_t height);

// One layer inside an open stencilled 4x pass, with its own stencil reference.
void draw_stencil_layer(RenderPass& pass, const SceneRenderer& renderer, const ViewTargets& view,
                        const BindGroup& scene_bind_group, const LayerGpuEntry& entry,
                        float opacity, std::uint32_t uniform_offset, std::uint8_t is_reference,
                        std::uint32_t reference, const PixelRect& scissor,
                        const Box4f& visible_rect, Vec2f drag_offset);

// The items from `start` on: raster-cached runs, stencil batches of up to 250 layers, or the
// scratch-and-composite path.
void draw_2d_batches(GpuDevice& device, const SceneRenderer& renderer, ViewTargets& view,
                     const PassContext& ctx, std::span<const LayerDrawItem> items,
                     std::size_t start, std::uint8_t stencil_path);

// The raster cache of the 2-D view: the first layer that should get a coverage raster, the
// mask of the first 64 layers whose raster is usable at `px_per_mm`, this frame's tile work
// (true: tiles remain), and the busy flag and raster uniforms after it.
std::optional<std::uint64_t> raster_candidate(const ViewTargets& view);
std::uint64_t usable_raster_mask(const ViewTargets& view, float px_per_mm);
bool raster_tile_work(GpuDevice& device, const SceneRenderer& renderer, ViewTargets& view,
                      const ViewportCallback& payload, std::uint64_t candidate);
void finish_raster_frame(GpuDevice& device, ViewTargets& view, const ViewportCallback& payload,
                         float px_per_mm);

// The XOR comparison of the own apertures against the reference layer.
void draw_xor_compare(GpuDevice& device, const SceneRenderer& renderer, ViewTargets& view,
                      const PassContext& ctx, std::uint8_t stencil_path);

}  // namespace kv
