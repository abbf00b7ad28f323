// The central area's layout: which panes show, the split view's columns, the body below the
// title strip, the start page's card, and the about window's size on small screens.
#include <gtest/gtest.h>

#include "ui/chrome/about_window.h"
#include "ui/chrome/central_panes.h"

namespace kv::ui {
namespace {

// The view mode (0 for 2D, 1 for 3D, 2 for split) has no effect until a board is loaded; the start
// page then takes the full width.
TEST(CentralPanes, WithoutABoardOnlyTheStartPageShows) {
  for (std::uint8_t mode : {0, 1, 2}) {
    const auto panes = central_pane_layout(false, mode, {10, 42}, {1016, 894});
    ASSERT_EQ(panes.size(), 1u);
    EXPECT_EQ(panes[0].kind, PaneKind::StartPage);
    EXPECT_EQ(panes[0].min.x, 10.0f);
    EXPECT_EQ(panes[0].max.x, 1016.0f);
  }
  const auto two_d = central_pane_layout(true, 0, {10, 42}, {1016, 894});
  ASSERT_EQ(two_d.size(), 1u);
  EXPECT_EQ(two_d[0].kind, PaneKind::View2d);
  EXPECT_EQ(central_pane_layout(true, 1, {10, 42}, {1016, 894})[0].kind, PaneKind::View3d);
}

// Each column gets half of what a 6-point gap leaves, but at least 20 points. For 10 to 1016 that
// is (1006 − 6) / 2 = 500, and the right column starts at 10 + 500 + 6 = 516. For 0 to 40 the half
// would be 17, so 20 is used.
TEST(CentralPanes, SplitViewSharesTheWidthWithAGap) {
  struct Case {
    float x0, x1;
    float left_width, right_min;
  };
  const Case cases[] = {
      {10.0f, 1016.0f, 500.0f, 516.0f},  // 1006 wide: 500 + 6 + 500
      {0.0f, 40.0f, 20.0f, 26.0f},       // too narrow: 20-point columns run past the edge
      {0.01f, 101.0f, 47.5f, 53.5f},     // ends rounded to 1/32 point first
  };
  for (const Case& c : cases) {
    const auto panes = central_pane_layout(true, 2, {c.x0, 42}, {c.x1, 894});
    ASSERT_EQ(panes.size(), 2u);
    EXPECT_EQ(panes[0].kind, PaneKind::View2d);
    EXPECT_EQ(panes[1].kind, PaneKind::View3d);
    EXPECT_FLOAT_EQ(panes[0].max.x - panes[0].min.x, c.left_width) << c.x1;
    EXPECT_FLOAT_EQ(panes[1].min.x, c.right_min) << c.x1;
    // Both columns have the same width even when they do not fit: in the 40-point case the right
    // one runs from 26 to 46.
    EXPECT_FLOAT_EQ(panes[1].max.x - panes[1].min.x, c.left_width) << c.x1;
    EXPECT_EQ(panes[0].min.y, 42.0f);
    EXPECT_EQ(panes[1].max.y, 894.0f);
  }
}

// The body starts 31 points down, and a remainder of 3 points is too little: a height of 34 leaves
// exactly 3 and gives none, while 35.5 leaves 4.5. A width of 4 is refused in the same way.
TEST(CentralPanes, ABodyOnlyWhereThereIsRoomBelowTheStrip) {
  struct Case {
    ImVec2 min, max;
    bool body;
  };
  const Case cases[] = {
      {{0, 0}, {200, 34}, false},  // 30 strip + 1 line + 3
      {{0, 0}, {200, 35.5f}, true},
      {{0, 0}, {4, 300}, false},
      {{0, 0}, {4.5f, 300}, true},
  };
  for (const Case& c : cases) {
    const auto body = pane_body({PaneKind::View2d, c.min, c.max});
    EXPECT_EQ(body.has_value(), c.body) << c.max.x << " x " << c.max.y;
    if (body) {
      EXPECT_EQ(body->min.y, 31.0f);
      EXPECT_EQ(body->max.y, c.max.y);
    }
  }
}

// The card does not shrink with its pane. In the 100-point wide pane its centre is 150 and half
// its width is 190, so it starts at −40, outside the pane.
TEST(CentralPanes, TheStartCardKeepsItsSizeAndCentre) {
  const PaneBox big = start_card_rect({0, 0}, {1001, 601});
  EXPECT_EQ(big.min.x, 311.0f);  // centre 500.5 rounded up to 501
  EXPECT_EQ(big.max.x - big.min.x, 380.0f);
  EXPECT_EQ(big.max.y - big.min.y, 184.0f);
  const PaneBox small = start_card_rect({100, 100}, {200, 150});
  EXPECT_EQ(small.max.x - small.min.x, 380.0f);
  EXPECT_EQ(small.max.y - small.min.y, 184.0f);
  EXPECT_EQ(small.min.x, 150.0f - 190.0f);
}

// The width is the screen less 48, held between 320 and 430: 478 gives 430, 400 gives 352, and 300
// would give 252 but stays at 320, wider than the screen.
TEST(AboutWindow, WidthOnSmallScreens) {
  const std::pair<float, float> cases[] = {{1440.0f, 430.0f}, {600.0f, 430.0f}, {478.0f, 430.0f},
                                           {400.0f, 352.0f},  {368.0f, 320.0f}, {300.0f, 320.0f}};
  for (const auto& [screen, width] : cases) EXPECT_EQ(about_window_width(screen), width) << screen;
}

}  // namespace
}  // namespace kv::ui
