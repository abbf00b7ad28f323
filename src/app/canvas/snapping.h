#pragma once
// Snapping on the 2-D canvas: a measuring end point pulled onto the centre of a nearby opening
// of the acting side, and a dragged reference layer laid onto the openings of the current job
// (an anchor found from the grabbed pad or by a vote of the pads in view, refined by the median
// of the pads that agree). Pure functions of their arguments, run once per pointer movement.
//
// Units: board mm (y up) in 32-bit floats where the camera is involved, 64-bit in the centre
// lists; zoom in points per mm. The view box follows the view's quarter turns: an odd turn
// shows the canvas height along the board's x axis.
//
// Failure: none. Empty inputs and a snap that finds nothing within reach give no result (the
// caller keeps the raw offset) or the point unchanged.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/geometry/geometry.h"
#include "core/pads/pad_record.h"
#include "rules/stencil.h"

namespace kv {

struct App;

// A snapped reference drag: the offset to use, the centre it snapped to, how many pads agreed
// (1 when fewer than 2 did).
struct SnapResult {
  std::array<float, 2> snapped_offset{};
  std::array<float, 2> target{};
  std::uint64_t matched = 1;
  friend bool operator==(const SnapResult&, const SnapResult&) = default;
};

// The nearest opening centre (its pad's centre) of the acting side within max(10/zoom, 0.35)
// mm of p, else p.
std::array<float, 2> snap_to_aperture_centre(const App& app, std::array<float, 2> p);

// The pads' centres in list order.
std::vector<Point> aperture_centres(std::span<const StencilAperture> apertures);
std::vector<Point> pad_centres(std::span<const PadRecord> pads);
// The centres a reference drag snaps to: the acting side's openings, or its pads when it has
// no openings.
std::vector<Point> snap_candidates(const App& app);

// The points inside the rectangle (bounds inclusive, NaN never inside), in order.
std::vector<Point> points_in_rect(std::span<const Point> points, double x0, double x1, double y0,
                                  double y1);

// (pad index, squared distance of the moved centre to the pointer) of the pads whose centre
// moved by `offset` lies in the rectangle, in list order.
std::vector<std::pair<std::size_t, double>> reference_pads_in_rect(std::span<const PadRecord> pads,
                                                                   std::array<float, 2> offset,
                                                                   double x0, double x1, double y0,
                                                                   double y1,
                                                                   std::array<float, 2> pointer);

// The board box in view (min x, min y, max x, max y): the view centre ± half the view size /
// zoom, width and height swapped for an odd number of quarter turns.
std::array<float, 4> visible_board_box(std::array<float, 2> centre, float zoom,
                                       std::array<float, 2> view_size, std::uint8_t quarter_turns);

// The corrected drag offset of a reference layer, or none when nothing is within reach.
std::optional<SnapResult> snap_to_candidates(std::span<const PadRecord> reference_pads,
                                             std::span<const Point> candidates,
                                             std::array<float, 2> offset,
                                             std::optional<std::size_t> grabbed_pad,
                                             std::array<float, 4> view_box,
                                             std::array<float, 2> pointer, float zoom);

// The snap radius of a zoom: clamp(14 / max(zoom, 0.1), 0.05, 4) mm.
float snap_radius(float zoom);

}  // namespace kv
