#pragma once
// Pixel comparisons with the independent renderers (rsvg-convert, gerbv, chromium): PNG
// files read back as RGBA, our own outlines rasterised into the same pixel frame.
#include <cstdint>
#include <filesystem>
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

std::size_t count_set(const Bitmap& b);
// Pixels set in exactly one of the two bitmaps (of equal size), ignoring pixels that lie
// within `margin` pixels of an edge of `reference` (where renderers may round either way).
std::size_t count_differences(const Bitmap& reference, const Bitmap& other, int margin);

}  // namespace kv::test
