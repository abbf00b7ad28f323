#pragma once
// ASCII DXF release 12 (AC1009) of one stencil layout for the laser cutter: openings on the
// paste layer, board outline copies on OUTLINE, the foil on FRAME, fiducials on FIDUCIAL and
// the title on TEXT. Openings get the same kerf compensation as the Gerber file.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/geometry/geometry.h"
#include "platform/expected.h"
#include "rules/layout.h"

namespace kv {

// Fitting tolerance of arcs and circles in the DXF, mm.
inline constexpr double kDxfFitTolerance = 0.002;

struct DxfText {
  // The file in order: header and tables, the openings in chunks, then the rest of it.
  std::vector<std::string> parts;
  std::size_t openings = 0;  // opening entities: circles and polyline rings
  std::size_t copies = 0;    // layout copies that became at least one of them
  std::string text() const;  // the parts joined
};

// The whole file in memory.
DxfText build_stencil_dxf(const StencilLayout& layout, std::string_view opening_layer);

// Builds the file and writes it whole; the result is the number of opening entities, or the
// error text of the write. Nothing is written when the file would not hold every opening of
// the layout (the text of opening_count_mismatch).
kv::expected<std::size_t, std::string> write_stencil_dxf(const std::filesystem::path& path,
                                                         const StencilLayout& layout,
                                                         std::string_view opening_layer);

// Appends one POLYLINE (or, for a ring that is a whole circle when fitting, one CIRCLE) and
// returns whether it did. Rings of fewer than 2 points write nothing, nor does a closed ring
// that encloses nothing once fitted (one vertex, or two joined by straight edges).
bool write_dxf_polyline(std::string& out, const Ring& ring, std::string_view layer, bool closed,
                        bool fit_arcs);

// The text with every non-ASCII character (and every control character, which would break
// the line structure of the file) replaced by one '_'.
std::string dxf_text(std::string_view text);

}  // namespace kv
