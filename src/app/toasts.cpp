#include "app/toasts.h"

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
    list.erase(std::next(it).base());
    t.remaining = toast_lifetime(kind);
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
  if (list.size() > kMaxToasts) list.erase(list.begin(), list.end() - kMaxToasts);
}

}  // namespace kv
