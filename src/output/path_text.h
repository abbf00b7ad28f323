#pragma once
// SVG path data of board geometry: "M x y" and "L x y" commands in millimetres with y negated
// (SVG y points down) and a fixed number of decimals, through compiled formats. The openings'
// path is written in parallel chunks kept in order as parts of the text, so the text does not
// depend on the thread count. Never fails.
#include <span>
#include <string>

#include "core/geometry/geometry.h"
#include "model/stencil.h"
#include "output/text_parts.h"

namespace kv {

// Decimals of the coordinates: the preview file uses 4, the report's previews 2.
enum class PathDecimals { Two = 2, Four = 4 };

// Appends one ring as "M" and "L" commands, without closing it.
void append_ring_path(std::string& out, const Ring& ring, PathDecimals decimals);

// Appends every non-empty ring of every opening's outline, each closed with "Z".
void append_openings_path(TextParts& text, std::span<const StencilAperture> openings,
                          PathDecimals decimals);

}  // namespace kv
