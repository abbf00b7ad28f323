#pragma once
// The 3-D view's one off-screen pass: the opaque geometry once per panel copy with depth
// writes, then the transparent geometry once, blended over it, in one 4x pass and one resolve
// into the view's single-sample image. An empty scene leaves the image in the clear colour.
#include <cstdint>

#include "render/gl/gpu_device.h"
#include "render/gl/scene_renderer.h"
#include "render/gl/viewport_callback.h"

namespace kv {

void draw_3d_pass(GpuDevice& device, const SceneRenderer& renderer, const ViewTargets& view,
                  const ViewportCallback& payload, std::uint32_t width, std::uint32_t height);

}  // namespace kv
