#pragma once
// Frame preparation of one canvas view: sizes the view's off-screen targets (over-allocated
// in steps of 128 px, shrunk only well below half), uploads the scene when its generation
// changes (layer meshes once per mesh, all layer colours in one ring write), skips the frame
// when nothing that decides the picture changed since the last drawn 2-D frame, and records
// the passes that produce the view's finished single-sample image: the 3-D pass, or in 2-D
// the raster-cache work, then the XOR comparison or the clear / unified stencil pass, the
// remaining layer batches, the apertures and last the reference layers.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "render/gl/gpu_device.h"
#include "render/gl/layer_records.h"
#include "render/gl/scene_renderer.h"
#include "render/gl/viewport_callback.h"

namespace kv {

inline constexpr std::uint32_t kMinTargetExtent = 16;
inline constexpr std::uint32_t kMaxTargetExtent = 4096;

// width_px or height_px clamped to 16..4096.
std::uint32_t needed_extent(std::uint32_t px);

struct TargetSize {
  std::uint32_t width = 0, height = 0;
  friend bool operator==(const TargetSize&, const TargetSize&) = default;
};
// The new allocation when the targets must be made again, none to keep them: they exist,
// cover the needed size, and no axis is over 512 with needed + 256 below half of it.
std::optional<TargetSize> plan_targets(bool exist, TargetSize allocated, TargetSize needed);

// SipHash-1-3 (keys 0) over the matrix (column by column, 4-byte patterns), the camera
// position (4 bytes each) and the clear colour (8 bytes each).
std::uint64_t view_hash(const Mat4f& view_proj, const Vec3f& camera_pos,
                        const std::array<double, 4>& clear_color);

// Pixels per millimetre of the 2-D view: from the matrix's first row when it is not
// degenerate, else from the visible width.
float px_per_mm(const Mat4f& view_proj, std::uint32_t needed_width,
                const std::array<float, 4>& visible_rect, bool is_3d);

// True while a heavy layer of the 2-D view still waits for its coverage raster.
bool raster_cache_busy();
void set_raster_cache_busy(bool busy);

// Own layers (is_reference 0) and reference layers (1), each in input order.
std::pair<std::vector<LayerDrawItem>, std::vector<LayerDrawItem>> partition_layer_draws(
    std::vector<LayerDrawItem> items);

// Everything above for one payload. The renderer must be installed; GUI thread only.
void prepare_view(SceneRenderer& renderer, GpuDevice& device, const ViewportCallback& payload);

}  // namespace kv
