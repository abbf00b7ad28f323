#pragma once
// Counts the bytes this test program holds through operator new, so that tests can check
// how much memory a piece of work takes at its peak.
#include <cstddef>

namespace kv::test {

// Bytes allocated and not yet freed.
std::size_t allocated_bytes();
// The most held at once since the last reset_allocation_peak().
std::size_t allocation_peak();
void reset_allocation_peak();

// The peak of allocated bytes above the level at the start while `work` runs.
template <class F>
std::size_t peak_bytes_of(F&& work) {
  const std::size_t base = allocated_bytes();
  reset_allocation_peak();
  work();
  const std::size_t peak = allocation_peak();
  return peak > base ? peak - base : 0;
}

}  // namespace kv::test
