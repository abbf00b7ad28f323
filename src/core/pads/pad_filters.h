#pragma once
// Measuring, filtering and classifying the candidate pads of copper ∩ solder-mask
// extraction: the minimum-area rectangle, the via / through-hole, fiducial-mark, test-point
// and gold-finger tests, and the shape classes. Lengths are mm, angles degrees.
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "core/drill/hole.h"
#include "core/geometry/geometry.h"
#include "core/gerber/layer.h"
#include "core/pads/cell_index.h"
#include "core/pads/pad_record.h"

namespace kv {

struct PadRect {
  double width = 0.0;         // extent along the chosen hull edge
  double height = 0.0;        // extent across it
  double rotation_deg = 0.0;  // -90 < r <= 90; snapped to 0 within half a degree of an axis
};

// Minimum-area enclosing rectangle (rotating calipers over the convex hull); nothing for
// fewer than three distinct points or points on one line.
std::optional<PadRect> measure_pad_rect(const Ring& outline);

// The sizes every test reads: long and short side of the measured rectangle (short floored
// at 1e-4), their ratio, and whether the candidate is round and has no holes.
struct PadMeasures {
  double long_side = 0.0;
  double short_side = 0.0;
  double ratio = 0.0;
  bool round = false;  // round and without holes
};
PadMeasures pad_measures(const PadRecord& candidate);

// Holes by the cells of their extent: a round hole's disc, a slot's whole length (from its
// first end 2 * position - end to its end), grown by half the diameter. Slots are expected
// with their midpoint as position, as the drill reader gives them.
CellIndex build_drill_cells(const std::vector<Hole>& holes);

// The small dark solder-mask objects (box valid, at most 12 x 12 mm) in layer order, and
// their 2.5-mm cell index.
struct MarkOpenings {
  std::vector<BBox> boxes;
  CellIndex cells{0.4};  // 2.5-mm cells
};
MarkOpenings build_mark_openings(const GerberLayer& mask);

// Candidate centres and their 2-mm cell index.
struct CentreCells {
  std::vector<Point> centres;
  CellIndex cells{0.5};  // 2-mm cells
};
CentreCells build_centre_cells(const std::vector<PadRecord>& candidates);

// Pierced by, or centred on, a drilled hole. A thermal pad (area >= 1.8 and short >= 3 x the
// hole) is not made a via by that hole.
bool is_via_pad(const PadRecord& candidate, double short_side, const std::vector<Hole>& holes,
                const CellIndex& drill_cells);
// A round 0.7..1.7-mm candidate centred in a mask object 1.65..4.5 times its size, with no
// other candidate centre within 1.8 mm.
bool is_fiducial_mark(const PadRecord& candidate, std::size_t k, double long_side,
                      const MarkOpenings& marks, const CentreCells& centres);
// A round 0.55..1.35-mm candidate with no other candidate centre within 2 mm.
bool is_test_point(const PadRecord& candidate, std::size_t k, double long_side,
                   const CentreCells& centres);
// Sets `shape`, or leaves it Custom. Never gives Polygon.
void classify_pad_shape(PadRecord& candidate, bool round, double ratio, double short_side);

// What the X2 aperture function (.AperFunction) of the copper flashes in a candidate says
// it is. Where the copper carries the attribute it decides; elsewhere the geometric tests do.
enum class PadFunction : std::uint8_t {
  Unknown = 0,        // no attribute, or one that says nothing here
  Via = 1,            // ViaPad
  Fiducial = 2,       // FiducialPad
  TestPoint = 3,      // TestPad
  EdgeConnector = 4,  // ConnectorPad
  SolderPad = 5,      // SMDPad, BGAPad, HeatsinkPad: to be printed, whatever its geometry
};
PadFunction pad_function_of(std::string_view aper_function);

// The dark copper flashes that carry an aperture function, by their flash point.
struct CopperFunctions {
  std::vector<Point> points;
  std::vector<PadFunction> functions;
  CellIndex cells{0.5};  // 2-mm cells
};
CopperFunctions build_copper_functions(const GerberLayer& copper);
// The function of the flashes inside the candidate's outline: a solder pad among them makes
// it a solder pad; otherwise their common function; Unknown when they disagree or none.
PadFunction candidate_function(const PadRecord& candidate, const CopperFunctions& functions);

// Positions (0-based, ascending) of the pads that form rows of five or more long narrow pads
// near the board edge. `outline` is read as open polylines.
std::vector<std::size_t> find_gold_fingers(const std::vector<PadRecord>& pads,
                                           const PolygonSet& outline, const BBox& board_box);

}  // namespace kv
