#include "render/gl/layer_passes.h"

#include "render/gl/frame_prepare.h"

namespace kv {

GpuMeshGroup upload_layer_group(GpuDevice& /*device*/, std::uint64_t /*limit*/,
                                const MeshGroup& group) {
  GpuMeshGroup g;
  g.polarity = group.polarity;
  return g;
}

std::optional<PixelRect> project_bounds_to_scissor(const Mat4f& /*view_proj*/,
                                                   const Box4f& /*bounds*/, std::uint32_t width,
                                                   std::uint32_t height) {
  return PixelRect{0, 0, width, height};
}

void draw_stencil_layer(RenderPass& /*pass*/, const SceneRenderer& /*renderer*/,
                        const ViewTargets& /*view*/, const BindGroup& /*scene_bind_group*/,
                        const LayerGpuEntry& /*entry*/, float /*opacity*/,
                        std::uint32_t /*uniform_offset*/, std::uint8_t /*is_reference*/,
                        std::uint32_t /*reference*/, const PixelRect& /*scissor*/,
                        const Box4f& /*visible_rect*/, Vec2f /*drag_offset*/) {}

void draw_2d_batches(GpuDevice& /*device*/, const SceneRenderer& /*renderer*/,
                     ViewTargets& /*view*/, const PassContext& /*ctx*/,
                     std::span<const LayerDrawItem> /*items*/, std::size_t /*start*/,
                     std::uint8_t /*stencil_path*/) {}

std::optional<std::uint64_t> raster_candidate(const ViewTargets& /*view*/) { return std::nullopt; }

std::uint64_t usable_raster_mask(const ViewTargets& /*view*/, float /*px_per_mm*/) { return 0; }

bool raster_tile_work(GpuDevice& /*device*/, const SceneRenderer& /*renderer*/,
                      ViewTargets& /*view*/, const ViewportCallback& /*payload*/,
                      std::uint64_t /*candidate*/) {
  return false;
}

void finish_raster_frame(GpuDevice& /*device*/, ViewTargets& /*view*/,
                         const ViewportCallback& /*payload*/, float /*px_per_mm*/) {
  set_raster_cache_busy(false);
}

void draw_xor_compare(GpuDevice& /*device*/, const SceneRenderer& /*renderer*/,
                      ViewTargets& /*view*/, const PassContext& /*ctx*/,
                      std::uint8_t /*stencil_path*/) {}

}  // namespace kv
