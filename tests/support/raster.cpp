/*
 * Turns PNG pictures and polygon outlines into bitmaps of the same kind and measures where two of
 * them disagree. A renderer's picture goes through read_png and threshold, our own geometry
 * through rasterize with the frame of that picture, and the two bitmaps meet in count_differences
 * or far_differences. Those two compare pixel by pixel, so both bitmaps need the same size. No
 * state is kept between calls.
 */
#include "support/raster.h"

#include <png.h>

#include <algorithm>
#include <cmath>

namespace kv::test {

std::optional<RgbaImage> read_png(const std::filesystem::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
  image.format = PNG_FORMAT_RGBA;
  RgbaImage out;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.rgba.resize(PNG_IMAGE_SIZE(image));
  // The pixels come as 8-bit RGBA whatever the file stores, since libpng converts to the format
  // set above; a damaged file fails here and gives nothing.
  if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  return out;
}

Bitmap threshold(const RgbaImage& image, int channel, std::uint8_t at_least) {
  Bitmap b{image.width, image.height, {}};
  b.bits.resize(static_cast<std::size_t>(image.width) * image.height);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      b.bits[static_cast<std::size_t>(y) * image.width + x] =
          image.pixel(x, y)[channel] >= at_least;
  return b;
}

// Scanline fill: edge crossings are collected per pixel row, sorted from left to right, and the
// spans with a non-zero winding number are filled.
Bitmap rasterize(const PolygonSet& set, const RasterFrame& f) {
  Bitmap b{f.width, f.height, {}};
  b.bits.assign(static_cast<std::size_t>(f.width) * f.height, 0);
  // Crossings of every edge with the horizontal lines through the pixel centres.
  std::vector<std::vector<std::pair<double, int>>> rows(static_cast<std::size_t>(f.height));
  for (const Ring& r : set) {
    if (r.size() < 3) continue;
    for (std::size_t i = 0; i < r.size(); ++i) {
      // Pixel coordinates: column = (x - x_left) * s, row = (y_top - y) * s.
      const Point a = r[i], c = r[(i + 1) % r.size()];
      const double ax = (a.x - f.x_left) * f.px_per_mm, ay = (f.y_top - a.y) * f.px_per_mm;
      const double cx = (c.x - f.x_left) * f.px_per_mm, cy = (f.y_top - c.y) * f.px_per_mm;
      // A horizontal edge crosses no row centre, and the division by cy - ay below would fail.
      if (ay == cy) continue;
      const int dir = cy > ay ? 1 : -1;
      const double lo = std::min(ay, cy), hi = std::max(ay, cy);
      // Takes the rows whose centre lies in [lo, hi). An edge from 1.2 to 3.5 gives rows 1 and 2;
      // centre 3.5 is left to the edge that starts there, so a shared vertex is not counted twice.
      const int first = std::max(0, static_cast<int>(std::ceil(lo - 0.5)));
      const int last = std::min(f.height - 1, static_cast<int>(std::ceil(hi - 0.5)) - 1);
      for (int row = first; row <= last; ++row) {
        const double yc = row + 0.5;
        const double x = ax + (cx - ax) * (yc - ay) / (cy - ay);
        rows[static_cast<std::size_t>(row)].emplace_back(x, dir);
      }
    }
  }
  for (int row = 0; row < f.height; ++row) {
    auto& xs = rows[static_cast<std::size_t>(row)];
    std::sort(xs.begin(), xs.end());
    int winding = 0;
    // Outlines are closed, so the winding returns to zero at the last crossing and no span starts
    // there. Writing k + 1 < size also keeps an empty row from underflowing.
    for (std::size_t k = 0; k + 1 < xs.size(); ++k) {
      winding += xs[k].second;
      if (winding == 0) continue;
      // Columns follow the same half-open rule: crossings at 2.5 and 5.5 fill columns 2 to 4, so
      // shapes that share an edge do not both claim a pixel.
      const int from = std::max(0, static_cast<int>(std::ceil(xs[k].first - 0.5)));
      const int to = std::min(f.width - 1, static_cast<int>(std::ceil(xs[k + 1].first - 0.5)) - 1);
      for (int x = from; x <= to; ++x) b.bits[static_cast<std::size_t>(row) * f.width + x] = 1;
    }
  }
  return b;
}

namespace {

// Brings the default rectangle down to the bitmap's size. A rectangle outside the bitmap ends with
// its start at or past its end, and the loops over it do not run.
PixelRect clamped(const PixelRect& r, const Bitmap& b) {
  return {std::max(0, r.x0), std::max(0, r.y0), std::min(b.width, r.x1), std::min(b.height, r.y1)};
}

}  // namespace

std::size_t count_set(const Bitmap& b, const PixelRect& only) {
  const PixelRect r = clamped(only, b);
  std::size_t n = 0;
  for (int y = r.y0; y < r.y1; ++y)
    for (int x = r.x0; x < r.x1; ++x) n += b.at(x, y);
  return n;
}

std::size_t count_differences(const Bitmap& ref, const Bitmap& other, int margin,
                              const PixelRect& only) {
  // The largest value makes a size mismatch exceed whatever limit a test sets.
  if (ref.width != other.width || ref.height != other.height) return SIZE_MAX;
  const PixelRect r = clamped(only, ref);
  std::size_t n = 0;
  for (int y = r.y0; y < r.y1; ++y) {
    for (int x = r.x0; x < r.x1; ++x) {
      if (ref.at(x, y) == other.at(x, y)) continue;
      // Near an edge of the reference (its value changes within the margin) renderers may
      // differ by rounding.
      bool near_edge = false;
      for (int dy = -margin; dy <= margin && !near_edge; ++dy) {
        for (int dx = -margin; dx <= margin && !near_edge; ++dx) {
          const int xx = x + dx, yy = y + dy;
          if (xx < 0 || yy < 0 || xx >= ref.width || yy >= ref.height) continue;
          // Only the reference decides what an edge is. With margin 0 the pixel is compared with
          // itself, so no difference is excused.
          near_edge = ref.at(xx, yy) != ref.at(x, y);
        }
      }
      if (!near_edge) ++n;
    }
  }
  return n;
}

std::vector<Pixel> far_differences(const Bitmap& a, const Bitmap& b, int radius,
                                   const PixelRect& only) {
  std::vector<Pixel> out;
  if (a.width != b.width || a.height != b.height) return out;
  auto set_near = [&](const Bitmap& m, int x, int y) {
    for (int dy = -radius; dy <= radius; ++dy)
      for (int dx = -radius; dx <= radius; ++dx) {
        const int xx = x + dx, yy = y + dy;
        // The neighbourhood is a disc: with radius 2 the offset (2, 1) is skipped, because 5 is
        // more than 4.
        if (dx * dx + dy * dy > radius * radius || xx < 0 || yy < 0 || xx >= m.width ||
            yy >= m.height)
          continue;
        if (m.at(xx, yy)) return true;
      }
    return false;
  };
  const PixelRect r = clamped(only, a);
  for (int y = r.y0; y < r.y1; ++y)
    for (int x = r.x0; x < r.x1; ++x) {
      // The search runs in the bitmap that lacks the pixel.
      const bool in_a = a.at(x, y);
      if (in_a != b.at(x, y) && !set_near(in_a ? b : a, x, y)) out.push_back({x, y});
    }
  return out;
}

}  // namespace kv::test
