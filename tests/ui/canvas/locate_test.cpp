// The canvas menu's locate moves: centring on one opening never zooms out below 40 points per
// mm nor moves the 3-D camera farther than 30; framing a selection floors it at 0.5 mm and keeps
// the zoom within 1 to 2000; raw objects are framed when no opening is selected, stale ones
// skipped; nothing selected does nothing.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/app.h"
#include "app/app_new.h"
#include "support/stencil_builders.h"
#include "support/temp_dir.h"
#include "ui/canvas/locate.h"

namespace kv::ui {
namespace {

class Locate : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("KELVORA_HOME", home.path().c_str(), 1);
    app = app_new(AppContext{}, std::nullopt, true);
    app->top_apertures =
        test::copy_openings({test::rect_pad(1, 10, 20, 0.2, 0.1), test::rect_pad(2, 30, 20, 4, 2)});
    app->bottom_apertures = test::copy_openings({test::rect_pad(1, -5, -5, 1, 1)});
  }
  test::TempDir home;
  std::unique_ptr<App> app;
  const ScreenRect rect{0, 0, 800, 600};
};

TEST_F(Locate, CentreOnApertureKeepsCloseZoomAndPullsTheOrbitIn) {
  struct Case {
    float zoom, distance;
    std::uint8_t side;
    Vec2 centre;
    float want_zoom, want_distance;
  };
  const Case cases[] = {
      {5.0f, 240.0f, 0, {10, 20}, 40.0f, 30.0f},    // zooms in to 40, orbit to 30
      {300.0f, 12.0f, 0, {10, 20}, 300.0f, 12.0f},  // never zooms out, never pushes out
      {5.0f, 240.0f, 1, {-5, -5}, 40.0f, 30.0f},    // the bottom list on the bottom side
  };
  for (const Case& c : cases) {
    app->canvas_view.zoom = c.zoom;
    app->orbit_camera.distance = c.distance;
    app->current_side = c.side;
    app->scene_2d_fingerprint = 7;
    centre_on_aperture(*app, 1);
    EXPECT_EQ(app->selection, (std::set<std::uint32_t>{1}));
    EXPECT_EQ(app->canvas_view.centre, c.centre);
    EXPECT_EQ(app->canvas_view.zoom, c.want_zoom);
    EXPECT_EQ(app->orbit_camera.distance, c.want_distance);
    EXPECT_EQ(app->orbit_camera.target, (std::array<float, 3>{c.centre[0], c.centre[1], 0}));
    EXPECT_FALSE(app->scene_2d_fingerprint);
  }
  // An id the list does not hold: selected, camera unmoved.
  app->current_side = 0;
  centre_on_aperture(*app, 99);
  EXPECT_EQ(app->selection, (std::set<std::uint32_t>{99}));
  EXPECT_EQ(app->canvas_view.zoom, 40.0f);
}

TEST_F(Locate, FrameSelectionFloorsTheSizeAndClampsTheZoom) {
  struct Case {
    std::set<std::uint32_t> ids;
    Vec2 centre;
    float zoom;
  };
  const Case cases[] = {
      {{1}, {10, 20}, 600.0f / (0.5f * 2.2f)},          // 0.2 × 0.1 mm: 0.5 mm floor
      {{2}, {30, 20}, 600.0f / (4 * 2.2f)},             // 4 × 2 mm
      {{1, 2}, {20.95f, 20}, 600.0f / (22.1f * 2.2f)},  // both
  };
  for (const Case& c : cases) {
    app->selection = c.ids;
    app->canvas_view.zoom_anim.last_step = 1.0;
    frame_selection(*app, rect);
    EXPECT_NEAR(app->canvas_view.centre[0], c.centre[0], 1e-4f);
    EXPECT_NEAR(app->canvas_view.centre[1], c.centre[1], 1e-4f);
    EXPECT_NEAR(app->canvas_view.zoom, c.zoom, c.zoom * 1e-5f);
    EXPECT_FALSE(app->canvas_view.zoom_anim.last_step);
  }
  app->selection = {1};
  frame_selection(*app, {0, 0, 8000, 8000});
  EXPECT_EQ(app->canvas_view.zoom, 2000.0f);
  app->top_apertures = test::copy_openings({test::rect_pad(1, 0, 0, 5000, 5000)});
  frame_selection(*app, rect);
  EXPECT_EQ(app->canvas_view.zoom, 1.0f);

  // Nothing selected: nothing moves.
  app->selection.clear();
  app->canvas_view.centre = {1, 2};
  frame_selection(*app, rect);
  EXPECT_EQ(app->canvas_view.centre, (Vec2{1, 2}));
}

TEST_F(Locate, FrameSelectionTakesRawObjectsAndSkipsStaleOnes) {
  auto layer = std::make_shared<GerberLayer>();
  GerberObject o;
  o.bbox = {2, 3, 6, 5};
  layer->objects.push_back(o);
  Board board;
  LayerRecord r;
  r.gerber_layer = layer;
  board.layers.push_back(r);
  app->board = std::make_shared<const Board>(std::move(board));
  app->selection.clear();
  app->selected_objects = {{0, 0}, {0, 9}, {4, 0}};  // the last two no longer exist
  frame_selection(*app, rect);
  EXPECT_EQ(app->canvas_view.centre, (Vec2{4, 4}));
  EXPECT_NEAR(app->canvas_view.zoom, 600.0f / (4 * 2.2f), 1e-3f);
}

}  // namespace
}  // namespace kv::ui
