// The stencil Gerber as Debian's gerbv renders it: the laser cutter's and the fab's tools read
// the file with their own interpreters, so it must draw our openings there too.
#include <gtest/gtest.h>

#include <cmath>

#include "core/geometry/kernel.h"
#include "output/gerber_writer.h"
#include "output/kerf.h"
#include "support/external_tools.h"
#include "support/raster.h"
#include "support/temp_dir.h"

namespace kv {
namespace {

TEST(GerberIndependentReader, GerbvDrawsOurOpenings) {
  const std::filesystem::path gerbv = "/usr/bin/gerbv";
  if (!test::have_program(gerbv)) GTEST_SKIP() << "gerbv missing";

  // Flashes of every standard aperture, a region, a rounded region, a window frame (clear
  // hole) and a bridged opening, with a kerf, on a 2 x 1 inch foil.
  StencilLayout layout;
  layout.kerf = 0.04;
  layout.sheet_width = 50.8;
  layout.sheet_height = 25.4;
  auto add = [&](PolygonSet outline) -> PlacedAperture& {
    layout.copies.push_back(PlacedAperture{std::move(outline), std::nullopt, 0.0, std::nullopt});
    return layout.copies.back();
  };
  for (int i = 0; i < 6; ++i) {
    auto& c = add({circle_polygon(4 + 2.0 * i, 4, 1.2)});
    c.circle = Point{4 + 2.0 * i, 4};
    c.circle_radius = 0.6;
  }
  add({rect_ring(20, 4, 2.5, 1.2)}).rect = RectFlash{{20, 4}, 2.5, 1.2, false};
  add({obround_ring(25, 4, 1.2, 3.0)}).rect = RectFlash{{25, 4}, 1.2, 3.0, true};
  add({{{30, 3}, {34, 3}, {34, 6}, {32, 6}, {32, 4.5}, {30, 4.5}}});
  add(offset_polygons({rect_ring(40, 5, 4, 2)}, 0.5, true));
  Ring hole = circle_polygon(10, 15, 3.0);
  std::reverse(hole.begin(), hole.end());
  add({rect_ring(10, 15, 6, 6), hole});
  // A second frame overlapping the first: its hole is cut in, not cleared.
  Ring square_hole = rect_ring(14, 15, 3, 3);
  std::reverse(square_hole.begin(), square_hole.end());
  add({rect_ring(14, 15, 6, 6), square_hole});
  PolygonSet pieces;
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) pieces.push_back(rect_ring(25 + 2.2 * i, 14 + 2.2 * j, 2, 2));
  add(pieces);

  test::TempDir dir;
  const auto path = dir.path() / "top_stencil.gtp";
  const auto check = write_stencil_gerber(path, layout, LayerSide::Top, "GERBV");
  ASSERT_TRUE(check) << check.error();
  EXPECT_TRUE(gerber_check_passed(*check));

  // 254 dpi: 10 pixels per millimetre, the whole foil in 508 x 254 pixels.
  const auto png_path = dir.path() / "gerbv.png";
  test::run_program({gerbv.string(), "-x", "png", "-D", "254", "-O", "0;0", "-W", "2x1", "-B", "0",
                     "-b", "#000000", "-f", "#FFFFFFFF", "-o", png_path.string(), path.string()});
  const auto png = test::read_png(png_path);
  ASSERT_TRUE(png) << "gerbv wrote no image";
  ASSERT_EQ(png->width, 508);
  ASSERT_EQ(png->height, 254);
  const test::Bitmap theirs = test::threshold(*png, 0, 128);

  // What we meant to cut: every opening reduced by half the kerf on each side (under the
  // non-zero rule an opening covers the part of another's hole that lies on it).
  PolygonSet ours_set;
  for (const PlacedAperture& c : layout.copies) {
    if (c.circle) {
      ours_set.push_back(circle_polygon(c.circle->x, c.circle->y, 2 * c.circle_radius - 0.04));
      continue;
    }
    if (c.rect) {
      const double w = c.rect->width - 0.04, h = c.rect->height - 0.04;
      ours_set.push_back(c.rect->obround ? obround_ring(c.rect->center.x, c.rect->center.y, w, h)
                                         : rect_ring(c.rect->center.x, c.rect->center.y, w, h));
      continue;
    }
    for (const Ring& r : shrink_for_kerf(c.outline, 0.04)) ours_set.push_back(r);
  }
  const test::Bitmap ours = test::rasterize(ours_set, {0.0, 25.4, 10.0, 508, 254});
  const std::size_t set = test::count_set(ours);
  EXPECT_GT(set, 5000u);
  EXPECT_NEAR(static_cast<double>(test::count_set(theirs)), static_cast<double>(set), 0.02 * set);
  EXPECT_LE(test::count_differences(ours, theirs, 1), 20u);
  EXPECT_FALSE(theirs.at(100, 254 - 150));      // the window frame's hole at (10, 15)
  EXPECT_TRUE(theirs.at(100 - 25, 254 - 150));  // the frame itself at (7.5, 15)
}

}  // namespace
}  // namespace kv
