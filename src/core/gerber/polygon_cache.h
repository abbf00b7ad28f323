#pragma once
// A thread-safe once-only cell for an object's filled geometry. The first reader computes;
// concurrent first readers wait for it; every reader sees the same set. A copy of a filled
// cell shares the stored set, a copy of an empty cell starts empty.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "core/geometry/geometry.h"

namespace kv {

class PolygonCache {
 public:
  PolygonCache() = default;
  PolygonCache(const PolygonCache& other);
  PolygonCache& operator=(const PolygonCache& other);
  PolygonCache(PolygonCache&& other) noexcept
      : PolygonCache(static_cast<const PolygonCache&>(other)) {}
  PolygonCache& operator=(PolygonCache&& other) noexcept {
    return *this = static_cast<const PolygonCache&>(other);
  }

  bool filled() const { return state_.load(std::memory_order_acquire) == kReady; }

  // The stored set; computes it with `compute` on the first call.
  template <class F>
  const PolygonSet& get(F&& compute) const {
    if (!filled()) fill(std::function<PolygonSet()>(std::forward<F>(compute)));
    return *value_;
  }

 private:
  void fill(const std::function<PolygonSet()>& compute) const;

  static constexpr std::uint8_t kEmpty = 0;
  static constexpr std::uint8_t kComputing = 1;
  static constexpr std::uint8_t kReady = 2;
  mutable std::atomic<std::uint8_t> state_{kEmpty};
  mutable std::shared_ptr<const PolygonSet> value_;
};

}  // namespace kv
