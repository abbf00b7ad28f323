// A drawn toast's countdown on a stepped clock: hover pauses it, a click or the close button
// ends it, and the frame drops what expired and names the nearest expiry.
#include <gtest/gtest.h>

#include "app/toasts.h"

namespace kv {
namespace {

using namespace std::chrono_literals;
using ns = std::chrono::nanoseconds;

TEST(ToastCountdown, RunsFromTheFirstDrawnFramePausesWhileHoveredAndEnds) {
  ToastStack s;
  push_toast(s, ToastKind::Info, "已保存");
  Toast& t = s.toasts[0];
  EXPECT_FALSE(step_toast(t, 10.0, false, ToastClick::None));  // first frame: nothing elapses
  EXPECT_EQ(t.remaining, ns(4500ms));
  step_toast(t, 12.0, false, ToastClick::None);
  EXPECT_EQ(t.remaining, ns(2500ms));
  step_toast(t, 100.0, true, ToastClick::None);  // resting on it
  EXPECT_EQ(t.remaining, ns(2500ms));
  step_toast(t, 99.0, false, ToastClick::None);  // a clock that went back: no time
  EXPECT_EQ(t.remaining, ns(2500ms));
  step_toast(t, 101.5, false, ToastClick::None);
  EXPECT_EQ(t.remaining, ns(0));  // saturates at zero
  EXPECT_EQ(finish_toast_frame(s, {}), std::nullopt);
  EXPECT_TRUE(s.toasts.empty());
}

TEST(ToastCountdown, ClicksAndTheNearestExpiry) {
  ToastStack s;
  push_toast(s, ToastKind::Error, "写入失败");
  push_toast(s, ToastKind::Info, "a");
  push_toast(s, ToastKind::Warning, "b");
  for (Toast& t : s.toasts) step_toast(t, 0.0, false, ToastClick::None);
  EXPECT_FALSE(step_toast(s.toasts[1], 1.0, false, ToastClick::Dismiss));
  EXPECT_TRUE(step_toast(s.toasts[2], 1.0, false, ToastClick::Copy));
  step_toast(s.toasts[0], 1.0, false, ToastClick::None);
  EXPECT_EQ(finish_toast_frame(s, {}), ns(5500ms));  // the error lives 6.5 s
  ASSERT_EQ(s.toasts.size(), 1u);
  EXPECT_EQ(s.toasts[0].text, "写入失败");
  EXPECT_EQ(finish_toast_frame(s, {s.toasts[0].id}), std::nullopt);  // hovered: no repaint
  // Pushing it again restarts its lifetime from the next drawn frame.
  push_toast(s, ToastKind::Error, "写入失败");
  EXPECT_EQ(s.toasts[0].remaining, ns(6500ms));
  EXPECT_FALSE(s.toasts[0].last_tick);
  EXPECT_EQ(s.toasts[0].repeat_count, 2u);
}

}  // namespace
}  // namespace kv
