// Reporting outcomes: the status line and the toast queue.
#include <gtest/gtest.h>

#include "app/status.h"
#include "app/toasts.h"
#include "app_test_support.h"

namespace kv {
namespace {

using namespace std::chrono_literals;
using test::AppTest;

TEST_F(AppTest, StatusLineAndToastGetTheSameText) {
  set_status(*app, ToastKind::Success, "已保存");
  EXPECT_EQ(app->status, "已保存");
  set_status(*app, ToastKind::Info, "");  // empty replaces, it does not clear
  ASSERT_TRUE(app->status);
  EXPECT_EQ(*app->status, "");
  ASSERT_EQ(app->toasts.toasts.size(), 2u);
  EXPECT_EQ(app->toasts.toasts[1].text, "");
  set_status(*app, ToastKind::Success, "已保存");
  EXPECT_EQ(app->status, "已保存");
  ASSERT_EQ(app->toasts.toasts.size(), 2u);  // merged with the equal toast, moved to the end
  EXPECT_EQ(app->toasts.toasts[1].text, "已保存");
  EXPECT_EQ(app->toasts.toasts[1].repeat_count, 2u);
}

TEST(ToastStack, MergesEqualToastsAndKeepsTheNewestFour) {
  ToastStack s;
  push_toast(s, ToastKind::Warning, "a");
  s.toasts[0].remaining = 1s;
  s.toasts[0].last_tick = 5.0;
  s.toasts[0].shown_at = 4.0;
  push_toast(s, ToastKind::Error, "b");
  push_toast(s, ToastKind::Warning, "a");
  ASSERT_EQ(s.toasts.size(), 2u);
  const Toast& merged = s.toasts[1];
  EXPECT_EQ(merged.text, "a");
  EXPECT_EQ(merged.id, 1u);
  EXPECT_EQ(merged.repeat_count, 2u);
  EXPECT_EQ(merged.remaining, std::chrono::nanoseconds(4500ms));  // lifetime restarted
  EXPECT_FALSE(merged.last_tick);
  EXPECT_EQ(merged.shown_at, 4.0);  // the pop-in does not play again
  EXPECT_EQ(s.toasts[0].remaining, std::chrono::nanoseconds(6500ms));

  push_toast(s, ToastKind::Info, "a");  // another kind: a toast of its own
  push_toast(s, ToastKind::Info, "c");
  push_toast(s, ToastKind::Info, "d");
  ASSERT_EQ(s.toasts.size(), 4u);
  EXPECT_EQ(s.toasts.front().text, "a");  // "b" (the oldest) was dropped
  EXPECT_EQ(s.toasts.front().kind, ToastKind::Warning);
  EXPECT_EQ(s.toasts.back().id, 5u);
}

}  // namespace
}  // namespace kv
