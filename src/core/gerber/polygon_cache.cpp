#include "core/gerber/polygon_cache.h"

#include <tbb/task_arena.h>

namespace kv {

PolygonCache::PolygonCache(const PolygonCache& other) {
  if (other.filled()) {
    value_ = other.value_;
    state_.store(kReady, std::memory_order_release);
  }
}

PolygonCache& PolygonCache::operator=(const PolygonCache& other) {
  if (this == &other) return *this;
  if (other.filled()) {
    value_ = other.value_;
    state_.store(kReady, std::memory_order_release);
  } else {
    value_.reset();
    state_.store(kEmpty, std::memory_order_release);
  }
  return *this;
}

void PolygonCache::fill(const std::function<PolygonSet()>& compute) const {
  for (;;) {
    std::uint8_t s = state_.load(std::memory_order_acquire);
    if (s == kReady) return;
    if (s == kEmpty && state_.compare_exchange_strong(s, kComputing, std::memory_order_acq_rel)) {
      try {
        // The computation may run parallel loops. While this thread waits in one, it must
        // not pick up unrelated work that could ask for this very cell and wait for itself.
        tbb::this_task_arena::isolate(
            [&] { value_ = std::make_shared<const PolygonSet>(compute()); });
      } catch (...) {
        state_.store(kEmpty, std::memory_order_release);
        state_.notify_all();
        throw;
      }
      state_.store(kReady, std::memory_order_release);
      state_.notify_all();
      return;
    }
    state_.wait(kComputing, std::memory_order_acquire);
  }
}

}  // namespace kv
