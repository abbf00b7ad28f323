// The old image parameters MI, OF, SF and IR move, mirror, scale and turn the whole image,
// in the order p -> R·S·(M·p + O) that gerbv draws them in.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/geometry/kernel.h"
#include "core/gerber/object_geometry.h"
#include "parse_helpers.h"

namespace kv {
namespace {

using test::parse;

// A 0.4 × 0.2 rectangle flashed at (1, 0.5) and a 0.1 round draw from (0, 0) to (2, 0), in
// inches, after the given image parameters.
std::string board(const std::string& params) {
  return "%MOIN*%%FSLAX24Y24*%" + params +
         "%ADD10R,0.4X0.2*%%ADD11C,0.1*%\n"
         "G54D10*X10000Y5000D03*\nG54D11*X0Y0D02*X20000Y0D01*\nM02*";
}

BBox object_box_mm(const GerberObject& o) { return polygons_bbox(object_polygon_set(o)); }

void expect_box(const BBox& b, double x0, double y0, double x1, double y1) {
  // Round strokes are polygons within the 0.15-rad chord error of their caps.
  constexpr double kTol = 0.01;
  EXPECT_NEAR(b.min_x, x0 * 25.4, kTol);
  EXPECT_NEAR(b.min_y, y0 * 25.4, kTol);
  EXPECT_NEAR(b.max_x, x1 * 25.4, kTol);
  EXPECT_NEAR(b.max_y, y1 * 25.4, kTol);
}

TEST(GerberImageParameters, WholeImageMapsLikeTheReferenceViewer) {
  struct Case {
    const char* params;
    BBox flash;  // inches
    BBox draw;
  };
  // Boxes measured on gerbv's renders of the same file.
  const Case cases[] = {
      {"", {0.8, 0.4, 1.2, 0.6}, {-0.05, -0.05, 2.05, 0.05}},
      {"%MIA1B0*%", {-1.2, 0.4, -0.8, 0.6}, {-2.05, -0.05, 0.05, 0.05}},
      {"%MIA0B1*%", {0.8, -0.6, 1.2, -0.4}, {-0.05, -0.05, 2.05, 0.05}},
      {"%OFA1B0.5*%", {1.8, 0.9, 2.2, 1.1}, {0.95, 0.45, 3.05, 0.55}},
      {"%SFA2B2*%", {1.6, 0.8, 2.4, 1.2}, {-0.1, -0.1, 4.1, 0.1}},
      {"%IR90*%", {-0.6, 0.8, -0.4, 1.2}, {-0.05, -0.05, 0.05, 2.05}},
      {"%IR180*%", {-1.2, -0.6, -0.8, -0.4}, {-2.05, -0.05, 0.05, 0.05}},
      {"%IR270*%", {0.4, -1.2, 0.6, -0.8}, {-0.05, -2.05, 0.05, 0.05}},
      // Mirror, then offset, then scale, then the turn.
      {"%MIA1B0*OFA1B0*%", {-0.2, 0.4, 0.2, 0.6}, {-1.05, -0.05, 1.05, 0.05}},
      {"%IR90*OFA1B0*%", {-0.6, 1.8, -0.4, 2.2}, {-0.05, 0.95, 0.05, 3.05}},
      {"%IR90*MIA1B0*%", {-0.6, -1.2, -0.4, -0.8}, {-0.05, -2.05, 0.05, 0.05}},
      {"%SFA2B2*OFA1B0*%", {3.6, 0.8, 4.4, 1.2}, {1.9, -0.1, 6.1, 0.1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    const GerberLayer layer = parse(board(c.params));
    ASSERT_EQ(layer.objects.size(), 2u);
    // Mirrors, turns and even scales keep flashes and draws what they are.
    EXPECT_TRUE(std::holds_alternative<Flash>(layer.objects[0].kind));
    EXPECT_TRUE(std::holds_alternative<Draw>(layer.objects[1].kind));
    expect_box(object_box_mm(layer.objects[0]), c.flash.min_x, c.flash.min_y, c.flash.max_x,
               c.flash.max_y);
    expect_box(object_box_mm(layer.objects[1]), c.draw.min_x, c.draw.min_y, c.draw.max_x,
               c.draw.max_y);
    // The stored box agrees with the geometry.
    for (const GerberObject& o : layer.objects) {
      const BBox g = object_box_mm(o);
      EXPECT_NEAR(o.bbox.min_x, g.min_x, 0.01);
      EXPECT_NEAR(o.bbox.max_y, g.max_y, 0.01);
    }
    // Outer rings stay counter-clockwise after a mirror.
    for (const Ring& r : object_polygon_set(layer.objects[0])) EXPECT_GT(ring_signed_area(r), 0.0);
    // Every command that changes the image is reported, once.
    std::size_t commands = 0;
    for (const char* p = c.params; *p; ++p) commands += *p == '*';
    EXPECT_EQ(layer.warnings.size(), commands);
  }
}

TEST(GerberImageParameters, UnequalScalesStretchOutlinesAndKeepHoles) {
  // A 1 mm ring (0.5 mm hole) flashed at (1, 1) and stretched twice along x.
  const GerberLayer layer =
      parse("%MOMM*%%FSLAX33Y33*%%SFA2B1*%%ADD10C,1X0.5*%D10*X1000Y1000D03*M02*");
  ASSERT_EQ(layer.objects.size(), 1u);
  ASSERT_TRUE(std::holds_alternative<Region>(layer.objects[0].kind));
  const PolygonSet& rings = object_polygon_set(layer.objects[0]);
  const BBox b = polygons_bbox(rings);
  EXPECT_NEAR(b.min_x, 1.0, 1e-3);
  EXPECT_NEAR(b.max_x, 3.0, 1e-3);
  EXPECT_NEAR(b.min_y, 0.5, 1e-3);
  EXPECT_NEAR(b.max_y, 1.5, 1e-3);
  // The hole is stretched too and stays open: area = 2 × (π/4)(1 − 0.25).
  EXPECT_NEAR(polygons_area(rings), 2.0 * M_PI / 4.0 * 0.75, 0.01);
  ASSERT_EQ(layer.warnings.size(), 2u);
  EXPECT_NE(layer.warnings[0].find("SFA2B1"), std::string::npos);
  EXPECT_NE(layer.warnings[1].find("两轴缩放比例不同"), std::string::npos);
}

TEST(GerberImageParameters, UnequalScalesStretchEveryKindOfObject) {
  // Stretched twice along x: straight draws of a round and of a rectangular aperture, full
  // circles drawn twice at different places (an annulus each), flashes of one aperture at
  // three places, one of them mirrored. Each becomes a region of its stretched outline.
  const GerberLayer layer = parse(
      "%MOMM*%%FSLAX33Y33*%%SFA2B1*%%ADD10C,0.5*%%ADD11R,0.4X0.2*%%ADD12R,1X0.5*%\n"
      "D10*X0Y0D02*X1000Y0D01*X5000Y0D02*X5000Y1000D01*\n"
      "D11*X0Y3000D02*X1000Y4000D01*\n"
      "D10*G75*G02*X11000Y0D02*X11000Y0I-1000J0D01*X11000Y5000D02*X11000Y5000I-1000J0D01*G01*\n"
      "D12*X0Y-3000D03*X3000Y-3000D03*%LMX*%X6000Y-3000D03*M02*");
  struct Expected {
    double area;
    BBox box;
  };
  const double pi = M_PI;
  const Expected expected[] = {
      {2.0 * 0.5 + pi * 0.5 * 0.25, {-0.5, -0.25, 2.5, 0.25}},
      {1.0 * 1.0 + pi * 0.5 * 0.25, {9.5, -0.25, 10.5, 1.25}},
      // The 0.4 × 0.2 rectangle (0.8 × 0.2 stretched) swept from (0, 3) to (2, 4).
      {0.8 * 0.2 + 2.0 * 0.2 + 0.8 * 1.0, {-0.4, 2.9, 2.4, 4.1}},
      {2.0 * pi * (1.25 * 1.25 - 0.75 * 0.75), {17.5, -1.25, 22.5, 1.25}},
      {2.0 * pi * (1.25 * 1.25 - 0.75 * 0.75), {17.5, 3.75, 22.5, 6.25}},
      {2.0 * 0.5, {-1.0, -3.25, 1.0, -2.75}},
      {2.0 * 0.5, {5.0, -3.25, 7.0, -2.75}},
      {2.0 * 0.5, {11.0, -3.25, 13.0, -2.75}},
  };
  ASSERT_EQ(layer.objects.size(), std::size(expected));
  for (std::size_t i = 0; i < layer.objects.size(); ++i) {
    SCOPED_TRACE(i);
    const GerberObject& o = layer.objects[i];
    ASSERT_TRUE(std::holds_alternative<Region>(o.kind));
    const PolygonSet& rings = object_polygon_set(o);
    EXPECT_NEAR(polygons_area(rings), expected[i].area, 0.01 * expected[i].area);
    const BBox b = polygons_bbox(rings);
    EXPECT_NEAR(b.min_x, expected[i].box.min_x, 0.01);
    EXPECT_NEAR(b.min_y, expected[i].box.min_y, 0.01);
    EXPECT_NEAR(b.max_x, expected[i].box.max_x, 0.01);
    EXPECT_NEAR(b.max_y, expected[i].box.max_y, 0.01);
    // The stored box is the outline's.
    EXPECT_NEAR(o.bbox.min_x, b.min_x, 1e-6);
    EXPECT_NEAR(o.bbox.max_y, b.max_y, 1e-6);
  }
}

TEST(GerberImageParameters, IdentityAndUnreadableParameters) {
  struct Case {
    const char* params;
    const char* warning;  // nullptr: none
  };
  const Case cases[] = {
      {"%IR0*IPPOS*OFA0.00000B0.00000*MIA0B0*SFA1.00000B1.00000*%", nullptr},
      {"%IR45*%", "行 1: 图像旋转 IR45 不是 90 度的整数倍，已忽略"},
      {"%MIA2B0*%", "行 1: 无法读取图像参数 MIA2B0，已忽略"},
      {"%OFAxB0*%", "行 1: 无法读取图像参数 OFAxB0，已忽略"},
      {"%SFA0B1*%", "行 1: 无法读取图像参数 SFA0B1，已忽略"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    const GerberLayer layer =
        parse(std::string(c.params) + "%MOMM*%%FSLAX33Y33*%%ADD10C,1*%D10*X1000Y2000D03*M02*");
    ASSERT_EQ(layer.objects.size(), 1u);
    EXPECT_EQ(test::flash_points(layer), (std::vector<Point>{{1.0, 2.0}}));
    if (c.warning)
      EXPECT_EQ(layer.warnings, std::vector<std::string>{c.warning});
    else
      EXPECT_TRUE(layer.warnings.empty());
  }
}

}  // namespace
}  // namespace kv
