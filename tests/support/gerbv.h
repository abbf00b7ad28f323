#pragma once
// Renders a Gerber (or Excellon) file with Debian's gerbv into a fixed pixel frame, for
// comparing our geometry with an independent reader: foreground white on black, aliased.
#include <filesystem>
#include <optional>

#include "support/raster.h"

namespace kv::test {

// A frame of whole pixels at `dpi` around a box grown by `margin_mm`, lower-left corner on
// the pixel grid (what gerbv's -O and -W describe).
RasterFrame gerbv_frame_around(const BBox& box, double margin_mm, double dpi);

// True when /usr/bin/gerbv can be run.
bool gerbv_available();

// gerbv's render of the file in the frame (set = drawn), or nothing when gerbv failed (its
// exit code says nothing; a missing or wrongly sized picture does).
std::optional<Bitmap> render_with_gerbv(const std::filesystem::path& file,
                                        const RasterFrame& frame);

// A picture for a person: white where both are set, red only in `a`, green only in `b`.
void write_difference_ppm(const Bitmap& a, const Bitmap& b, const std::filesystem::path& path);

}  // namespace kv::test
