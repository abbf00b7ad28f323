// Step-and-repeat of one side's openings on the foil.
#include <tbb/parallel_for.h>

#include <algorithm>

#include "rules/layout.h"

namespace kv {

namespace {

// Board point -> foil point of one cell.
struct CellMap {
  double min_x = 0.0, min_y = 0.0;
  double x0 = 0.0, y0 = 0.0;
  double cell_dx = 0.0, cell_dy = 0.0;  // offsets of this cell inside the array
  double total_w = 0.0;
  bool mirrored = false;

  Point operator()(Point p) const {
    double lx = cell_dx + (p.x - min_x);
    if (mirrored) lx = total_w - lx;
    return {x0 + lx, y0 + cell_dy + (p.y - min_y)};
  }
};

Ring map_ring(const Ring& ring, const CellMap& map, bool reverse) {
  Ring out;
  out.reserve(ring.size());
  for (const Point& p : ring) out.push_back(map(p));
  if (reverse) std::reverse(out.begin(), out.end());
  return out;
}

}  // namespace

StencilLayout step_and_repeat(const std::vector<StencilAperture>& apertures,
                              const PolygonSet& board_outline, const BBox& board_box,
                              const PanelSettings& settings, LayerSide side) {
  const std::uint32_t columns = std::max<std::uint32_t>(settings.columns, 1);
  const std::uint32_t rows = std::max<std::uint32_t>(settings.rows, 1);

  const bool empty_box = board_box.min_x > board_box.max_x || board_box.min_y > board_box.max_y;
  const double w = empty_box ? 1.0 : std::max(board_box.max_x - board_box.min_x, 1.0);
  const double h = empty_box ? 1.0 : std::max(board_box.max_y - board_box.min_y, 1.0);
  const double min_x = empty_box ? 0.0 : board_box.min_x;
  const double min_y = empty_box ? 0.0 : board_box.min_y;

  const double total_w = columns * w + (columns - 1) * settings.gap_x;
  const double total_h = rows * h + (rows - 1) * settings.gap_y;
  const double x0 = (settings.sheet_width - total_w) * 0.5;
  const double y0 = (settings.sheet_height - total_h) * 0.5;
  const bool mirrored = side == LayerSide::Bottom && settings.mirror_bottom;

  // The flash decision depends on the aperture alone: make it once, not once per cell.
  std::vector<std::optional<PadFlash>> flashes(apertures.size());
  tbb::parallel_for(std::size_t{0}, apertures.size(), [&](std::size_t i) {
    if (!apertures[i].outline.empty()) flashes[i] = match_pad_flash(apertures[i]);
  });

  StencilLayout layout;
  layout.copies.reserve(static_cast<std::size_t>(columns) * rows * apertures.size());
  layout.outlines.reserve(static_cast<std::size_t>(columns) * rows * board_outline.size());

  for (std::uint32_t r = 0; r < rows; ++r) {
    for (std::uint32_t c = 0; c < columns; ++c) {
      const CellMap map{
          min_x,   min_y,   x0, y0, c * (w + settings.gap_x), r * (h + settings.gap_y),
          total_w, mirrored};
      for (const Ring& ring : board_outline) layout.outlines.push_back(map_ring(ring, map, false));
      for (std::size_t i = 0; i < apertures.size(); ++i) {
        const StencilAperture& a = apertures[i];
        if (a.outline.empty()) continue;
        PlacedAperture copy;
        copy.outline.reserve(a.outline.size());
        for (const Ring& ring : a.outline) copy.outline.push_back(map_ring(ring, map, mirrored));
        copy.circle_radius = a.pad.width * 0.5;
        if (const auto& f = flashes[i]) {
          const Point centre = map(f->center);
          if (f->kind == PadFlash::Kind::Circle) {
            copy.circle = centre;
          } else {
            copy.rect = RectFlash{centre, f->width, f->height, f->kind == PadFlash::Kind::Obround};
          }
        }
        layout.copies.push_back(std::move(copy));
      }
    }
  }

  if (settings.frame) {
    layout.frame = Ring{{0.0, 0.0},
                        {settings.sheet_width, 0.0},
                        {settings.sheet_width, settings.sheet_height},
                        {0.0, settings.sheet_height}};
  }
  layout.fiducials = {Fiducial{{x0 - 10.0, y0 - 10.0}, 1.0},
                      Fiducial{{x0 + total_w + 10.0, y0 - 10.0}, 1.0},
                      Fiducial{{x0 - 10.0, y0 + total_h + 10.0}, 1.0}};
  if (settings.title_text && !settings.title.empty()) {
    layout.texts.push_back(LayoutText{settings.title, x0, std::max(y0 - 18.0, 12.0), 5.0});
  }
  layout.sheet_width = settings.sheet_width;
  layout.sheet_height = settings.sheet_height;
  layout.kerf = settings.kerf;
  layout.mirrored = mirrored;
  layout.bulge_arcs = settings.bulge_arcs;
  return layout;
}

}  // namespace kv
