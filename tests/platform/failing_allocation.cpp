#include "failing_allocation.h"

#include <cstdlib>
#include <new>

namespace {

thread_local long countdown = -1;  // -1: disarmed
thread_local bool fired_here = false;

void* allocate(std::size_t n) {
  if (countdown >= 0 && countdown-- == 0) {
    fired_here = true;
    throw std::bad_alloc();
  }
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}

void* allocate_nothrow(std::size_t n) noexcept {
  try {
    return allocate(n);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

namespace kv::test {

FailingAllocation::FailingAllocation(long n) {
  fired_here = false;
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
