// The App's pick index per side, rebuilt when the side's opening list has changed.
#include "app/canvas/aperture_index.h"

#include "app/app.h"
#include "app/current_side.h"

namespace kv {

const ApertureIndex& aperture_index_for(App& app, LayerSide side) {
  // Bottom uses slot 1 and every other side slot 0. The slot is a reference, so a new index
  // assigned to it stays in the App.
  std::shared_ptr<const ApertureIndex>& slot = app.aperture_indices[side == LayerSide::Bottom];
  const std::vector<StencilAperture>& list = side_apertures(app, side);
  if (!slot || !aperture_index_matches(*slot, list))
    slot = std::make_shared<const ApertureIndex>(build_aperture_index(list));
  // The reference stays good only until this side's slot is rebuilt, so callers should not keep it
  // across a list change.
  return *slot;
}

std::optional<std::uint32_t> pick_side_aperture_at(App& app, LayerSide side, double x, double y,
                                                   double tol) {
  // Fetch the index first: its entries are positions in the current list.
  const ApertureIndex& index = aperture_index_for(app, side);
  return pick_aperture_at(index, side_apertures(app, side), x, y, tol);
}

std::vector<std::uint32_t> side_apertures_in_rect(App& app, LayerSide side, double x0, double x1,
                                                  double y0, double y1) {
  const ApertureIndex& index = aperture_index_for(app, side);
  return apertures_in_rect(index, side_apertures(app, side), x0, x1, y0, y1);
}

}  // namespace kv
