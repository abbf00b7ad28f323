#pragma once
// A vector preview of one side: the board outline as a thin yellow line and all openings as
// one filled even-odd path on a dark background. Board coordinates with y negated (SVG y
// points down), 8 pixels per millimetre.
#include <filesystem>
#include <string>
#include <vector>

#include "core/geometry/geometry.h"
#include "model/stencil.h"
#include "platform/expected.h"

namespace kv {

std::string build_aperture_svg(const std::vector<StencilAperture>& apertures,
                               const PolygonSet& board_outline, const BBox& board_box);

kv::expected<void, std::string> write_aperture_svg(const std::filesystem::path& path,
                                                   const std::vector<StencilAperture>& apertures,
                                                   const PolygonSet& board_outline,
                                                   const BBox& board_box);

}  // namespace kv
