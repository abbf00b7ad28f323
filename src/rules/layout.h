#pragma once
// Step-and-repeat layout of one side's openings on the stencil foil: the board repeated in
// columns and rows, centred on the foil, optionally mirrored, with the foil outline, three
// fiducial marks and a title. The Gerber and DXF writers draw from this record only, in foil
// coordinates (mm, origin at the foil's lower-left corner, y up).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/geometry/geometry.h"
#include "core/identify/layer_class.h"
#include "model/stencil.h"

namespace kv {

struct PanelSettings {
  std::string title;  // composed by the caller
  double sheet_width = 370.0;
  double sheet_height = 470.0;
  std::uint32_t columns = 1;  // 0 counts as 1
  std::uint32_t rows = 1;     // 0 counts as 1
  double gap_x = 0.0;
  double gap_y = 0.0;
  double kerf = 0.0;  // laser spot compensation, carried into the layout
  bool mirror_bottom = false;
  bool bulge_arcs = true;  // carried into the layout for the DXF writer
  bool frame = true;
  bool title_text = true;
  friend bool operator==(const PanelSettings&, const PanelSettings&) = default;
};

// An axis-aligned rectangular or obround flash. `width` and `height` are the extents along
// the foil's x and y axes (a pad turned by 90° has them swapped against its own frame).
struct RectFlash {
  Point center;
  double width = 0.0;
  double height = 0.0;
  bool obround = false;
  friend bool operator==(const RectFlash&, const RectFlash&) = default;
};

struct PlacedAperture {
  PolygonSet outline;             // moved (and mirrored) into its cell; never empty
  std::optional<Point> circle;    // the opening is exactly its round pad: the moved centre
  double circle_radius = 0.0;     // half the pad width; meaningful only with `circle`
  std::optional<RectFlash> rect;  // the opening is exactly its axis-aligned rect/obround pad
};

struct Fiducial {
  Point center;
  double diameter = 1.0;
};

struct LayoutText {
  std::string text;
  double x = 0.0;
  double y = 0.0;
  double height = 5.0;
};

struct StencilLayout {
  std::vector<PlacedAperture> copies;  // cell by cell (row, then column), list order inside
  PolygonSet outlines;                 // one copy of the board outline per cell
  std::vector<Fiducial> fiducials;     // always three
  std::vector<LayoutText> texts;       // zero or one
  std::optional<Ring> frame;
  double sheet_width = 0.0;
  double sheet_height = 0.0;
  double kerf = 0.0;
  bool mirrored = false;
  bool bulge_arcs = false;
};

// How an opening may be written as a flash of a standard aperture, in board coordinates.
struct PadFlash {
  enum class Kind : std::uint8_t { Circle, Rect, Obround };
  Kind kind = Kind::Circle;
  Point center;
  double width = 0.0;   // along board x (the diameter for a circle)
  double height = 0.0;  // along board y
};

// Tolerance (mm) within which an opening's outline must follow its pad's standard shape to
// be written as a flash.
inline constexpr double kFlashShapeTolerance = 0.001;

// The flash that reproduces the opening, when its outline is one ring that follows the
// pad's round, rectangular or obround shape at the pad's centre and size within
// kFlashShapeTolerance (rectangles and obrounds either way round). Openings that a rule or
// an edit moved, turned off the axes, resized, reshaped or split give none.
std::optional<PadFlash> match_pad_flash(const StencilAperture& aperture);

// Lays the side's apertures out on the foil. Pure; never fails.
StencilLayout step_and_repeat(const std::vector<StencilAperture>& apertures,
                              const PolygonSet& board_outline, const BBox& board_box,
                              const PanelSettings& settings, LayerSide side);

// The strip along every edge of the foil that must stay closed, mm: where the sheet is
// clamped, and the tolerance it is cut to size with. Openings and fiducials belong inside.
inline constexpr double kFoilMargin = 5.0;

// How far the openings, and the fiducials, of a side laid out with these settings reach past
// the foil less kFoilMargin on every edge (mm, 0 when they lie inside). It follows from the
// openings' box alone, so the output gate can ask it without building the layout.
struct FoilOverflow {
  double openings = 0.0;
  double fiducials = 0.0;
  bool fits() const { return openings <= 0.0 && fiducials <= 0.0; }
};
FoilOverflow foil_overflow(const std::vector<StencilAperture>& apertures, const BBox& board_box,
                           const PanelSettings& settings, LayerSide side);

// "开孔超出钢片范围 {:.2f} mm（钢片 {}×{} mm，四周留边 5 mm）", or the same for the fiducials
// ("基准点超出…") when only they reach past; empty when everything fits.
std::string foil_overflow_text(const FoilOverflow& overflow, const PanelSettings& settings);

}  // namespace kv
