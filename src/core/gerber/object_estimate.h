#pragma once
// How many objects a Gerber file will make, estimated from a few samples of its text before
// it is parsed: a file of strokes (silkscreen, drawings) makes an object of nearly every
// command, a copper file of filled areas only one of hundreds.
#include <cstdint>
#include <string_view>

namespace kv {

// The draws and flashes outside regions that the samples suggest, scaled to the whole text.
std::uint64_t estimated_object_count(std::string_view text);

}  // namespace kv
