#pragma once
// What reading a layer file costs, estimated before it is parsed, so that the costliest files
// can start first. A Gerber parse spends its time on the bytes and on every object it makes.
#include <algorithm>
#include <cstdint>
#include <string_view>

#include "core/gerber/object_estimate.h"

namespace kv {

// An upper estimate of estimated_parse_cost for a file of `size` bytes not yet read.
constexpr std::uint64_t max_parse_cost(std::uint64_t size) { return size + size / 2; }

// The cost in bytes' worth of parsing: the file's size plus eleven bytes for each object its
// samples suggest; at most max_parse_cost(bytes.size()).
inline std::uint64_t estimated_parse_cost(std::string_view bytes) {
  constexpr std::uint64_t kObjectBytes = 11;
  const std::uint64_t size = bytes.size();
  return std::min(size + kObjectBytes * estimated_object_count(bytes), max_parse_cost(size));
}

}  // namespace kv
