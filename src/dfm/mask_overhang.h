#pragma once
// How far a stencil opening reaches beyond the solder-mask openings around it.
#include <optional>
#include <span>

#include "core/geometry/geometry.h"

namespace kv {

// One object of the solder-mask layer near the opening, in layer order: a dark object opens
// the mask, a clear one closes it again.
struct MaskPiece {
  const PolygonSet* polygons = nullptr;
  bool clear = false;
  BBox box;  // of the polygons, when known (an invalid box: to be measured)
};

// The largest distance of a point of the opening from the mask openings the pieces draw
// (dark minus clear, in order), when it exceeds `tolerance`; nothing when the opening lies
// within `tolerance` of them, and nothing when the pieces open no mask at all. An opening
// covered only by several pieces together (an L-shaped window drawn as two bars) is
// covered. The distance is exact for an opening against one convex piece, else searched on
// round offsets of the mask (arcs in steps of 0.15 rad: up to 0.3 % more).
std::optional<double> mask_overhang(const PolygonSet& opening, std::span<const MaskPiece> pieces,
                                    double tolerance);
// The same with the opening's box already known.
std::optional<double> mask_overhang(const PolygonSet& opening, const BBox& box,
                                    std::span<const MaskPiece> pieces, double tolerance);

}  // namespace kv
