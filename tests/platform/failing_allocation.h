#pragma once
// Fault injection for out-of-memory paths: while a FailingAllocation is alive, the n-th next
// allocation of at least `min_bytes` through the throwing operator new on the thread that
// made it throws std::bad_alloc, once. (Memory runs out on a large request first; small ones also
// happen inside functions of the standard library that may not throw, where nothing can catch.) The
// test program that holds it has operator new and delete replaced by malloc and free.
#include <cstddef>

namespace kv::test {

class FailingAllocation {
 public:
  // n = 0: the very next such allocation fails.
  FailingAllocation(long n, std::size_t min_bytes);
  ~FailingAllocation();
  FailingAllocation(const FailingAllocation&) = delete;
  FailingAllocation& operator=(const FailingAllocation&) = delete;
  // Whether the failure has happened.
  bool fired() const;
};

}  // namespace kv::test
