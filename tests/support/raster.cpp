#include "support/raster.h"

#include <algorithm>
#include <cmath>
#include <fstream>

namespace kv::test {

RasterFrame frame_around(const BBox& box, double margin_mm, double dpi) {
  RasterFrame f;
  f.dpi = dpi;
  if (!bbox_valid(box)) return f;
  const double px = 25.4 / dpi;
  f.x0_mm = std::floor((box.min_x - margin_mm) / px) * px;
  f.y0_mm = std::floor((box.min_y - margin_mm) / px) * px;
  f.width_px = static_cast<int>(std::ceil((box.max_x + margin_mm - f.x0_mm) / px));
  f.height_px = static_cast<int>(std::ceil((box.max_y + margin_mm - f.y0_mm) / px));
  return f;
}

namespace {

struct Edge {
  double y_top, y_bottom;  // device rows, y_top < y_bottom
  double x_at_top, slope;  // x at y_top, dx per unit y
  int winding;
};

}  // namespace

Bitmap rasterize(const PolygonSet& set, const RasterFrame& f) {
  Bitmap out;
  out.width = std::max(0, f.width_px);
  out.height = std::max(0, f.height_px);
  out.pixels.assign(static_cast<std::size_t>(out.width) * out.height, 0);
  if (out.width == 0 || out.height == 0) return out;
  const double scale = f.dpi / 25.4;
  const double top_mm = f.y0_mm + out.height / scale;
  // Edges bucketed by the first row whose centre they reach.
  std::vector<std::vector<Edge>> starts(out.height);
  for (const Ring& ring : set) {
    const std::size_t n = ring.size();
    if (n < 3) continue;
    for (std::size_t i = 0; i < n; ++i) {
      const Point& p = ring[i];
      const Point& q = ring[(i + 1) % n];
      const double px = (p.x - f.x0_mm) * scale, py = (top_mm - p.y) * scale;
      const double qx = (q.x - f.x0_mm) * scale, qy = (top_mm - q.y) * scale;
      if (py == qy || !std::isfinite(px + py + qx + qy)) continue;
      Edge e;
      e.winding = qy > py ? 1 : -1;
      const bool down = qy > py;
      e.y_top = down ? py : qy;
      e.y_bottom = down ? qy : py;
      e.x_at_top = down ? px : qx;
      e.slope = (down ? qx - px : px - qx) / (e.y_bottom - e.y_top);
      // Rows r whose centre r + 0.5 lies in [y_top, y_bottom).
      const double first = std::ceil(e.y_top - 0.5);
      if (first >= out.height || e.y_bottom <= 0.0) continue;
      const int row = static_cast<int>(std::max(0.0, first));
      starts[row].push_back(e);
    }
  }
  std::vector<Edge> active;
  std::vector<std::pair<double, int>> crossings;
  for (int row = 0; row < out.height; ++row) {
    const double yc = row + 0.5;
    for (const Edge& e : starts[row]) active.push_back(e);
    std::erase_if(active, [&](const Edge& e) { return e.y_bottom <= yc; });
    crossings.clear();
    for (const Edge& e : active) {
      if (e.y_top > yc) continue;
      crossings.emplace_back(e.x_at_top + (yc - e.y_top) * e.slope, e.winding);
    }
    std::sort(crossings.begin(), crossings.end());
    int winding = 0;
    std::uint8_t* line = out.pixels.data() + static_cast<std::size_t>(row) * out.width;
    for (std::size_t k = 0; k + 1 < crossings.size(); ++k) {
      winding += crossings[k].second;
      if (winding == 0) continue;
      // Columns c whose centre c + 0.5 lies in [xa, xb).
      const double xa = crossings[k].first, xb = crossings[k + 1].first;
      const int c0 = static_cast<int>(std::clamp(std::ceil(xa - 0.5), 0.0, double(out.width)));
      const int c1 = static_cast<int>(std::clamp(std::ceil(xb - 0.5), 0.0, double(out.width)));
      if (c1 > c0) std::fill(line + c0, line + c1, std::uint8_t{1});
    }
  }
  return out;
}

std::int64_t count_dark(const Bitmap& b) {
  return std::count(b.pixels.begin(), b.pixels.end(), std::uint8_t{1});
}

std::int64_t count_different(const Bitmap& a, const Bitmap& b) {
  if (a.width != b.width || a.height != b.height)
    return std::max<std::int64_t>(a.pixels.size(), b.pixels.size());
  std::int64_t n = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) n += a.pixels[i] != b.pixels[i];
  return n;
}

void write_difference_ppm(const Bitmap& a, const Bitmap& b, const std::filesystem::path& path) {
  if (a.width != b.width || a.height != b.height) return;
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << a.width << ' ' << a.height << "\n255\n";
  for (std::size_t i = 0; i < a.pixels.size(); ++i) {
    const bool da = a.pixels[i], db = b.pixels[i];
    const char px[3] = {static_cast<char>(da ? 255 : 0), static_cast<char>(db ? 255 : 0),
                        static_cast<char>(da && db ? 255 : 0)};
    out.write(px, 3);
  }
}

}  // namespace kv::test
