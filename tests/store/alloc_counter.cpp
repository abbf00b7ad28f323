// Replaces the global operator new and delete of the store test program with counting ones.
// Each block carries its size in a 16-byte header (keeping the alignment malloc gives).
#include "alloc_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Every replaced operator new goes through counted_alloc and every operator delete through
// counted_free, so both sides agree on the header in front of the block. The two atomics are
// shared by all threads; relaxed order is enough because they only count and publish no other
// data.
std::atomic<std::size_t> g_current{0};
std::atomic<std::size_t> g_peak{0};
constexpr std::size_t kHeader = 16;

// For n = 100 it takes 116 bytes from malloc, counts 100 and returns the address 16 bytes in.
void* counted_alloc(std::size_t n) {
  void* raw = std::malloc(n + kHeader);
  if (raw == nullptr) return nullptr;
  *static_cast<std::size_t*>(raw) = n;
  const std::size_t now = g_current.fetch_add(n, std::memory_order_relaxed) + n;
  std::size_t peak = g_peak.load(std::memory_order_relaxed);
  // A failed exchange reloads peak, so the loop ends once this thread stores its total or another
  // has recorded one at least as high.
  while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
  return static_cast<char*>(raw) + kHeader;
}

void counted_free(void* p) {
  if (p == nullptr) return;
  void* raw = static_cast<char*>(p) - kHeader;
  // The size must be read before free releases the header.
  g_current.fetch_sub(*static_cast<std::size_t*>(raw), std::memory_order_relaxed);
  std::free(raw);
}

void* alloc_or_throw(std::size_t n) {
  void* p = counted_alloc(n);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

}  // namespace

namespace kv::test {

std::size_t allocated_bytes() { return g_current.load(std::memory_order_relaxed); }
std::size_t allocation_peak() { return g_peak.load(std::memory_order_relaxed); }
// Restarts from the bytes still held, not from zero.
void reset_allocation_peak() { g_peak.store(allocated_bytes(), std::memory_order_relaxed); }

}  // namespace kv::test

void* operator new(std::size_t n) { return alloc_or_throw(n); }
void* operator new[](std::size_t n) { return alloc_or_throw(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return counted_alloc(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return counted_alloc(n); }
void operator delete(void* p) noexcept { counted_free(p); }
void operator delete[](void* p) noexcept { counted_free(p); }
// The size argument is ignored, as the header already holds it.
void operator delete(void* p, std::size_t) noexcept { counted_free(p); }
void operator delete[](void* p, std::size_t) noexcept { counted_free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { counted_free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { counted_free(p); }
