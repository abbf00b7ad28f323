#pragma once
// Fault injection for out-of-memory paths: while a FailingAllocation is alive, the n-th next
// allocation through operator new on the thread that made it throws std::bad_alloc, once.
// The test program that holds it has operator new and delete replaced by malloc and free.
namespace kv::test {

class FailingAllocation {
 public:
  explicit FailingAllocation(long n);  // n = 0: the very next allocation fails
  ~FailingAllocation();
  FailingAllocation(const FailingAllocation&) = delete;
  FailingAllocation& operator=(const FailingAllocation&) = delete;
  // Whether the failure has happened.
  bool fired() const;
};

}  // namespace kv::test
