// Toasts on screen with a stepped clock: the stack's places, hover pausing the countdown, a
// click copying the text, the close button, and the repaint at the nearest expiry.
#include <gtest/gtest.h>

#include "chrome_test_support.h"
#include "support/ui/imgui_driver.h"
#include "ui/chrome/toasts_view.h"

namespace kv::ui {
namespace {

using namespace std::chrono_literals;

class ToastsViewTest : public ::testing::Test {
 protected:
  test::UiFn frame() {
    return [this] { last = show_toasts(stack, clock, services); };
  }
  ToastStack stack;
  double clock = 10.0;
  test::RecordingServices services;
  test::UiDriver driver;
  ToastFrame last;
};

TEST_F(ToastsViewTest, TheStackStartsBelowTheTopAndMultiLineTextsPushTheRestDown) {
  push_toast(stack, ToastKind::Info, "已保存工程");
  push_toast(stack, ToastKind::Error,
             "无法写入文件：磁盘已满，请释放空间后重试。这一行足够长，会在四百二十点的宽度内换行，"
             "从而把下面的通知向下推。");
  push_toast(stack, ToastKind::Success, "导出完成");
  driver.frames(2, frame());
  ASSERT_EQ(last.rects.size(), 3u);
  EXPECT_FLOAT_EQ(last.rects[0].Min.y, 46.0f);
  for (int i = 1; i < 3; ++i) {
    EXPECT_FLOAT_EQ(last.rects[i].Min.y, last.rects[i - 1].Max.y + 8.0f);
    EXPECT_NEAR(last.rects[i].GetCenter().x, 720.0f, 0.5f);  // top centre
  }
  EXPECT_GT(last.rects[1].GetHeight(), last.rects[0].GetHeight() + 10.0f);  // wrapped
  EXPECT_LE(last.rects[1].GetWidth(), 420.0f + 24.0f + 0.5f);
  // The nearest expiry is asked for as a repaint.
  ASSERT_FALSE(services.repaints.empty());
  EXPECT_EQ(services.repaints.back(), 4500ms);
}

TEST_F(ToastsViewTest, HoverPausesAClickCopiesAndTheCloseButtonDoesNot) {
  push_toast(stack, ToastKind::Info, "复制这段文字");
  push_toast(stack, ToastKind::Warning, "另一条");
  driver.frames(2, frame());
  const ImRect first = last.rects[0];
  const ImRect second = last.rects[1];
  // Resting on the first for a minute keeps it; the second runs out meanwhile.
  driver.move_mouse(first.GetCenter());
  for (int i = 0; i < 12; ++i) {
    clock += 5.0;
    driver.frame(frame());
  }
  ASSERT_EQ(stack.toasts.size(), 1u);
  EXPECT_EQ(stack.toasts[0].text, "复制这段文字");
  EXPECT_EQ(stack.toasts[0].remaining, std::chrono::nanoseconds(4500ms));
  (void)second;
  // A click on its body copies the exact text and removes it.
  driver.click(first.GetCenter(), frame());
  EXPECT_EQ(services.copied, "复制这段文字");
  EXPECT_TRUE(stack.toasts.empty());

  // The close button removes one without copying.
  services.copied.clear();
  push_toast(stack, ToastKind::Error, "关闭我");
  driver.move_mouse({5, 890});
  driver.frames(2, frame());
  const ImRect r = last.rects[0];
  driver.click({r.Max.x - 12.0f - 4.0f, r.Min.y + 9.0f + 6.0f}, frame());
  EXPECT_TRUE(stack.toasts.empty());
  EXPECT_TRUE(services.copied.empty());
}

TEST_F(ToastsViewTest, AMergedToastShowsItsCountAndLivesAgainAfterThePointerLeaves) {
  push_toast(stack, ToastKind::Info, "重复");
  driver.frames(2, frame());
  const float single = last.rects[0].GetWidth();
  clock += 3.0;
  driver.frame(frame());
  push_toast(stack, ToastKind::Info, "重复");
  driver.frame(frame());
  EXPECT_EQ(stack.toasts[0].repeat_count, 2u);
  EXPECT_GT(last.rects[0].GetWidth(), single + 10.0f);  // the "×2" badge
  EXPECT_EQ(stack.toasts[0].remaining, std::chrono::nanoseconds(4500ms));
  clock += 4.4;
  driver.frame(frame());
  EXPECT_EQ(stack.toasts.size(), 1u);
  clock += 0.2;
  driver.frame(frame());
  EXPECT_TRUE(stack.toasts.empty());
}

}  // namespace
}  // namespace kv::ui
