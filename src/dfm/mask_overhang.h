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

// How far the opening reaches beyond the mask openings the pieces draw (dark minus clear, in
// order), when that exceeds `tolerance`: the largest distance of its outline from them, or,
// when the outline lies within the tolerance but a part inside does not (an island of mask
// under the opening), that part's. Nothing when the opening lies within `tolerance` of them,
// and nothing when the pieces open no mask at all. An opening covered only by several pieces
// together (an L-shaped window drawn as two bars) is covered. The distance along the outline
// is found to 1e-5 mm; inside, it is searched on round offsets of the mask (arcs in steps of
// 0.15 rad: up to 0.3 % more).
std::optional<double> mask_overhang(const PolygonSet& opening, std::span<const MaskPiece> pieces,
                                    double tolerance);
// The same with the opening's box already known.
std::optional<double> mask_overhang(const PolygonSet& opening, const BBox& box,
                                    std::span<const MaskPiece> pieces, double tolerance);

}  // namespace kv
