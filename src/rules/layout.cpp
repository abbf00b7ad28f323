// Step-and-repeat of one side's openings on the foil.
#include <fmt/format.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

#include "rules/layout.h"

namespace kv {

namespace {

// Board point -> foil point of one cell.
struct CellMap {
  // step_and_repeat fills these fields by position, so their order here must match the initialiser
  // there.
  double min_x = 0.0, min_y = 0.0;
  double x0 = 0.0, y0 = 0.0;
  double cell_dx = 0.0, cell_dy = 0.0;  // offsets of this cell inside the array
  double total_w = 0.0;
  bool mirrored = false;

  Point operator()(Point p) const {
    double lx = cell_dx + (p.x - min_x);
    // The mirror acts on the offset within the whole array, after the cell offset is added, so
    // columns swap places as well. With total_w 105 and cells of 50 with a gap of 5, a point 10
    // into column 0 lands at 95, and the same point of column 1 (65) lands at 40. Heights are
    // untouched.
    if (mirrored) lx = total_w - lx;
    return {x0 + lx, y0 + cell_dy + (p.y - min_y)};
  }
};

// Cell size, origin and array size of a layout.
struct ArrayGeometry {
  std::uint32_t columns = 1, rows = 1;
  double w = 1.0, h = 1.0;          // one cell
  double min_x = 0.0, min_y = 0.0;  // the board box's lower-left corner
  double total_w = 0.0, total_h = 0.0;
  double x0 = 0.0, y0 = 0.0;  // the array's lower-left corner on the foil
  bool mirrored = false;
};

// Both the layout and the overflow check take their geometry from here, so they agree on where the
// array sits.
ArrayGeometry array_geometry(const BBox& board_box, const PanelSettings& settings, LayerSide side) {
  ArrayGeometry g;
  // Zero must become 1 before the totals below: columns and rows are unsigned, and 0 - 1 would
  // wrap to a huge gap count.
  g.columns = std::max<std::uint32_t>(settings.columns, 1);
  g.rows = std::max<std::uint32_t>(settings.rows, 1);
  // A box whose minimum exceeds its maximum holds no points. It is replaced by a 1 × 1 mm cell at
  // the origin, and the same 1 mm floor keeps a flat box from giving a cell of no size.
  const bool empty_box = board_box.min_x > board_box.max_x || board_box.min_y > board_box.max_y;
  g.w = empty_box ? 1.0 : std::max(board_box.max_x - board_box.min_x, 1.0);
  g.h = empty_box ? 1.0 : std::max(board_box.max_y - board_box.min_y, 1.0);
  g.min_x = empty_box ? 0.0 : board_box.min_x;
  g.min_y = empty_box ? 0.0 : board_box.min_y;
  g.total_w = g.columns * g.w + (g.columns - 1) * settings.gap_x;
  g.total_h = g.rows * g.h + (g.rows - 1) * settings.gap_y;
  // Centres the array: two columns of 100 with a gap of 10 are 210 wide, so on a 370 sheet x0 is
  // 80. An array larger than the sheet gives a negative origin, which is not clamped here.
  g.x0 = (settings.sheet_width - g.total_w) * 0.5;
  g.y0 = (settings.sheet_height - g.total_h) * 0.5;
  g.mirrored = side == LayerSide::Bottom && settings.mirror_bottom;
  return g;
}

// The marks sit 10 mm outside the lower-left, lower-right and upper-left corners of the array.
// They depend on the array's extent only, so a mirrored side has them in the same places.
std::vector<Fiducial> fiducials_of(const ArrayGeometry& g) {
  return {Fiducial{{g.x0 - 10.0, g.y0 - 10.0}, 1.0},
          Fiducial{{g.x0 + g.total_w + 10.0, g.y0 - 10.0}, 1.0},
          Fiducial{{g.x0 - 10.0, g.y0 + g.total_h + 10.0}, 1.0}};
}

Ring map_ring(const Ring& ring, const CellMap& map, bool reverse) {
  Ring out;
  out.reserve(ring.size());
  for (const Point& p : ring) out.push_back(map(p));
  // Mirroring turns a ring's winding round; reversing the point order restores it, so outer rings
  // and holes keep their orientation.
  if (reverse) std::reverse(out.begin(), out.end());
  return out;
}

}  // namespace

StencilLayout step_and_repeat(const std::vector<StencilAperture>& apertures,
                              const PolygonSet& board_outline, const BBox& board_box,
                              const PanelSettings& settings, LayerSide side) {
  const ArrayGeometry g = array_geometry(board_box, settings, side);
  const std::uint32_t columns = g.columns, rows = g.rows;
  const double w = g.w, h = g.h, min_x = g.min_x, min_y = g.min_y;
  const double total_w = g.total_w, x0 = g.x0, y0 = g.y0;
  const bool mirrored = g.mirrored;

  // The flash decision depends on the aperture alone: make it once, not once per cell.
  std::vector<std::optional<PadFlash>> flashes(apertures.size());
  // Each iteration writes its own slot of a vector sized beforehand, so no lock is needed. An
  // opening with an empty outline keeps an empty slot.
  tbb::parallel_for(std::size_t{0}, apertures.size(), [&](std::size_t i) {
    if (!apertures[i].outline.empty()) flashes[i] = match_pad_flash(apertures[i]);
  });

  StencilLayout layout;
  // The cast comes first so that the product is computed in size_t and not in 32 bits. The count
  // is an upper limit, as empty openings are skipped.
  layout.copies.reserve(static_cast<std::size_t>(columns) * rows * apertures.size());
  layout.outlines.reserve(static_cast<std::size_t>(columns) * rows * board_outline.size());

  for (std::uint32_t r = 0; r < rows; ++r) {
    for (std::uint32_t c = 0; c < columns; ++c) {
      // The pitch is cell size plus gap: with w 50 and gap_x 5, column 2 starts at 110.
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
        // The centre goes through the same map as the outline. Width and height stay as they are,
        // because a shift or a left-right mirror does not change extents along the axes.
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
  layout.fiducials = fiducials_of(g);
  if (settings.title_text && !settings.title.empty()) {
    // The title goes 18 mm below the array but no lower than 12 mm above the foil's bottom edge:
    // y0 = 50 gives 32, y0 = 20 gives 12.
    layout.texts.push_back(LayoutText{settings.title, x0, std::max(y0 - 18.0, 12.0), 5.0});
  }
  layout.sheet_width = settings.sheet_width;
  layout.sheet_height = settings.sheet_height;
  layout.kerf = settings.kerf;
  layout.mirrored = mirrored;
  layout.bulge_arcs = settings.bulge_arcs;
  return layout;
}

FoilOverflow foil_overflow(const std::vector<StencilAperture>& apertures, const BBox& board_box,
                           const PanelSettings& settings, LayerSide side) {
  const ArrayGeometry g = array_geometry(board_box, settings, side);
  const double lo_x = kFoilMargin, hi_x = settings.sheet_width - kFoilMargin;
  const double lo_y = kFoilMargin, hi_y = settings.sheet_height - kFoilMargin;
  // How far a foil box reaches past the usable area; a box that is not a number never fits.
  auto past = [&](double x0, double y0, double x1, double y1) {
    // The worst of the four edges counts, and the 0.0 keeps a box that lies inside from giving a
    // negative result. On a 370 wide sheet hi_x is 365, so a box ending at 368 reaches 3 past.
    const double d = std::max({lo_x - x0, x1 - hi_x, lo_y - y0, y1 - hi_y, 0.0});
    return std::isnan(d) ? std::numeric_limits<double>::infinity() : d;
  };
  FoilOverflow out;
  BBox b;
  for (const StencilAperture& a : apertures) bbox_add(b, polygons_bbox(a.outline));
  // Without a valid box there is nothing to measure and the openings' overflow stays 0.
  if (bbox_valid(b)) {
    // The openings of cell (0, 0) and of the last cell span all the others.
    double x0 = b.min_x - g.min_x;
    double x1 = (g.columns - 1) * (g.w + settings.gap_x) + (b.max_x - g.min_x);
    // Mirroring swaps the ends of the range: with total_w 105, 10..100 becomes 5..95. std::pair
    // holds both new values before either variable is assigned, so the second does not read an
    // overwritten x0.
    if (g.mirrored) std::tie(x0, x1) = std::pair(g.total_w - x1, g.total_w - x0);
    const double y0 = b.min_y - g.min_y;
    const double y1 = (g.rows - 1) * (g.h + settings.gap_y) + (b.max_y - g.min_y);
    out.openings = past(g.x0 + x0, g.y0 + y0, g.x0 + x1, g.y0 + y1);
  }
  for (const Fiducial& f : fiducials_of(g)) {
    const double r = f.diameter / 2.0;
    // Keeps the worst of the marks. With a 10 mm offset, a 0.5 mm radius and the 5 mm margin, the
    // array needs 15.5 mm free on every side; x0 = 12 gives an overflow of 3.5.
    out.fiducials = std::max(out.fiducials,
                             past(f.center.x - r, f.center.y - r, f.center.x + r, f.center.y + r));
  }
  return out;
}

std::string foil_overflow_text(const FoilOverflow& overflow, const PanelSettings& settings) {
  if (overflow.fits()) return {};
  // Openings take precedence: when both reach past, only their distance is reported, even if the
  // fiducials' is larger.
  const bool openings = overflow.openings > 0.0;
  return fmt::format("{}超出钢片范围 {:.2f} mm（钢片 {:.0f}×{:.0f} mm，四周留边 {:.0f} mm）",
                     openings ? "开孔" : "基准点",
                     openings ? overflow.openings : overflow.fiducials, settings.sheet_width,
                     settings.sheet_height, kFoilMargin);
}

}  // namespace kv
