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
  std::optional<double> last_tick;        // clock seconds of the last frame that drew it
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

// What the pointer did to a drawn toast this frame.
enum class ToastClick : std::uint8_t { None, Dismiss, Copy };

// One drawn frame of a toast at clock reading `now` (seconds): its close button expires it;
// a click on its body expires it and returns true (the caller copies the text); otherwise,
// unless hovered, the time since the last drawn frame is taken off `remaining` (never below
// zero; a clock that went back counts as no time). The toast's clock reading becomes `now`.
bool step_toast(Toast& toast, double now, bool hovered, ToastClick click);

// After the frame's toasts were drawn: drops the expired ones (order kept) and returns the
// smallest time left of those neither hovered nor expired (`hovered` by toast id), when any.
std::optional<std::chrono::nanoseconds> finish_toast_frame(
    ToastStack& stack, const std::vector<std::uint64_t>& hovered_ids);

}  // namespace kv
