#pragma once
// A pick index over one opening list: each opening's pick box (centre and size of its
// outline's box, or of its pad) and a cell grid of the squares within which the pick can hit
// it, so that a click over a side of tens of thousands of openings tests only the few near the
// pointer. The answers are those of pick_aperture_at and apertures_in_rect over the whole list,
// in the same order.
//
// The App keeps one index per side and rebuilds it when that side's list is not the one it was
// built for: another length, or an opening with another id, pad centre, outline storage or
// sizes, or other end points of its outline. The lists are replaced by each recompute and never
// have single points moved in place, which is the one change the check would not see.
//
// Units: board mm. Failure: none; openings with a non-finite box are always tested.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/geometry/cell_grid.h"
#include "core/identify/layer_class.h"
#include "rules/stencil.h"

namespace kv {

struct App;

// The box a pick measures an opening by: its outline's box, or its pad's centre and size when
// the outline has no point.
struct AperturePickBox {
  double cx = 0.0, cy = 0.0, sx = 0.0, sy = 0.0;
};
AperturePickBox aperture_pick_box(const StencilAperture& a);

struct ApertureIndex {
  // What identifies the list entry the index was built for.
  struct Stamp {
    std::uint32_t id = 0;
    const void* rings = nullptr;
    std::size_t ring_count = 0;
    const void* first_ring = nullptr;
    std::size_t first_ring_size = 0;
    // Bit patterns (NaN compares equal to itself) of the first ring's first point, the last
    // ring's last point and the pad centre.
    std::array<std::uint64_t, 6> point_bits{};
    friend bool operator==(const Stamp&, const Stamp&) = default;
  };
  std::vector<AperturePickBox> boxes;  // in list order
  std::vector<Stamp> stamps;
  std::vector<std::uint32_t> always;  // openings kept out of the grid (huge or non-finite)
  CellGrid grid{0.5};                 // 2 mm cells of the pick squares
};

ApertureIndex build_aperture_index(std::span<const StencilAperture> apertures);
// Whether the index was built for this list as it is now.
bool aperture_index_matches(const ApertureIndex& index, std::span<const StencilAperture> apertures);

// pick_aperture_at and apertures_in_rect through the index; `apertures` is the list it was
// built for.
std::optional<std::uint32_t> pick_aperture_at(const ApertureIndex& index,
                                              std::span<const StencilAperture> apertures, double x,
                                              double y, double tol);
std::vector<std::uint32_t> apertures_in_rect(const ApertureIndex& index,
                                             std::span<const StencilAperture> apertures, double x0,
                                             double x1, double y0, double y1);

// The index of a side's opening list (bottom for Bottom, top otherwise), rebuilt when stale.
const ApertureIndex& aperture_index_for(App& app, LayerSide side);
// The picks the canvas makes on a side's openings, through that side's index.
std::optional<std::uint32_t> pick_side_aperture_at(App& app, LayerSide side, double x, double y,
                                                   double tol);
std::vector<std::uint32_t> side_apertures_in_rect(App& app, LayerSide side, double x0, double x1,
                                                  double y0, double y1);

}  // namespace kv
