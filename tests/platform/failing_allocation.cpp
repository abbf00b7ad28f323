#include "failing_allocation.h"

#include <cstdlib>
#include <new>

namespace {

thread_local long countdown = -1;  // -1: disarmed
thread_local std::size_t smallest = 0;
thread_local bool fired_here = false;

void* allocate(std::size_t n) {
  if (countdown >= 0 && n >= smallest && countdown-- == 0) {
    fired_here = true;
    throw std::bad_alloc();
  }
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}

// The non-throwing forms never fail on purpose: their callers have a way round (a stable
// sort without its buffer), so their failing proves nothing about the jobs.
void* allocate_nothrow(std::size_t n) noexcept { return std::malloc(n == 0 ? 1 : n); }

}  // namespace

namespace kv::test {

FailingAllocation::FailingAllocation(long n, std::size_t min_bytes) {
  fired_here = false;
  smallest = min_bytes;
  countdown = n;
}
FailingAllocation::~FailingAllocation() { countdown = -1; }
bool FailingAllocation::fired() const { return fired_here; }

}  // namespace kv::test

// Every unaligned form, so that no memory from malloc reaches another library's delete (the
// aligned forms stay the runtime's, which pairs them itself).
void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return allocate_nothrow(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return allocate_nothrow(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
