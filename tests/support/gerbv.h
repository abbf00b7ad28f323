#pragma once
// Renders a Gerber (or Excellon) file with Debian's gerbv into a fixed frame, for comparing
// our geometry with an independent reader. Foreground white on black, no antialiasing.
#include <filesystem>
#include <optional>
#include <string>

#include "support/raster.h"

namespace kv::test {

// True when the gerbv program can be run.
bool gerbv_available();

// gerbv's render of the file in the frame as a bitmap (dark = drawn), or nothing when gerbv
// failed; `log` (when given) receives what gerbv printed.
std::optional<Bitmap> render_with_gerbv(const std::filesystem::path& file, const RasterFrame& frame,
                                        std::string* log = nullptr);

// Reads an 8-bit PNG as a bitmap: a pixel is dark when its grey value is above one half.
std::optional<Bitmap> read_png_bitmap(const std::filesystem::path& png);

}  // namespace kv::test
