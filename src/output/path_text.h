#pragma once
// SVG path data of board geometry: "M x y" and "L x y" commands in millimetres with y negated
// (SVG y points down) and a fixed number of decimals, through compiled formats. The openings'
// path is written in parallel chunks kept in order as parts of the text, so the text does not
// depend on the thread count. Never fails.
#include <span>
#include <string>
#include <vector>

#include "core/geometry/geometry.h"
#include "model/stencil.h"

namespace kv {

// Decimals of the coordinates: the preview file uses 4, the report's previews 2.
enum class PathDecimals { Two = 2, Four = 4 };

// Appends one ring as "M" and "L" commands, without closing it.
void append_ring_path(std::string& out, const Ring& ring, PathDecimals decimals);

// About the most bytes append_openings_path writes for the openings (coordinates below 10 m):
// reserving it spares the text's regrowth, and pages reserved but never written cost nothing.
std::size_t openings_path_size_hint(std::span<const StencilAperture> openings,
                                    PathDecimals decimals);

// A text kept as parts in order, so that chunks written in parallel become parts of it
// instead of being copied into one string; the last part is the one being written.
struct TextParts {
  std::vector<std::string> parts = std::vector<std::string>(1);
  std::string& tail() { return parts.back(); }
  // Ends the tail; `part` follows it and a new, empty tail starts.
  void append_part(std::string part);
  std::string joined() const;
};

// Appends every non-empty ring of every opening's outline, each closed with "Z".
void append_openings_path(TextParts& text, std::span<const StencilAperture> openings,
                          PathDecimals decimals);

}  // namespace kv
