#pragma once
// Waiting for background workers where waiting is wanted: tests, and the end of the program
// while an export is still writing. The GUI's own frame never waits (it polls once a frame).
#include <chrono>
#include <functional>

namespace kv {

// Calls `done` until it returns true or `timeout` has passed, sleeping a millisecond between
// calls; returns the last answer.
bool poll_until(const std::function<bool()>& done, std::chrono::milliseconds timeout);

}  // namespace kv
