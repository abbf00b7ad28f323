#pragma once
// Small helpers over outlines and aperture lists shared by the edit path, the export job and
// the panel copies.
#include <vector>

#include "core/geometry/geometry.h"
#include "model/stencil.h"

namespace kv {

// The same rings in the same order with (dx, dy) added to every point.
PolygonSet translate_rings(const PolygonSet& rings, double dx, double dy);

// An independent copy of a side's apertures (the pads' source apertures stay shared).
std::vector<StencilAperture> clone_aperture_list(const std::vector<StencilAperture>& list);

}  // namespace kv
