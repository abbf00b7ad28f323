#pragma once
// How the program's allocator treats large blocks, for the few lists that grow to megabytes
// (a layer's objects). Freed blocks from kKeptBlockBytes up are kept for reuse (see
// scalable_malloc.cpp); a freed block between about 1 MiB and that size goes back to the
// system the first time a block of its size is freed, one munmap each, and several threads
// freeing a board at once wait for one another on those calls. Pages of a block that are never
// written cost no memory, so such a list is better given a kept block from the start.
#include <cstddef>

namespace kv {

inline constexpr std::size_t kKeptBlockBytes = std::size_t{8} << 20;
inline constexpr std::size_t kLargeBlockBytes = std::size_t{1} << 20;

// The capacity to give a list that needs room for `n` elements of `element_bytes` each: n,
// or, when that takes more than kLargeBlockBytes and less than kKeptBlockBytes, as many as
// fill kKeptBlockBytes.
constexpr std::size_t kept_capacity(std::size_t n, std::size_t element_bytes) {
  const std::size_t bytes = n * element_bytes;
  if (bytes <= kLargeBlockBytes || bytes >= kKeptBlockBytes) return n;
  return (kKeptBlockBytes + element_bytes - 1) / element_bytes;
}

}  // namespace kv
