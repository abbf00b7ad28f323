#pragma once
// Pixel comparisons with the independent renderers (rsvg-convert, gerbv, chromium): PNG
// files read back as RGBA, our own outlines rasterised into the same pixel frame.
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <vector>

#include "core/geometry/geometry.h"

namespace kv::test {

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // row 0 at the top
  const std::uint8_t* pixel(int x, int y) const {
    return &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
  }
};

// One bit per pixel (stored as bytes 0/1), row 0 at the top.
struct Bitmap {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bits;
  bool at(int x, int y) const { return bits[static_cast<std::size_t>(y) * width + x] != 0; }
};

// The pixel grid of a render: the board point (x_left, y_top) is the top-left corner of
// pixel (0, 0), and one millimetre is `px_per_mm` pixels.
struct RasterFrame {
  double x_left = 0.0;
  double y_top = 0.0;
  double px_per_mm = 1.0;
  int width = 0;
  int height = 0;
};

std::optional<RgbaImage> read_png(const std::filesystem::path& path);

// Pixels whose given channel (0 red, 1 green, 2 blue) is at least the threshold.
Bitmap threshold(const RgbaImage& image, int channel, std::uint8_t at_least);

// The set filled by the non-zero rule, sampled at the pixel centres.
Bitmap rasterize(const PolygonSet& set, const RasterFrame& frame);

// A rectangle of pixels, x0 <= x < x1 and y0 <= y < y1; the default is every pixel.
struct PixelRect {
  int x0 = 0, y0 = 0;
  int x1 = std::numeric_limits<int>::max(), y1 = std::numeric_limits<int>::max();
};

// The counts below look at the pixels of `only`; the pixels around them still serve as the
// neighbourhood, so a picture cut into tiles with a few pixels of overlap is counted as a whole.
std::size_t count_set(const Bitmap& b, const PixelRect& only = {});
// Pixels set in exactly one of the two bitmaps (of equal size), ignoring pixels that lie
// within `margin` pixels of an edge of `reference` (where renderers may round either way).
std::size_t count_differences(const Bitmap& reference, const Bitmap& other, int margin,
                              const PixelRect& only = {});
// The pixels set in exactly one of the two bitmaps (of equal size) with no set pixel of the
// other within `radius` pixels: not an edge placed a little differently, but something one of
// them has and the other lacks (a missing track, a filled clearance).
struct Pixel {
  int x = 0, y = 0;
};
std::vector<Pixel> far_differences(const Bitmap& a, const Bitmap& b, int radius,
                                   const PixelRect& only = {});

}  // namespace kv::test
