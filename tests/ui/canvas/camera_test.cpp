// The 2-D camera's plain functions: the screen/board mapping for every turn and mirror, the
// fit with its 1 mm floor and odd-turn swap, the wheel zoom on a stepped clock keeping the
// board point under the pointer, pan, the zoom box's 8-point threshold, the repairs of a bad
// camera and the navigation marker's repaints.
#include <gtest/gtest.h>

#include <cmath>

#include "ui/canvas/camera.h"

namespace kv::ui {
namespace {

constexpr ScreenRect kRect{100.0f, 50.0f, 900.0f, 650.0f};  // centre (500, 350)

ViewTransform transform(std::uint8_t turns, bool mirror, Vec2 centre = {3.0f, -2.0f},
                        float zoom = 10.0f) {
  return {kRect, turns, mirror, centre, zoom};
}

TEST(CanvasCamera, EveryTurnAndMirrorMapsBackAndTurnsClockwise) {
  struct Case {
    std::uint8_t turns;
    bool mirror;
    Vec2 plus_x;  // screen direction of the board's +x axis
  };
  const Case cases[] = {
      {0, false, {1, 0}},  {1, false, {0, 1}}, {2, false, {-1, 0}},
      {3, false, {0, -1}}, {0, true, {-1, 0}}, {1, true, {0, -1}},
      {2, true, {1, 0}},   {3, true, {0, 1}},  {5, false, {0, 1}},  // only the two low bits count
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.turns) << (c.mirror ? " mirrored" : ""));
    const ViewTransform v = transform(c.turns, c.mirror);
    for (Vec2 board : {Vec2{3.0f, -2.0f}, Vec2{7.25f, 1.5f}, Vec2{-40.0f, 13.0f}}) {
      const Vec2 s = board_to_screen(v, board);
      const Vec2 back = screen_to_board(s, {}, v);
      EXPECT_NEAR(back[0], board[0], 1e-4f);
      EXPECT_NEAR(back[1], board[1], 1e-4f);
    }
    const Vec2 o = board_to_screen(v, {3.0f, -2.0f});
    EXPECT_NEAR(o[0], 500.0f, 1e-4f);  // the centre sits in the middle of the view
    EXPECT_NEAR(o[1], 350.0f, 1e-4f);
    const Vec2 x1 = board_to_screen(v, {4.0f, -2.0f});
    EXPECT_NEAR(x1[0] - o[0], c.plus_x[0] * 10.0f, 1e-4f);
    EXPECT_NEAR(x1[1] - o[1], c.plus_x[1] * 10.0f, 1e-4f);
  }
  // No pointer: the fallback unchanged.
  const Vec2 fb = screen_to_board(std::nullopt, {1.5f, 2.5f}, transform(1, true));
  EXPECT_EQ(fb, (Vec2{1.5f, 2.5f}));
}

TEST(CanvasCamera, CanvasRectsRoundSkipSmallAndReserveRulers) {
  const auto r = canvas_rects({10.01f, 20.0f, 510.0f, 420.0f}, true);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->canvas.min_x, 10.0f);  // 1/32-point grid
  EXPECT_EQ(r->view, (ScreenRect{28.0f, 20.0f, 510.0f, 402.0f}));
  EXPECT_EQ(canvas_rects({0, 0, 500, 400}, false)->view, (ScreenRect{0, 0, 500, 400}));
  EXPECT_FALSE(canvas_rects({0, 0, 70, 400}, true)->rulers);  // 80 points or less: no rulers
  EXPECT_FALSE(canvas_rects({0, 0, 19.9f, 400}, true));
  EXPECT_FALSE(canvas_rects({0, 0, 400, NAN}, true));
}

TEST(CanvasCamera, FitFloorsAtOneMillimetreAndSwapsForOddTurns) {
  struct Case {
    std::array<float, 4> box;
    std::uint8_t turns;
    Vec2 centre;
    float zoom;
  };
  const Case cases[] = {
      {{0.0f, 0.0f, 0.2f, 0.2f}, 0, {0.1f, 0.1f}, 600.0f / 1.08f},        // 1 mm floor
      {{-50.0f, 0.0f, 50.0f, 20.0f}, 0, {0.0f, 10.0f}, 800.0f / 108.0f},  // width decides
      {{-50.0f, 0.0f, 50.0f, 20.0f}, 1, {0.0f, 10.0f}, 600.0f / 108.0f},  // swapped
      {{0.0f, 0.0f, 1e-6f, 1e-6f}, 0, {5e-7f, 5e-7f}, 600.0f / 1.08f},
      {{0.0f, 0.0f, 1e7f, 1e7f}, 0, {5e6f, 5e6f}, kMinCanvasZoom},  // clamped
  };
  for (const Case& c : cases) {
    CanvasView v;
    v.fit_bbox = c.box;
    v.quarter_turns = c.turns;
    v.zoom_anim.last_step = 1.0;
    apply_pending_fit(v, kRect);
    EXPECT_FALSE(v.fit_pending);
    EXPECT_FALSE(v.zoom_anim.last_step);
    EXPECT_NEAR(v.centre[0], c.centre[0], 1e-5f);
    EXPECT_NEAR(v.centre[1], c.centre[1], 1e-5f);
    EXPECT_NEAR(v.zoom, c.zoom, c.zoom * 1e-5f);
  }
  // A box with a non-finite value only drops the request.
  CanvasView v;
  v.fit_bbox = {0.0f, 0.0f, INFINITY, 5.0f};
  v.centre = {7.0f, 8.0f};
  apply_pending_fit(v, kRect);
  EXPECT_FALSE(v.fit_pending);
  EXPECT_EQ(v.centre, (Vec2{7.0f, 8.0f}));
  EXPECT_EQ(v.zoom, 4.0f);
}

TEST(CanvasCamera, BadCameraIsRepairedAndOutsideMovesStopTheAnimation) {
  CanvasView v;
  v.zoom = NAN;
  v.centre = {INFINITY, 0.0f};
  v.zoom_anim.last_step = 1.0;
  validate_camera(v);
  EXPECT_EQ(v.zoom, 1.0f);
  EXPECT_EQ(v.centre, (Vec2{0.0f, 0.0f}));
  EXPECT_FALSE(v.zoom_anim.last_step);
  v.zoom = 0.05f;
  validate_camera(v);
  EXPECT_EQ(v.zoom, 1.0f);

  CanvasView a;
  ASSERT_TRUE(begin_wheel_zoom(a, 50.0f, {500, 350}, {0, 0}, 10.0));
  validate_camera(a);
  EXPECT_TRUE(a.zoom_anim.last_step);  // untouched: keeps running
  a.centre[0] += 0.01f;                // a locate or key moved the view
  validate_camera(a);
  EXPECT_FALSE(a.zoom_anim.last_step);
}

// Frames of a 60 Hz clock from `t`, until the animation ends (at most `frames`).
double run_animation(CanvasView& v, double t, int frames = 400) {
  for (int i = 0; i < frames && v.zoom_anim.last_step; ++i) {
    t += 1.0 / 60.0;
    step_zoom_animation(v, kRect, t);
  }
  return t;
}

TEST(CanvasCamera, WheelNotchesAccumulateAndKeepThePointUnderThePointer) {
  for (std::uint8_t turns : {0, 1, 2, 3}) {
    for (bool mirror : {false, true}) {
      SCOPED_TRACE(testing::Message() << int(turns) << mirror);
      CanvasView v;
      v.zoom = 10.0f;
      v.centre = {3.0f, 4.0f};
      v.quarter_turns = turns;
      v.mirror_x = mirror;
      const Vec2 pointer{700.0f, 200.0f};
      const Vec2 under = screen_to_board(pointer, {}, view_transform(v, kRect));
      double t = 100.0;
      // Three notches in quick succession (40 points each), one frame apart.
      for (int i = 0; i < 3; ++i) {
        const Vec2 b = screen_to_board(pointer, {}, view_transform(v, kRect));
        ASSERT_TRUE(begin_wheel_zoom(v, 40.0f, pointer, b, t));
        if (i == 0) {
          EXPECT_DOUBLE_EQ(*v.zoom_anim.last_step, t - 0.008);
        }
        step_zoom_animation(v, kRect, t);
        // Mid-animation the board point stays under the pointer.
        const Vec2 now = board_to_screen(view_transform(v, kRect), under);
        EXPECT_NEAR(now[0], pointer[0], 0.05f);
        EXPECT_NEAR(now[1], pointer[1], 0.05f);
        t += 1.0 / 60.0;
      }
      EXPECT_NEAR(v.zoom_anim.target_zoom, 10.0f * std::pow(1.22f, 3 * 40.0f / 50.0f), 1e-3f);
      run_animation(v, t);
      EXPECT_FALSE(v.zoom_anim.last_step);
      EXPECT_NEAR(v.zoom, 10.0f * std::pow(1.22f, 3 * 40.0f / 50.0f), 1e-3f);
      const Vec2 end = board_to_screen(view_transform(v, kRect), under);
      EXPECT_NEAR(end[0], pointer[0], 0.05f);
      EXPECT_NEAR(end[1], pointer[1], 0.05f);
    }
  }
}

TEST(CanvasCamera, WheelFactorStepAndZoomAreClamped) {
  CanvasView v;
  v.zoom = 3000.0f;
  EXPECT_FALSE(begin_wheel_zoom(v, 0.005f, {0, 0}, {0, 0}, 0.0));  // below 0.01: nothing
  ASSERT_TRUE(begin_wheel_zoom(v, 5000.0f, {0, 0}, {0, 0}, 0.0));
  EXPECT_EQ(v.zoom_anim.target_zoom, kMaxCanvasZoom);  // factor 2.5 capped by 4000
  CanvasView w;
  w.zoom = 10.0f;
  ASSERT_TRUE(begin_wheel_zoom(w, -5000.0f, {0, 0}, {0, 0}, 0.0));
  EXPECT_FLOAT_EQ(w.zoom_anim.target_zoom, 4.0f);  // factor 0.4
  // A step after a long pause advances 25 ms at most; a clock running backwards 1 ms.
  CanvasView a = w;
  step_zoom_animation(a, kRect, 10.0);
  EXPECT_NEAR(std::log(a.zoom / 10.0f), (1 - std::exp(-19 * 0.025)) * std::log(0.4f), 1e-4f);
  CanvasView b = w;
  step_zoom_animation(b, kRect, -10.0);
  EXPECT_NEAR(std::log(b.zoom / 10.0f), (1 - std::exp(-19 * 0.001)) * std::log(0.4f), 1e-4f);
}

TEST(CanvasCamera, PanMovesTheBoardWithThePointerAndStopsTheAnimation) {
  for (std::uint8_t turns : {0, 1, 2, 3}) {
    for (bool mirror : {false, true}) {
      CanvasView v;
      v.zoom = 8.0f;
      v.quarter_turns = turns;
      v.mirror_x = mirror;
      ASSERT_TRUE(begin_wheel_zoom(v, 40.0f, {500, 350}, {0, 0}, 1.0));
      step_zoom_animation(v, kRect, 1.0);
      const float zoom = v.zoom;
      const Vec2 grabbed = screen_to_board(Vec2{600.0f, 300.0f}, {}, view_transform(v, kRect));
      EXPECT_TRUE(pan_by(v, {25.0f, -10.0f}));
      EXPECT_FALSE(v.zoom_anim.last_step);
      EXPECT_EQ(v.zoom, zoom);  // where the last step left it
      const Vec2 s = board_to_screen(view_transform(v, kRect), grabbed);
      EXPECT_NEAR(s[0], 625.0f, 1e-3f);
      EXPECT_NEAR(s[1], 290.0f, 1e-3f);
    }
  }
  CanvasView still;
  EXPECT_FALSE(pan_by(still, {0.05f, 0.05f}));  // 0.005 points² is below the threshold
}

TEST(CanvasCamera, ZoomBoxNeedsEightPointsAndZoomClickDoubles) {
  struct Case {
    float width_points;
    std::uint8_t turns;
    bool zooms;
  };
  const Case cases[] = {{7.0f, 0, false}, {7.99f, 0, false}, {8.0f, 0, true}, {8.0f, 1, true}};
  for (const Case& c : cases) {
    CanvasView v;
    v.zoom = 10.0f;
    v.quarter_turns = c.turns;
    const float w = c.width_points / 10.0f;
    const bool moved = zoom_to_box(v, kRect, {0.0f, 0.0f}, {w, w / 2});
    EXPECT_EQ(moved, c.zooms) << c.width_points;
    if (!c.zooms) {
      EXPECT_EQ(v.zoom, 10.0f);
      continue;
    }
    EXPECT_NEAR(v.centre[0], w / 2, 1e-5f);
    const float bw = c.turns & 1 ? w / 2 : w, bh = c.turns & 1 ? w : w / 2;
    EXPECT_NEAR(v.zoom, std::min(800.0f / (bw * 1.06f), 600.0f / (bh * 1.06f)), 0.01f);
  }
  CanvasView v;
  v.zoom = 3000.0f;
  v.zoom_anim.last_step = 1.0;
  zoom_click(v, {4.0f, 5.0f});
  EXPECT_EQ(v.zoom, kMaxCanvasZoom);
  EXPECT_EQ(v.centre, (Vec2{4.0f, 5.0f}));
  EXPECT_FALSE(v.zoom_anim.last_step);
}

TEST(CanvasCamera, NavigationMarkerAsksForTheRepaintsThatDropIt) {
  CanvasView v;
  EXPECT_FALSE(update_navigation(v, false, 1.0));
  EXPECT_DOUBLE_EQ(*update_navigation(v, true, 1.0), 0.225);
  EXPECT_NEAR(*update_navigation(v, false, 1.1), 0.122, 1e-9);
  EXPECT_DOUBLE_EQ(*update_navigation(v, false, 0.5), 0.222);  // clock ran backwards
  EXPECT_TRUE(v.last_navigation);
  EXPECT_FALSE(update_navigation(v, false, 1.23));
  EXPECT_FALSE(v.last_navigation);
}

TEST(CanvasCamera, FigureSpacesReplaceOnlyAsciiSpaces) {
  EXPECT_EQ(figure_spaces(" 12.5  mm"), "\u200712.5\u2007\u2007mm");
  EXPECT_EQ(figure_spaces("无空格"), "无空格");
}

}  // namespace
}  // namespace kv::ui
