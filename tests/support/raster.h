#pragma once
// A small reference rasteriser for comparing our geometry with renders of independent readers:
// polygon sets are filled under the non-zero rule by sampling pixel centres, the way an
// aliased 2-D renderer does.
#include <cstdint>
#include <filesystem>
#include <vector>

#include "core/geometry/geometry.h"

namespace kv::test {

// A pixel grid over the board: `x0_mm`, `y0_mm` is the lower-left corner, row 0 is the top row.
struct RasterFrame {
  double x0_mm = 0.0;
  double y0_mm = 0.0;
  int width_px = 0;
  int height_px = 0;
  double dpi = 1000.0;
};

// One byte per pixel, 1 = dark (covered), 0 = empty; rows top to bottom.
struct Bitmap {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
  std::uint8_t at(int col, int row) const {
    return pixels[static_cast<std::size_t>(row) * width + col];
  }
};

// The frame around a box grown by `margin_mm`, on the pixel grid of `dpi`.
RasterFrame frame_around(const BBox& box, double margin_mm, double dpi);

// Fills the set into the frame (non-zero winding; a pixel is dark when its centre is covered).
Bitmap rasterize(const PolygonSet& set, const RasterFrame& frame);

std::int64_t count_dark(const Bitmap& b);
// Pixels that differ; bitmaps of different sizes differ everywhere.
std::int64_t count_different(const Bitmap& a, const Bitmap& b);

// Writes a PGM picture of two bitmaps for a person to look at: white where both are dark,
// red only in `a`, green only in `b`.
void write_difference_ppm(const Bitmap& a, const Bitmap& b, const std::filesystem::path& path);

}  // namespace kv::test
