#pragma once
// What reading a layer file costs, estimated from a few samples of its text, so that the
// costliest files can start first. A Gerber parse spends its time on the bytes and on every
// object it makes; a file of strokes (silkscreen, drawings) makes an object of nearly every
// command, a copper file of filled areas only one of hundreds.
#include <cstdint>
#include <string_view>

namespace kv {

// The cost in bytes' worth of parsing: the file's size plus eleven bytes for each object
// (draws and flashes outside regions) its samples suggest. At most
// max_parse_cost(bytes.size()).
std::uint64_t estimated_parse_cost(std::string_view bytes);

// An upper estimate of estimated_parse_cost for a file of `size` bytes not yet read.
constexpr std::uint64_t max_parse_cost(std::uint64_t size) { return size + size / 2; }

}  // namespace kv
