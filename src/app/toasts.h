#pragma once
// The notification queue behind the status line: every reported outcome becomes a toast of
// a level. The queue lives in App; the toast widget (drawing, countdown, click to copy)
// belongs to the window chrome and reads and updates these records once a frame.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kv {

enum class ToastKind : std::uint8_t { Info = 0, Success = 1, Warning = 2, Error = 3 };

// 4.5 s, 6.5 s for errors.
std::chrono::nanoseconds toast_lifetime(ToastKind kind);

struct Toast {
  std::optional<double> shown_at;         // GUI time of the first frame that drew it
  std::string text;                       // exactly as pushed
  std::chrono::nanoseconds remaining{0};  // left before it expires; zero means expired
  std::optional<double> last_tick;        // clock reading of the last frame that drew it
  std::uint64_t id = 0;
  std::uint32_t repeat_count = 1;  // pushes merged into it (saturating)
  ToastKind kind = ToastKind::Info;
};

inline constexpr std::size_t kMaxToasts = 4;

struct ToastStack {
  std::vector<Toast> toasts;  // oldest first; at most kMaxToasts after a push
  std::uint64_t next_id = 0;  // raised before a new toast takes it
};

// Queues a toast. A queued toast of the same kind and text moves to the end instead, counts
// one more repeat and starts its lifetime again; otherwise a new one is appended and the
// oldest are dropped beyond kMaxToasts.
void push_toast(ToastStack& stack, ToastKind kind, std::string text);

}  // namespace kv
