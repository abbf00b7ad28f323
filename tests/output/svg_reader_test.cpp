// The SVG preview as an independent renderer (Debian's rsvg-convert) draws it: the openings
// land where our own rasterisation of them puts them, holes included.
#include <gtest/gtest.h>

#include <cmath>

#include "core/geometry/kernel.h"
#include "output/aperture_svg.h"
#include "support/aperture_fixtures.h"
#include "support/external_tools.h"
#include "support/raster.h"
#include "support/temp_dir.h"

namespace kv {
namespace {

TEST(SvgIndependentReader, RsvgDrawsOurOpenings) {
  const std::filesystem::path rsvg = "/usr/bin/rsvg-convert";
  if (!test::have_program(rsvg)) GTEST_SKIP() << "rsvg-convert missing";

  std::vector<StencilAperture> list;
  list.push_back(test::one_to_one(test::rect_pad_at({5, 5}, 3.0, 1.5, 1)));
  list.push_back(test::one_to_one(test::round_pad({12, 5}, 2.5, 2)));
  list.push_back(test::one_to_one(test::obround_pad({20, 5}, 4.0, 1.6, 3)));
  Ring hole = circle_polygon(30, 12, 2.0);
  std::reverse(hole.begin(), hole.end());
  auto frame_pad = test::rect_pad_at({30, 12}, 5, 5, 4);
  list.push_back(test::opening(frame_pad, {frame_pad.outline, hole}));
  list.push_back(
      test::opening(test::rect_pad_at({40, 15}, 3, 3, 5), {{{38, 13}, {42, 14}, {39, 17}}}));
  PolygonSet bridged;
  for (int i = 0; i < 3; ++i) bridged.push_back(rect_ring(8 + 2.0 * i, 18, 1.6, 3));
  list.push_back(test::opening(test::rect_pad_at({10, 18}, 6, 3, 6), bridged));
  const BBox box{0, 0, 50, 25};  // margin 1.5: 53 x 28 mm, 424 x 224 px
  const PolygonSet outline{rect_ring(25, 12.5, 50, 25)};

  test::TempDir dir;
  ASSERT_TRUE(write_aperture_svg(dir.path() / "top_paste.svg", list, outline, box));
  const auto run = test::run_program({rsvg.string(), "-o", (dir.path() / "top.png").string(),
                                      (dir.path() / "top_paste.svg").string()});
  ASSERT_EQ(run.exit_code, 0);
  const auto png = test::read_png(dir.path() / "top.png");
  ASSERT_TRUE(png);
  ASSERT_EQ(png->width, 424);
  ASSERT_EQ(png->height, 224);

  // Openings are light grey (#c8ccd0); the background (#101418) and the yellow outline
  // (#e0c050) have little blue.
  const test::Bitmap theirs = test::threshold(*png, 2, 144);
  PolygonSet all;
  for (const auto& a : list) all.insert(all.end(), a.outline.begin(), a.outline.end());
  const test::RasterFrame frame{-1.5, 26.5, 8.0, 424, 224};
  const test::Bitmap ours = test::rasterize(all, frame);

  const std::size_t set = test::count_set(ours);
  EXPECT_GT(set, 3000u);
  EXPECT_NEAR(static_cast<double>(test::count_set(theirs)), static_cast<double>(set), 0.02 * set);
  EXPECT_LE(test::count_differences(ours, theirs, 1), 20u);
  auto pixel = [&](Point p) {
    return theirs.at(static_cast<int>((p.x - frame.x_left) * 8),
                     static_cast<int>((frame.y_top - p.y) * 8));
  };
  EXPECT_TRUE(pixel({5, 5}));
  EXPECT_TRUE(pixel({28, 12}));
  EXPECT_FALSE(pixel({30, 12}));  // the hole of the window frame
  EXPECT_FALSE(pixel({9, 18}));   // a bridge between two pieces
}

}  // namespace
}  // namespace kv
