// The pick index answers exactly as the plain scan over the list, and the App rebuilds a side's
// index when its list changes.
#include "app/canvas/aperture_index.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/app.h"
#include "app/canvas/hit_test.h"
#include "app/selection_queries.h"
#include "core/geometry/kernel.h"

namespace kv {
namespace {

// The pad is always a 0.8 mm square at the centre, whatever the outline is, so a test can place
// the opening away from its pad or leave it empty. Both areas follow the outline and are zero for
// an empty one.
StencilAperture opening(std::uint32_t id, PolygonSet outline, Point centre = {0, 0}) {
  StencilAperture a;
  a.pad.id = id;
  a.pad.center = centre;
  a.pad.width = a.pad.height = 0.8;
  a.pad.outline = rect_ring(centre.x, centre.y, 0.8, 0.8);
  a.outline = std::move(outline);
  a.area = polygons_area(a.outline);
  a.pad.area = a.area;
  return a;
}

// The grid takes ids 1 to 72, column by column, and the odd cases follow from 73. The last entry
// reuses id 3, which the grid gave to the opening at (0, 1.8), and lies on top of opening 8 at
// (0.7, 0.9).
std::vector<StencilAperture> mixed_list() {
  std::vector<StencilAperture> list;
  std::uint32_t id = 1;
  for (int i = 0; i < 12; ++i)
    for (int j = 0; j < 6; ++j)
      list.push_back(opening(id++, {circle_polygon(i * 0.7, j * 0.9, 0.5)}, {i * 0.7, j * 0.9}));
  list.push_back(opening(id++, {rect_ring(3, 2, 80, 60)}, {3, 2}));              // huge: kept aside
  list.push_back(opening(id++, {}, {1.2, 1.1}));                                 // the pad's ring
  list.push_back(opening(id++, {{{std::nan(""), 0}, {1, 1}, {0, 1}}}, {5, 5}));  // a NaN point
  list.push_back(opening(id++, {rect_ring(20, 20, 1, 1)}, {2, 2}));         // moved off its pad
  list.push_back(opening(3, {rect_ring(0.7, 0.9, 0.2, 0.2)}, {0.7, 0.9}));  // repeated id
  return list;
}

TEST(ApertureIndex, AnswersAsThePlainScan) {
  const std::vector<StencilAperture> list = mixed_list();
  const ApertureIndex index = build_aperture_index(list);
  ASSERT_TRUE(aperture_index_matches(index, list));
  int hits = 0;
  // Densely over the grid of small openings, coarsely over the rest of the huge one.
  struct Area {
    double x0, x1, y0, y1, step;
  };
  for (double tol : {0.0, 0.3}) {
    // The second area reaches just past the huge opening, which spans x from -37 to 43 and y from
    // -28 to 32. The third surrounds the opening that was moved off its pad.
    for (const Area& area :
         {Area{-1, 9, -1, 6, 0.17}, Area{-40, 45, -30, 35, 2.3}, Area{19, 21, 19, 21, 0.2}}) {
      for (double x = area.x0; x <= area.x1; x += area.step) {
        for (double y = area.y0; y <= area.y1; y += area.step) {
          const auto expect = pick_aperture_at(list, x, y, tol);
          // Hits are counted from the plain scan. Without the minimum checked after the loops, two
          // searches that found nothing anywhere would agree and pass.
          hits += expect.has_value();
          ASSERT_EQ(pick_aperture_at(index, list, x, y, tol), expect)
              << x << ", " << y << " " << tol;
        }
      }
    }
  }
  EXPECT_GT(hits, 1000);
  // The three rectangles take in a corner of the grid, the moved opening alone, and everything at
  // once.
  for (const BBox& r : {BBox{-1, -1, 3, 3}, BBox{19, 19, 21, 21}, BBox{-100, -100, 100, 100}}) {
    EXPECT_EQ(apertures_in_rect(index, list, r.min_x, r.max_x, r.min_y, r.max_y),
              apertures_in_rect(list, r.min_x, r.max_x, r.min_y, r.max_y));
  }
}

TEST(ApertureIndex, TheAppRebuildsASidesIndexWhenItsListChanges) {
  App app;
  app.top_apertures = {opening(1, {rect_ring(0, 0, 1, 1)})};
  app.bottom_apertures = {opening(2, {rect_ring(0, 0, 1, 1)})};
  EXPECT_EQ(pick_side_aperture_at(app, LayerSide::Top, 0, 0, 0), 1u);
  EXPECT_EQ(pick_side_aperture_at(app, LayerSide::Bottom, 0, 0, 0), 2u);
  // Only the address is kept, to be compared while the App still holds the index. Slot 0 is the
  // top side.
  const ApertureIndex* built = app.aperture_indices[0].get();
  EXPECT_EQ(pick_side_aperture_at(app, LayerSide::Top, 0.1, 0, 0), 1u);
  EXPECT_EQ(app.aperture_indices[0].get(), built) << "an unchanged list keeps its index";

  // The list keeps its length, storage and ids here, so the change can be noticed only from the
  // opening itself.
  app.top_apertures[0].outline = {rect_ring(10, 0, 1, 1)};  // a new outline for the opening
  EXPECT_EQ(pick_side_aperture_at(app, LayerSide::Top, 10, 0, 0), 1u);
  // The pad's ring still lies at the origin, but it stands in only for an empty outline, so
  // nothing is hit there any more.
  EXPECT_EQ(pick_side_aperture_at(app, LayerSide::Top, 0, 0, 0), std::nullopt);
  app.top_apertures.push_back(opening(7, {rect_ring(5, 5, 1, 1)}));
  EXPECT_EQ(side_apertures_in_rect(app, LayerSide::Top, 4, 6, 4, 6),
            (std::vector<std::uint32_t>{7}));
  app.top_apertures = {opening(9, {rect_ring(5, 5, 1, 1)})};  // a recompute's new list
  EXPECT_EQ(pick_side_aperture_at(app, LayerSide::Top, 5, 5, 0), 9u);
  // An emptied list must also drop the old answers, or opening 9 would still be found here.
  app.top_apertures.clear();
  EXPECT_EQ(pick_side_aperture_at(app, LayerSide::Top, 5, 5, 0), std::nullopt);
}

}  // namespace
}  // namespace kv
