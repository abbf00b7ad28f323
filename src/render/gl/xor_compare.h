#pragma once
// The XOR comparison frame of the 2-D view: a coverage mask of the own stencil apertures
// (the scene's meshed apertures and its pad instances, no board layer), a mask of the
// reference layers in red (at most 240, shifted by the drag offset) with, at zero drag, the
// matched-pair halos in green, and one full-screen pass that colours overlap, own-only and
// reference-only coverage for the theme's background.
#include <cstdint>

#include "render/gl/gpu_device.h"
#include "render/gl/layer_records.h"
#include "render/gl/scene_renderer.h"

namespace kv {

inline constexpr std::size_t kMaxXorMaskLayers = 240;

// Needs the view's XOR reference image and bind group.
void draw_xor_compare(GpuDevice& device, const SceneRenderer& renderer, const ViewTargets& view,
                      const PassContext& ctx, std::uint8_t stencil_path);

}  // namespace kv
