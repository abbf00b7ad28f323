#pragma once
// Dark-minus-clear composition of Gerber objects.
#include <span>

#include "core/gerber/layer.h"

namespace kv {

// The reference composition: one union per run of dark objects, one subtraction per run of
// clear objects, over the whole running result. Exact but its cost grows with the result for
// every polarity change; compose_polarity gives the same area much faster.
PolygonSet compose_polarity_sequential(std::span<const GerberObject> objects);

}  // namespace kv
