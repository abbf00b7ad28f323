/*
 * Measures seconds on the steady clock from an origin fixed by the first call.
 */
#include "app/clock.h"

#include <chrono>

namespace kv {

double SteadyClock::now() const {
  static const auto origin = std::chrono::steady_clock::now();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - origin).count();
}

}  // namespace kv
