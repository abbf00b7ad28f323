#pragma once
// Small pure steps between the application state and the scene builders: the apertures a
// reference comparison limits the 2-D scene to, and the section plane of the 3-D view.
#include <array>
#include <optional>
#include <span>
#include <vector>

#include "core/geometry/geometry.h"
#include "model/stencil.h"

namespace kv {

// The apertures whose pad centre lies inside `compare_box` (when set) and inside none of the
// `ignore_areas` (min x, min y, max x, max y; bounds inclusive), copied whole in list order.
std::vector<StencilAperture> filter_apertures_for_compare(
    std::span<const StencilAperture> apertures,
    const std::optional<std::array<double, 4>>& compare_box,
    std::span<const std::array<double, 4>> ignore_areas);

// The section plane's y: min y + percent / 100 × (max y − min y) of the board box, when the
// cut is on and the box is valid.
std::optional<float> section_cut_y(const BBox& board_box, bool cut_on, float percent);

}  // namespace kv
