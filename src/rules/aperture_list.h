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

// The copy of a side's apertures an export job takes: everything the package writes, without
// what it never reads (the pads' own contours and the rule results before the global shrink),
// which is about half the memory of a side whose pads are round.
std::vector<StencilAperture> export_aperture_list(const std::vector<StencilAperture>& list);

}  // namespace kv
