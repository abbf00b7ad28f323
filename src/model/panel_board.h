#pragma once
// One further board placed on the same foil by the multi-board merge.
#include <string>
#include <vector>

#include "core/geometry/geometry.h"
#include "model/stencil.h"

namespace kv {

struct PanelBoard {
  std::string name;
  std::vector<StencilAperture> top_apertures;
  std::vector<StencilAperture> bottom_apertures;
  PolygonSet outline;  // in the board's own coordinates
  Point offset;        // added to the board's own coordinates to place it on the foil, mm
  BBox bbox;           // in the board's own coordinates
  friend bool operator==(const PanelBoard&, const PanelBoard&) = default;
};

}  // namespace kv
