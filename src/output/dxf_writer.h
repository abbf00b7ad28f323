#pragma once
// ASCII DXF release 12 (AC1009) of one stencil layout for the laser cutter: openings on the
// paste layer, board outline copies on OUTLINE, the foil on FRAME, fiducials on FIDUCIAL and
// the title on TEXT. Openings get the same kerf compensation as the Gerber file.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/geometry/geometry.h"
#include "platform/expected.h"
#include "rules/layout.h"

namespace kv {

// Fitting tolerance of arcs and circles in the DXF, mm.
inline constexpr double kDxfFitTolerance = 0.002;

struct DxfText {
  std::string text;
  std::size_t openings = 0;  // opening entities: circles and polyline rings
};

// The whole file in memory.
DxfText build_stencil_dxf(const StencilLayout& layout, std::string_view opening_layer);

// Builds the file and writes it whole; the result is the number of opening entities, or the
// error text of the write.
kv::expected<std::size_t, std::string> write_stencil_dxf(const std::filesystem::path& path,
                                                         const StencilLayout& layout,
                                                         std::string_view opening_layer);

// Appends one POLYLINE (or, for a ring that is a whole circle when fitting, one CIRCLE).
// Rings of fewer than 2 points write nothing.
void write_dxf_polyline(std::string& out, const Ring& ring, std::string_view layer, bool closed,
                        bool fit_arcs);

// The text with every non-ASCII character (and every control character, which would break
// the line structure of the file) replaced by one '_'.
std::string dxf_text(std::string_view text);

}  // namespace kv
