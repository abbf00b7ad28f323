#include "support/gerbv.h"

#include <fmt/format.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <fstream>

#include "support/external_tools.h"

namespace kv::test {

namespace {

constexpr const char* kGerbv = "/usr/bin/gerbv";

std::filesystem::path scratch_png() {
  static std::atomic<int> counter{0};
  return std::filesystem::temp_directory_path() /
         fmt::format("kv_gerbv_{}_{}.png", getpid(), counter++);
}

}  // namespace

RasterFrame gerbv_frame_around(const BBox& box, double margin_mm, double dpi) {
  RasterFrame f;
  f.px_per_mm = dpi / 25.4;
  if (!bbox_valid(box)) return f;
  const double px = 1.0 / f.px_per_mm;
  const double x0 = std::floor((box.min_x - margin_mm) / px) * px;
  const double y0 = std::floor((box.min_y - margin_mm) / px) * px;
  f.width = static_cast<int>(std::ceil((box.max_x + margin_mm - x0) / px));
  f.height = static_cast<int>(std::ceil((box.max_y + margin_mm - y0) / px));
  f.x_left = x0;
  f.y_top = y0 + f.height * px;
  return f;
}

bool gerbv_available() { return have_program(kGerbv); }

std::optional<Bitmap> render_with_gerbv(const std::filesystem::path& file, const RasterFrame& f) {
  const double dpi = f.px_per_mm * 25.4;
  // -W is in inches whatever -u says, and gerbv drops the fraction of a pixel from the
  // picture's size while it maps the board from the requested top edge down: ask for a
  // quarter pixel more in both directions and move the lower edge down by as much, so that
  // both the size and the grid stay ours. gerbv refuses option texts of more than about 20
  // characters, hence the few decimals (a 0.00005 mm origin error is 0.002 pixel).
  const double extra = 0.25 / f.px_per_mm;  // mm
  const double x0 = f.x_left;
  const double y0 = f.y_top - f.height / f.px_per_mm - extra;
  const auto png = scratch_png();
  run_program({kGerbv,
               "-x",
               "png",
               "-D",
               fmt::format("{:.6f}", dpi),
               "-u",
               "mm",
               "-O",
               fmt::format("{:.4f};{:.4f}", x0, y0),
               "-W",
               fmt::format("{:.5f}x{:.5f}", (f.width + 0.25) / dpi, (f.height + 0.25) / dpi),
               "-B",
               "0",
               "-b",
               "#000000",
               "-f",
               "#FFFFFFFF",
               "-o",
               png.string(),
               file.string()});
  std::optional<RgbaImage> image = read_png(png);
  std::error_code ec;
  std::filesystem::remove(png, ec);
  if (!image || image->width != f.width || image->height != f.height) return std::nullopt;
  return threshold(*image, 0, 128);
}

void write_difference_ppm(const Bitmap& a, const Bitmap& b, const std::filesystem::path& path) {
  if (a.width != b.width || a.height != b.height) return;
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << a.width << ' ' << a.height << "\n255\n";
  for (std::size_t i = 0; i < a.bits.size(); ++i) {
    const bool da = a.bits[i], db = b.bits[i];
    const char px[3] = {static_cast<char>(da ? 255 : 0), static_cast<char>(db ? 255 : 0),
                        static_cast<char>(da && db ? 255 : 0)};
    out.write(px, 3);
  }
}

}  // namespace kv::test
