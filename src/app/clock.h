#pragma once
// The application's monotonic clock: seconds since an arbitrary origin, for animations,
// toasts, latches and job start instants. The window uses the steady clock; tests step a
// clock of their own so that timing rules are checked without sleeping.
namespace kv {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual double now() const = 0;
};

// std::chrono::steady_clock in seconds since the first reading of the process.
class SteadyClock final : public Clock {
 public:
  double now() const override;
};

}  // namespace kv
