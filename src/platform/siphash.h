#pragma once
// SipHash-c-d (64-bit output) over a byte string; fingerprints use SipHash-1-3 with zero keys.
#include <cstdint>
#include <string_view>

namespace kv {

std::uint64_t siphash(std::string_view bytes, std::uint64_t k0, std::uint64_t k1, int c_rounds,
                      int d_rounds);

inline std::uint64_t siphash13(std::string_view bytes, std::uint64_t k0 = 0, std::uint64_t k1 = 0) {
  return siphash(bytes, k0, k1, 1, 3);
}

}  // namespace kv
