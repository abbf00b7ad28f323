// Snapping of measuring points onto openings and of dragged reference layers onto the openings
// of the job: reach by zoom, the anchor, the vote, the median refinement and the view box.
#include "app/canvas/snapping.h"

#include <gtest/gtest.h>

#include "app/app.h"
#include "core/geometry/kernel.h"

namespace kv {
namespace {

PadRecord ref_pad(double x, double y) {
  PadRecord p;
  p.center = {x, y};
  p.outline = rect_ring(x, y, 0.5, 0.5);
  p.width = p.height = 0.5;
  return p;
}

TEST(Snapping, RadiusFollowsTheZoomWithinItsLimits) {
  const std::pair<float, float> cases[] = {
      {1, 4}, {100, 0.14f}, {1000, 0.05f}, {0.01f, 4}, {50, 0.28f}};
  for (const auto& [zoom, r] : cases) EXPECT_FLOAT_EQ(snap_radius(zoom), r) << zoom;
}

TEST(Snapping, MeasuringPointsSnapToTheNearestOpeningCentreOfTheActingSide) {
  App app;
  StencilAperture a;
  a.pad.center = {10, 10};
  a.outline = {rect_ring(10.3, 10, 1, 1)};  // moved off its pad: the pad centre still counts
  app.top_apertures = {a};
  a.pad.center = {20, 20};
  app.bottom_apertures = {a};
  struct Case {
    float zoom;
    std::uint8_t side;
    std::array<float, 2> p, expect;
  };
  const Case cases[] = {
      {10, 0, {10.9f, 10}, {10, 10}},     // within 1 mm at zoom 10
      {10, 0, {11.1f, 10}, {11.1f, 10}},  // beyond it
      {100, 0, {10.34f, 10}, {10, 10}},   // the 0.35 mm floor
      {100, 0, {10.36f, 10}, {10.36f, 10}},
      {10, 2, {10.5f, 10}, {10, 10}},     // both sides shown: the top
      {10, 1, {10.5f, 10}, {10.5f, 10}},  // bottom: its own list
      {10, 1, {20.5f, 20}, {20, 20}},
  };
  for (const Case& c : cases) {
    app.canvas_view.zoom = c.zoom;
    app.current_side = c.side;
    EXPECT_EQ(snap_to_aperture_centre(app, c.p), c.expect) << c.zoom << " " << int(c.side);
  }
  app.top_apertures.clear();
  app.current_side = 0;
  EXPECT_EQ(snap_to_aperture_centre(app, {10.1f, 10}), (std::array<float, 2>{10.1f, 10}));
}

TEST(Snapping, TheViewBoxTurnsWithTheView) {
  EXPECT_EQ(visible_board_box({10, 20}, 2, {400, 200}, 0),
            (std::array<float, 4>{-90, -30, 110, 70}));
  EXPECT_EQ(visible_board_box({10, 20}, 2, {400, 200}, 1),
            (std::array<float, 4>{-40, -80, 60, 120}));
  EXPECT_EQ(visible_board_box({10, 20}, 2, {400, 200}, 6),
            (std::array<float, 4>{-90, -30, 110, 70}));
}

TEST(Snapping, TheGrabbedPadAnchorsAndTheMedianRefines) {
  std::vector<Point> candidates;
  std::vector<PadRecord> pads;
  for (int i = 0; i < 10; ++i) {
    candidates.push_back({2.0 * i, 0});
    pads.push_back(ref_pad(2.0 * i + (i == 0 ? 0.0 : 0.02), 0));  // pad 0 on its opening
  }
  const std::array<float, 4> view{0, -5, 20, 5};
  // At zoom 100 (reach 0.14 mm) a grabbed pad 0.1 mm off lands exactly on its opening.
  {
    const std::vector<PadRecord> one = {ref_pad(0.1, 0)};
    const auto snap = snap_to_candidates(one, candidates, {0, 0}, 0, view, {0, 0}, 100);
    ASSERT_TRUE(snap);
    EXPECT_FLOAT_EQ(snap->snapped_offset[0], -0.1f);
    EXPECT_EQ(snap->target, (std::array<float, 2>{0, 0}));
    EXPECT_EQ(snap->matched, 1u);
  }
  // Nine of ten pads sit 0.02 mm right of their openings: the median moves the drag by -0.02.
  auto snap = snap_to_candidates(pads, candidates, {0, 0}, 0, view, {0, 0}, 50);
  ASSERT_TRUE(snap);
  EXPECT_NEAR(snap->snapped_offset[0], -0.02f, 1e-6);
  EXPECT_EQ(snap->matched, 10u);
  // One stray pad (0.09 mm the other way) does not move the median.
  pads.push_back(ref_pad(20 - 0.09, 0));
  candidates.push_back({20, 0});
  snap = snap_to_candidates(pads, candidates, {0, 0}, 0, view, {0, 0}, 50);
  ASSERT_TRUE(snap);
  EXPECT_NEAR(snap->snapped_offset[0], -0.02f, 1e-6);
  EXPECT_EQ(snap->matched, 11u);
}

TEST(Snapping, WithoutAnAnchorTheVoteDecides) {
  const std::vector<Point> candidates = {{0, 0}, {10, 0}};
  const std::array<float, 4> view{-1, -1, 11, 1};
  // Grabbed pad 0.3 mm off at zoom 50 (reach 0.28): it does not anchor. Two votes of one
  // count each: the one nearer its own opening wins.
  const std::vector<PadRecord> pads = {ref_pad(0.3, 0), ref_pad(0.1, 0), ref_pad(10, 0.05)};
  const auto snap = snap_to_candidates(pads, candidates, {0, 0}, 0, view, {5, 0}, 50);
  ASSERT_TRUE(snap);
  EXPECT_EQ(snap->target, (std::array<float, 2>{10, 0}));
  EXPECT_NEAR(snap->snapped_offset[1], -0.05f, 1e-6);
  EXPECT_EQ(snap->matched, 1u);  // only the winner itself agrees afterwards
  // Nothing within reach: no result; no pads or no candidates: no result.
  const std::vector<PadRecord> far = {ref_pad(5, 0)};
  EXPECT_FALSE(snap_to_candidates(far, candidates, {0, 0}, std::nullopt, view, {5, 0}, 50));
  EXPECT_FALSE(snap_to_candidates({}, candidates, {0, 0}, 0, view, {5, 0}, 50));
  EXPECT_FALSE(snap_to_candidates(pads, {}, {0, 0}, 0, view, {5, 0}, 50));
  // An invalid grabbed index counts as none.
  EXPECT_TRUE(snap_to_candidates(pads, candidates, {0, 0}, 99, view, {5, 0}, 50));
}

TEST(Snapping, TheGrownViewBoxAndTheNearestFortyEight) {
  const std::array<float, 4> view{0, 0, 10, 10};
  // Reach 0.28 at zoom 50: the box grows by 2.28 mm.
  const std::vector<Point> inside = {{12.2, 5}}, outside = {{12.4, 5}};
  const std::vector<PadRecord> pad = {ref_pad(12.2, 5.1)};
  EXPECT_TRUE(snap_to_candidates(pad, inside, {0, 0}, 0, view, {5, 5}, 50));
  EXPECT_FALSE(snap_to_candidates(pad, outside, {0, 0}, 0, view, {5, 5}, 50));

  std::vector<Point> candidates;
  std::vector<PadRecord> pads;
  for (int i = 0; i < 100; ++i) {
    candidates.push_back({0.1 * i, 1});
    pads.push_back(ref_pad(0.1 * i, 1));
  }
  const auto snap = snap_to_candidates(pads, candidates, {0, 0}, 0, view, {0, 1}, 50);
  ASSERT_TRUE(snap);
  EXPECT_EQ(snap->matched, 48u);
}

TEST(Snapping, CandidateListsAndBoxes) {
  StencilAperture a;
  a.pad.center = {1, 2};
  const std::vector<StencilAperture> list = {a};
  EXPECT_EQ(aperture_centres(list), (std::vector<Point>{{1, 2}}));
  const std::vector<Point> pts = {{0, 0}, {1, 1}, {std::nan(""), 0.5}, {2, 2}};
  EXPECT_EQ(points_in_rect(pts, 0, 1, 0, 1), (std::vector<Point>{{0, 0}, {1, 1}}));
  const std::vector<PadRecord> pads = {ref_pad(0, 0), ref_pad(5, 5), ref_pad(1, 0)};
  const auto in = reference_pads_in_rect(pads, {1, 0}, 0, 3, -1, 1, {1, 0});
  ASSERT_EQ(in.size(), 2u);
  EXPECT_EQ(in[0], (std::pair<std::size_t, double>{0, 0.0}));
  EXPECT_EQ(in[1], (std::pair<std::size_t, double>{2, 1.0}));

  App app;
  Board board;
  board.top_pads = {ref_pad(3, 4)};
  app.board = std::make_shared<Board>(board);
  EXPECT_EQ(snap_candidates(app), (std::vector<Point>{{3, 4}})) << "no openings: the pads";
  app.top_apertures = list;
  EXPECT_EQ(snap_candidates(app), (std::vector<Point>{{1, 2}}));
}

}  // namespace
}  // namespace kv
