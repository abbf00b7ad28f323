/*
 * Keeps a short list of timed messages, newest at the back. A push refreshes a matching entry or
 * appends a new one; a drawn frame runs step_toast on its toasts, then finish_toast_frame. Expiry
 * is just `remaining` reaching zero, so a dismissed toast stays listed until that last call.
 */
#include "app/toasts.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kv {

std::chrono::nanoseconds toast_lifetime(ToastKind kind) {
  using namespace std::chrono_literals;
  return kind == ToastKind::Error ? std::chrono::nanoseconds(6500ms)
                                  : std::chrono::nanoseconds(4500ms);
}

void push_toast(ToastStack& stack, ToastKind kind, std::string text) {
  auto& list = stack.toasts;
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    if (it->kind != kind || it->text != text) continue;
    Toast t = std::move(*it);
    // `base()` points one element past the reverse iterator, hence the `next`; the erase
    // invalidates `it`, so the loop must end here.
    list.erase(std::next(it).base());
    t.remaining = toast_lifetime(kind);
    // Otherwise the next step would charge time from before this push against the fresh lifetime.
    t.last_tick.reset();
    if (t.repeat_count < std::numeric_limits<std::uint32_t>::max()) ++t.repeat_count;
    list.push_back(std::move(t));
    return;
  }
  Toast t;
  t.text = std::move(text);
  t.remaining = toast_lifetime(kind);
  t.id = ++stack.next_id;
  t.kind = kind;
  list.push_back(std::move(t));
  // With five entries, `end() - 4` is the second one, so just the oldest goes.
  if (list.size() > kMaxToasts) list.erase(list.begin(), list.end() - kMaxToasts);
}

bool step_toast(Toast& t, double now, bool hovered, ToastClick click) {
  bool copy = false;
  if (click == ToastClick::Dismiss) {
    t.remaining = std::chrono::nanoseconds(0);
  } else if (click == ToastClick::Copy) {
    t.remaining = std::chrono::nanoseconds(0);
    copy = true;
  } else if (t.last_tick && !hovered) {
    const std::chrono::nanoseconds elapsed(
        static_cast<std::int64_t>(std::llround(std::max(now - *t.last_tick, 0.0) * 1e9)));
    t.remaining = elapsed >= t.remaining ? std::chrono::nanoseconds(0) : t.remaining - elapsed;
  }
  // Updated under hover too, so hovered time isn't charged once the pointer leaves.
  t.last_tick = now;
  return copy;
}

std::optional<std::chrono::nanoseconds> finish_toast_frame(
    ToastStack& stack, const std::vector<std::uint64_t>& hovered_ids) {
  std::optional<std::chrono::nanoseconds> next;
  for (const Toast& t : stack.toasts) {
    const bool hovered =
        std::find(hovered_ids.begin(), hovered_ids.end(), t.id) != hovered_ids.end();
    if (hovered || t.remaining <= std::chrono::nanoseconds(0)) continue;
    if (!next || t.remaining < *next) next = t.remaining;
  }
  std::erase_if(stack.toasts,
                [](const Toast& t) { return t.remaining <= std::chrono::nanoseconds(0); });
  return next;
}

}  // namespace kv
