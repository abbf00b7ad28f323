#pragma once
// The coverage-raster cache of the 2-D view. A heavy layer (30,000 or more triangles plus
// instances) gets a single-channel coverage image of the whole layer with a full mip chain,
// rendered two tiles per idle frame (none while the user navigates) with the draw-once
// stencil path in white, then drawn as one quad tinted with the layer's colour and opacity
// for as long as the zoom does not magnify it beyond one texel per pixel; zoomed in further
// the layer is drawn from its meshes again and the image kept. Layers are cached in list
// order, one job per view; a layer whose bounds are degenerate is never a candidate, so it
// neither gets an image nor holds back the heavy layers after it.
#include <cstdint>
#include <optional>

#include "render/gl/gpu_device.h"
#include "render/gl/layer_records.h"
#include "render/gl/scene_renderer.h"
#include "render/gl/viewport_callback.h"

namespace kv {

inline constexpr std::uint64_t kRasterWeightThreshold = 30'000;
inline constexpr std::uint64_t kRasterLargeWeight = 1'000'000;  // long side 8192, not 4096
inline constexpr std::uint32_t kRasterTilesPerFrame = 2;

// The image of one layer: square pixels, the world rectangle holding the bounds grown by a
// margin of 1.5 % of the larger extent (at least 1 mm), the long side a multiple of 64 within
// the size limit, the short side a multiple of 64 between 128 and the long side.
struct RasterPlan {
  Box4f world_rect = kEmptyBox4f;
  std::uint32_t width = 0, height = 0;
  float px_per_mm = 0.0f;
  std::uint32_t tiles_per_side = 2;  // 4 when a side exceeds 4096
  std::uint32_t mip_levels = 1;
};

// Finite bounds wider and taller than 0.01 mm.
bool raster_bounds_usable(const Box4f& bounds);

// None for unusable bounds. The size limit is 8192 from kRasterLargeWeight on, else 4096,
// never above the device's largest texture.
std::optional<RasterPlan> plan_layer_raster(const Box4f& bounds, std::uint64_t weight,
                                            std::uint32_t max_texture_dimension);

// The first own, filled, heavy layer of the frame without a raster and with usable bounds.
std::optional<std::uint64_t> raster_candidate(const ViewTargets& view);

// Layer `f` is drawn from its raster at this zoom.
bool raster_usable(const FrameLayer& f, const LayerGpuEntry& entry, float px_per_mm);

// Bit i for each of the first 64 layers drawn from its raster at this zoom.
std::uint64_t usable_raster_mask(const ViewTargets& view, float px_per_mm);

// This frame's tiles of the candidate's image (continuing a job of the same layer and size,
// else starting one); on the last tile the mip chain, and the raster installed in the entry.
// True while tiles remain (the busy flag set and a repaint requested).
bool raster_tile_work(GpuDevice& device, const SceneRenderer& renderer, ViewTargets& view,
                      const ViewportCallback& payload, std::uint64_t candidate);

// The busy flag (with a repaint while a candidate remains) and the uniforms of every raster
// drawn this frame.
void finish_raster_frame(GpuDevice& device, ViewTargets& view, const ViewportCallback& payload,
                         float px_per_mm);

}  // namespace kv
