// The canvas frame in ImGui without a window, on a small board of two openings: a click on an
// opening selects it and opens the Pad tab, a secondary click that clears a measurement opens
// no menu while one on an opening does, the wheel keeps the board point under the pointer on a
// stepped clock, the zoom-box tool shows its cursor and zooms to a dragged box, Alt hands a
// click to the measuring tool, and the payload's matrix maps like the screen transform.
#include <gtest/gtest.h>

#include <cstdlib>

#include <imgui_internal.h>

#include "app/app.h"
#include "app/app_new.h"
#include "support/stencil_builders.h"
#include "support/temp_dir.h"
#include "support/ui/imgui_driver.h"
#include "ui/canvas/pointer_routing.h"
#include "ui/canvas/viewport_ui.h"
#include "ui/chrome/context_menu_view.h"

namespace kv::ui {
namespace {

class SteppedClock final : public Clock {
 public:
  double now() const override { return t; }
  double t = 100.0;
};

class CursorRunner final : public WindowRunner {
 public:
  void hide() override {}
  void close() override {}
  void set_cursor(CursorShape s) override { cursor = s; }
  std::optional<CursorShape> cursor;
};

class CanvasFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("KELVORA_HOME", home.path().c_str(), 1);
    AppContext ctx;
    ctx.clock = clock;
    app = app_new(std::move(ctx), std::nullopt, true);
    app->board = std::make_shared<const Board>();
    // Openings 1 at (0, 0) and 2 at (5, 0), 2 × 2 mm.
    app->top_apertures =
        test::copy_openings({test::rect_pad(1, 0, 0, 2, 2), test::rect_pad(2, 5, 0, 2, 2)});
    app->show_rulers = false;
    app->canvas_view.fit_pending = false;
    app->canvas_view.centre = {0.0f, 0.0f};
    app->canvas_view.zoom = 20.0f;  // board (0, 0) at (400, 300); (5, 0) at (500, 300)
    hooks.canvas.handle = [this](App&, const CanvasToolEvent& e) { handled.push_back(e); };
    hooks.canvas.facts = [this](const App&, std::array<float, 2>) { return facts; };
    hooks.canvas.open_menu = open_canvas_menu;
    hooks.canvas.menu = [this](App& a) { canvas_context_menu(a, hooks); };
    hooks.canvas.clear_measurement = [this](App&) {
      ++measurement_clears;
      facts.measurement_shown = false;
    };
    d.frames(2, [this] { ui(); });  // the host window exists and can be hovered
  }
  void ui() {
    test::in_window("kv_canvas_host", {0, 0}, {800, 600}, [this] {
      viewport_ui(*app, {0, 0}, {800, 600}, hooks, &runner);
    });
  }
  std::function<void()> frame_fn() {
    return [this] {
      clock->t += 1.0 / 60.0;
      ui();
    };
  }
  static int open_popups() { return GImGui->OpenPopupStack.Size; }

  test::TempDir home;
  std::shared_ptr<SteppedClock> clock = std::make_shared<SteppedClock>();
  std::unique_ptr<App> app;
  FrameHooks hooks;
  CursorRunner runner;
  CanvasToolFacts facts;
  std::vector<CanvasToolEvent> handled;
  int measurement_clears = 0;
  test::UiDriver d;
};

TEST_F(CanvasFrame, ClickOnAnOpeningSelectsItAndOpensThePadTab) {
  d.click({500, 300}, frame_fn());
  EXPECT_EQ(app->selection, (std::set<std::uint32_t>{2}));
  EXPECT_EQ(app->inspector_tab, InspectorTab::Pad);
  d.set_modifiers(false, true, false);  // Shift adds
  d.click({400, 300}, frame_fn());
  EXPECT_EQ(app->selection, (std::set<std::uint32_t>{1, 2}));
  d.set_modifiers(true, false, false);  // Ctrl removes a selected one
  d.click({500, 300}, frame_fn());
  EXPECT_EQ(app->selection, (std::set<std::uint32_t>{1}));
  d.set_modifiers(false, false, false);
  d.click({650, 100}, frame_fn());  // empty canvas clears
  EXPECT_TRUE(app->selection.empty());
}

TEST_F(CanvasFrame, SecondaryClickWhileMeasuringOnlyClearsTheMeasurement) {
  facts.measurement_shown = true;
  app->canvas_tool = CanvasTool::Measure;
  d.click({500, 300}, frame_fn(), 1);
  d.frame(frame_fn());
  EXPECT_EQ(measurement_clears, 1);
  EXPECT_EQ(open_popups(), 0);
  EXPECT_TRUE(app->selection.empty());
  // The next one, with nothing measured, selects the opening under it and opens the menu.
  d.click({500, 300}, frame_fn(), 1);
  d.frame(frame_fn());
  EXPECT_EQ(open_popups(), 1);
  EXPECT_EQ(app->selection, (std::set<std::uint32_t>{2}));
  EXPECT_FLOAT_EQ(app->context_menu_pos[0], 5.0f);
}

TEST_F(CanvasFrame, WheelKeepsTheBoardPointUnderThePointer) {
  const ImVec2 pointer{620, 180};
  d.hover(pointer, frame_fn());
  ASSERT_TRUE(app->canvas_view.hover_board_pos);
  const Vec2 under = *app->canvas_view.hover_board_pos;
  d.io().MouseWheel = 1.0f;  // one notch: 40 points
  d.frame(frame_fn());
  EXPECT_TRUE(app->canvas_view.zoom_anim.last_step);
  EXPECT_TRUE(app->canvas_view.last_navigation);
  d.frames(60, frame_fn());
  EXPECT_FALSE(app->canvas_view.zoom_anim.last_step);
  EXPECT_NEAR(app->canvas_view.zoom, 20.0f * std::pow(1.22f, 0.8f), 1e-3f);
  ASSERT_TRUE(app->canvas_view.hover_board_pos);
  EXPECT_NEAR((*app->canvas_view.hover_board_pos)[0], under[0], 1e-3f);
  EXPECT_NEAR((*app->canvas_view.hover_board_pos)[1], under[1], 1e-3f);

  // Outside the canvas the wheel does nothing.
  const float zoom = app->canvas_view.zoom;
  d.hover({900, 700}, frame_fn());
  d.io().MouseWheel = 1.0f;
  d.frame(frame_fn());
  EXPECT_EQ(app->canvas_view.zoom, zoom);
  EXPECT_FALSE(app->canvas_view.zoom_anim.last_step);
}

TEST_F(CanvasFrame, ZoomBoxToolShowsItsCursorAndZoomsToTheBox) {
  app->canvas_tool = CanvasTool::ZoomBox;
  d.hover({300, 300}, frame_fn());
  EXPECT_EQ(runner.cursor, CursorShape::ZoomIn);
  d.drag({400, 300}, {500, 250}, frame_fn());  // 5 × 2.5 mm
  EXPECT_FALSE(app->drag_box_start);
  EXPECT_NEAR(app->canvas_view.centre[0], 2.5f, 1e-3f);
  EXPECT_NEAR(app->canvas_view.zoom, std::min(800.0f / (5 * 1.06f), 600.0f / (2.5f * 1.06f)),
              0.01f);
}

TEST_F(CanvasFrame, AltHandsClicksToTheMeasuringToolAndBoxesSelect) {
  d.set_modifiers(false, false, true);
  d.click({500, 300}, frame_fn());
  ASSERT_EQ(handled.size(), 1u);
  EXPECT_EQ(handled[0].handler, CanvasHandler::MeasureClick);
  EXPECT_NEAR(handled[0].board[0], 5.0f, 1e-4f);
  EXPECT_TRUE(app->selection.empty());
  // Released: the select tool again; a box around both centres takes both.
  d.set_modifiers(false, false, false);
  d.drag({380, 280}, {520, 320}, frame_fn());
  EXPECT_EQ(app->selection, (std::set<std::uint32_t>{1, 2}));
  EXPECT_FALSE(app->drag_box_start);
}

TEST_F(CanvasFrame, SecondaryClickInAReferenceModeOnlyLeavesIt) {
  ReferenceLayer ref;
  ref.two_point_mode = true;
  ref.two_point_ref = Point{1, 1};
  app->reference_layers = {ref, ReferenceLayer{}};
  d.click({500, 300}, frame_fn(), 1);
  d.frame(frame_fn());
  EXPECT_FALSE(app->reference_layers[0].two_point_mode);
  EXPECT_FALSE(app->reference_layers[0].two_point_ref);
  app->reference_layers[0].drag_mode = true;
  app->reference_layers[0].drag_delta = {1, 2};
  d.click({500, 300}, frame_fn(), 1);
  EXPECT_FALSE(app->reference_layers[0].drag_mode);
  EXPECT_EQ(app->reference_layers[0].drag_delta, (std::array<float, 2>{0, 0}));
  app->reference_layers[0].box_tool = kBoxCompare;
  d.click({500, 300}, frame_fn(), 1);
  EXPECT_EQ(app->reference_layers[0].box_tool, kBoxOff);
  d.frame(frame_fn());
  EXPECT_EQ(open_popups(), 0);
  EXPECT_TRUE(app->selection.empty());
}

TEST_F(CanvasFrame, ClickOnABottomOnlyOpeningWithBothSidesShownSwitchesToTheBottom) {
  app->bottom_apertures = test::copy_openings({test::rect_pad(7, -10, 5, 2, 2)});
  app->show_top = app->show_bottom = true;
  app->current_side = 2;
  d.click({200, 200}, frame_fn());  // board (−10, 5)
  EXPECT_EQ(app->current_side, 1);
  EXPECT_FALSE(app->show_top);
  EXPECT_EQ(app->selection, (std::set<std::uint32_t>{7}));
  EXPECT_EQ(app->inspector_tab, InspectorTab::Pad);
  EXPECT_EQ(app->status, "已切至底层并选中底层开孔 #7");
}

TEST_F(CanvasFrame, MiddleDragPansTheBoardWithThePointer) {
  d.drag({400, 300}, {460, 260}, frame_fn(), 6, true);  // primary: a box, not a pan
  EXPECT_EQ(app->canvas_view.centre, (Vec2{0, 0}));
  d.move_mouse({400, 300});
  d.frame(frame_fn());
  d.mouse_down(2);
  d.frame(frame_fn());
  for (int i = 1; i <= 6; ++i) {
    d.move_mouse({400.0f + 10 * i, 300.0f - 5 * i});
    d.frame(frame_fn());
  }
  d.mouse_up(2);
  d.frame(frame_fn());
  // Board (0, 0) followed the pointer to (460, 270): 3 mm left and 1.5 mm down of the centre.
  EXPECT_NEAR(app->canvas_view.centre[0], -3.0f, 1e-3f);
  EXPECT_NEAR(app->canvas_view.centre[1], -1.5f, 1e-3f);
  EXPECT_EQ(open_popups(), 0);
}

TEST(CanvasPayload, MatrixMapsLikeTheScreenTransform) {
  for (std::uint8_t turns : {0, 1, 2, 3}) {
    for (bool mirror : {false, true}) {
      CanvasView v;
      v.centre = {3.0f, -1.0f};
      v.zoom = 12.0f;
      v.quarter_turns = turns;
      v.mirror_x = mirror;
      const ScreenRect r{10, 20, 410, 320};
      const Mat4f m = canvas_view_proj(v, r);
      const Vec2 board{5.5f, 2.0f};
      const Vec2 s = board_to_screen(view_transform(v, r), board);
      const float cx = m[0] * board[0] + m[4] * board[1] + m[12];
      const float cy = m[1] * board[0] + m[5] * board[1] + m[13];
      EXPECT_NEAR((cx + 1) / 2 * r.width() + r.min_x, s[0], 1e-3f);
      EXPECT_NEAR((1 - cy) / 2 * r.height() + r.min_y, s[1], 1e-3f);
      EXPECT_FLOAT_EQ(m[10] * 2.0f + m[14], 0.4f);  // z = 2 mm at 0.5 − 0.1
    }
  }
  CanvasView odd;
  odd.zoom = 10.0f;
  odd.quarter_turns = 1;
  EXPECT_EQ(visible_board_box(odd, {0, 0, 400, 200}), (std::array<float, 4>{-10, -20, 10, 20}));
}

}  // namespace
}  // namespace kv::ui
