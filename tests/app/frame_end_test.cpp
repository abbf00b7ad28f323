// The end of a frame: the update pump runs first, then the two frame-time averages move a
// fifth of the way to this frame's durations, with no cap on a slow frame.
#include <gtest/gtest.h>

#include "app/frame_end.h"
#include "app_test_support.h"

namespace kv {
namespace {

using test::AppTest;

TEST_F(AppTest, FrameEndPumpsUpdatesThenAveragesTheFrameTimes) {
  clock->t = 10.0;
  const FrameMarks marks{9.9, 9.96};  // a 100 ms frame whose view took the last 40 ms
  float ui_seen_by_pump = -1.0f;
  end_frame(*app, marks, [&](App& a) { ui_seen_by_pump = a.ui_time_ms; });
  EXPECT_EQ(ui_seen_by_pump, 0.0f);
  EXPECT_NEAR(app->ui_time_ms, 20.0f, 1e-3f);
  EXPECT_NEAR(app->viewport_time_ms, 8.0f, 1e-3f);

  // A 5 s frame counts in full; no pump is fine.
  update_frame_averages(*app, FrameMarks{5.0, 5.0}, 10.0);
  EXPECT_NEAR(app->ui_time_ms, 0.2f * 5000.0f + 0.8f * 20.0f, 1e-2f);
  end_frame(*app, FrameMarks{10.0, 10.0}, {});
  EXPECT_NEAR(app->viewport_time_ms, 0.8f * (0.2f * 5000.0f + 0.8f * 8.0f), 1e-2f);
}

}  // namespace
}  // namespace kv
