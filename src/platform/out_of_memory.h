#pragma once
// Storage that cannot be obtained ends a job with a failure, never the program: the body of
// every background job runs through guard_memory.
#include <new>
#include <stdexcept>
#include <utility>

namespace kv {

// The text shown when a job ran out of memory.
inline constexpr const char* kOutOfMemoryText = "内存不足";

// Runs `body`; when it throws std::bad_alloc (or std::length_error, a request larger than a
// container can hold), returns `on_failure()` instead. Whatever the body built is released
// first. Other exceptions pass.
template <class Body, class OnFailure>
auto guard_memory(Body&& body, OnFailure&& on_failure) -> decltype(body()) {
  try {
    return std::forward<Body>(body)();
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  return std::forward<OnFailure>(on_failure)();
}

}  // namespace kv
