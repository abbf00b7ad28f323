/*
 * Checks a condition about once a millisecond on the calling thread, with one last check after the
 * deadline has passed.
 */
#include "app/poll_until.h"

#include <thread>

namespace kv {

bool poll_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace kv
