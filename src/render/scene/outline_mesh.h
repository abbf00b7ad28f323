#pragma once
// The wireframe view of one Gerber layer: the outlines of its dark objects as band meshes in
// the layer colour, in the same LayerMesh record as the filled meshes (is_outline set). Built
// on a worker thread, single-threaded inside. Never fails.
#include "core/gerber/layer.h"
#include "render/scene/layer_mesh.h"

namespace kv {

// One Dark group of 17 buckets (a 4 × 4 grid, index cx + 4·cy, then the always-visible spill
// bucket for objects over 1.5 cells) from 400 objects on, else of one always-visible bucket.
// Empty buckets are kept. Every ring is closed. `width` in mm, at least 0.002.
LayerMesh stroke_outlines(const GerberLayer& layer, const Rgba& color, float width);

}  // namespace kv
