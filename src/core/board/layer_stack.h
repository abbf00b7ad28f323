#pragma once
// Copper films numbered by their place in the layer stack ("l1" … "l4", "lyr1" … "lyr6"):
// the first is the top, the last the bottom, the others inner layers. A single file name
// cannot tell the last one, so the folder decides it.
#include <vector>

#include "core/board/board.h"

namespace kv {

// Gives the bottom side to the highest-numbered copper film whose name and content name no
// side, unless a film of the folder already names the bottom side.
void place_numbered_copper(std::vector<LayerRecord>& records);

}  // namespace kv
