// Regions, aperture blocks (AB) and step-and-repeat (SR), with hand-worked geometry.
#include <gtest/gtest.h>

#include <string>

#include "core/geometry/kernel.h"
#include "core/gerber/limits.h"
#include "core/gerber/object_geometry.h"
#include "parse_helpers.h"

namespace kv {
namespace {

using test::flash_points;
using test::parse;
using test::region_of;

constexpr const char* kHead = "%FSLAX26Y26*%%MOMM*%%ADD10R,1X1*%%ADD11R,0.5X0.5*%";

std::string file(const std::string& body) { return kHead + body; }

TEST(GerberRegions, ContoursAndCutIns) {
  struct Case {
    const char* name;
    const char* body;
    std::vector<std::size_t> contour_sizes;  // of the one region; empty: no object
    double area;
  };
  const Case cases[] = {
      {"closed triangle keeps the repeated point",
       "G36*X0Y0D02*X2000000Y0D01*X0Y2000000D01*X0Y0D01*G37*",
       {4},
       2.0},
      {"open contour closes implicitly", "G36*X0Y0D02*X2000000Y0D01*X0Y2000000D01*G37*", {3}, 2.0},
      {"one segment makes nothing", "G36*X0Y0D02*X1000000Y0D01*G37*", {}, 0},
      {"D01 right after G36 starts at the current point",
       "X0Y0D02*G36*X1000000Y0D01*X1000000Y1000000D01*G37*",
       {3},
       0.5},
      {"two contours, the short one dropped",
       "G36*X0Y0D02*X1000000Y0D01*X5000000Y0D02*X6000000Y0D01*X6000000Y1000000D01*G37*",
       {3},
       0.5},
      {"G36 again discards what was collected",
       "G36*X0Y0D02*X1000000Y0D01*X0Y1000000D01*G36*X0Y0D02*X3000000Y0D01*X0Y3000000D01*G37*",
       {3},
       4.5},
      // A square with a cut-in: the outline runs in to a hole and back out along the same
      // line; the hole is not covered.
      {"cut-in hole",
       "G36*X0Y0D02*X4000000Y0D01*X4000000Y4000000D01*X0Y4000000D01*X0Y2000000D01*"
       "X1000000Y2000000D01*X1000000Y3000000D01*X3000000Y3000000D01*X3000000Y1000000D01*"
       "X1000000Y1000000D01*X1000000Y2000000D01*X0Y2000000D01*X0Y0D01*G37*",
       {13},
       16.0 - 4.0},
      {"flash inside a region is ignored",
       "G36*X0Y0D02*D03*X1000000Y0D01*X0Y1000000D01*G37*",
       {3},
       0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GerberLayer layer = parse(file(std::string("D10*") + c.body));
    EXPECT_TRUE(layer.warnings.empty());
    if (c.contour_sizes.empty()) {
      EXPECT_TRUE(layer.objects.empty());
      continue;
    }
    ASSERT_EQ(layer.objects.size(), 1u);
    const Region& r = region_of(layer.objects[0]);
    ASSERT_EQ(r.contours.size(), c.contour_sizes.size());
    for (std::size_t k = 0; k < r.contours.size(); ++k)
      EXPECT_EQ(r.contours[k].size(), c.contour_sizes[k]);
    EXPECT_NEAR(polygons_area(object_polygon_set(layer.objects[0])), c.area, 1e-6);
  }
  // Open at the end of the file: closed with a warning on the last command's line.
  const GerberLayer open = parse(file("G36*X0Y0D02*X1000000Y0D01*\nX0Y1000000D01*"));
  EXPECT_EQ(open.objects.size(), 1u);
  EXPECT_EQ(open.warnings, (std::vector<std::string>{"行 2: 文件结束时区域(G36)未关闭"}));
}

TEST(GerberPolarity, ClearObjectsCutDarkOnes) {
  const GerberLayer layer =
      parse(file("D10*X0Y0D03*%LPC*%D11*X0Y0D03*%LPD*%X5000000Y0D03*%LPX*%X9000000Y0D03*"));
  ASSERT_EQ(layer.objects.size(), 4u);
  EXPECT_EQ(layer.objects[1].polarity, Polarity::Clear);
  EXPECT_EQ(layer.objects[3].polarity, Polarity::Dark);  // anything but LPC is dark
  EXPECT_NEAR(polygons_area(compose_polarity(layer.objects)), 1 - 0.25 + 0.25 + 0.25, 1e-9);
}

TEST(GerberBlocks, ApertureBlockComposesItsObjects) {
  // A dark 1 x 1 square with a clear 0.5 x 0.5 square: the block is a square with a hole.
  const std::string block = "%ABD20*%D10*X0Y0D03*%LPC*%D11*X0Y0D03*%LPD*%%AB*%";
  const GerberLayer layer = parse(file(block + "D20*X3000000Y0D03*%LPC*%X6000000Y0D03*"));
  EXPECT_TRUE(layer.warnings.empty());
  const GerberAperture& ab = *layer.apertures.at(20);
  EXPECT_EQ(ab.shape, ApertureShape::Block);
  EXPECT_DOUBLE_EQ(ab.size_x, 1.0);
  EXPECT_DOUBLE_EQ(ab.size_y, 1.0);
  EXPECT_NEAR(polygons_area(ab.polygons), 0.75, 1e-9);
  ASSERT_TRUE(ab.block_objects.has_value());
  EXPECT_EQ(ab.block_objects->size(), 2u);
  EXPECT_TRUE(ab.attributes.empty());
  // Flashed under LPD the copies keep their polarity; under LPC they are inverted.
  ASSERT_EQ(layer.objects.size(), 4u);
  EXPECT_EQ(flash_points(layer)[0], (Point{3, 0}));
  EXPECT_EQ(layer.objects[0].polarity, Polarity::Dark);
  EXPECT_EQ(layer.objects[1].polarity, Polarity::Clear);
  EXPECT_EQ(layer.objects[2].polarity, Polarity::Clear);
  EXPECT_EQ(layer.objects[3].polarity, Polarity::Dark);
  EXPECT_EQ(flash_points(layer)[3], (Point{6, 0}));
}

TEST(GerberBlocks, NestedBlocksAndTransforms) {
  // D21 holds two flashes of D20 (a 1 x 1 square at (1, 0)); flashing D21 at (10, 0) under
  // a 90-degree rotation turns the whole block about its origin first.
  const GerberLayer layer =
      parse(file("%ABD20*%D10*X1000000Y0D03*%AB*%"
                 "%ABD21*%D20*X0Y0D03*X0Y2000000D03*%AB*%"
                 "D21*%LR90*%X10000000Y0D03*%LR0*%%LMX*%X20000000Y0D03*"));
  EXPECT_TRUE(layer.warnings.empty());
  EXPECT_EQ(layer.apertures.at(21)->block_objects->size(), 2u);
  const std::vector<Point> pts = flash_points(layer);
  ASSERT_EQ(pts.size(), 4u);
  EXPECT_NEAR(pts[0].x, 10.0, 1e-9);  // (1, 0) turned to (0, 1), then moved
  EXPECT_NEAR(pts[0].y, 1.0, 1e-9);
  EXPECT_NEAR(pts[1].x, 8.0, 1e-9);  // (1, 2) turned to (-2, 1)
  EXPECT_NEAR(pts[1].y, 1.0, 1e-9);
  EXPECT_NEAR(pts[2].x, 19.0, 1e-9);  // mirrored in x: (-1, 0)
  EXPECT_NEAR(pts[3].y, 2.0, 1e-9);
  EXPECT_EQ(test::flash_of(layer.objects[2]).mirror, Mirror::X);
}

TEST(GerberTransforms, MirrorRotateAndScaleApplyToFlashes) {
  // An asymmetric macro: the 1 x 0.5 rectangle with its lower-left corner at the origin.
  // Mirrored in x it covers x -1..0; turned by 90 degrees (x, y) -> (-y, x) it covers
  // x -0.5..0, y -1..0; scaled by 2 and flashed at (10, 0): x 9..10, y -2..0.
  const GerberLayer layer =
      parse(file("%AMLL*22,1,1,0.5,0,0,0*%%ADD30LL*%D30*%LMX*%%LR90*%%LS2*%X10000000Y0D03*"
                 "%LM*%%LR0*%%LS1*%X20000000Y0D03*%LMXY*%%LRx*%X30000000Y0D03*"));
  ASSERT_EQ(layer.objects.size(), 3u);
  const Flash& f = test::flash_of(layer.objects[0]);
  EXPECT_EQ(f.mirror, Mirror::X);
  EXPECT_EQ(f.rotation, 90.0);
  EXPECT_EQ(f.scale, 2.0);
  const BBox b = layer.objects[0].bbox;
  EXPECT_NEAR(b.min_x, 9, 1e-9);
  EXPECT_NEAR(b.max_x, 10, 1e-9);
  EXPECT_NEAR(b.min_y, -2, 1e-9);
  EXPECT_NEAR(b.max_y, 0, 1e-9);
  EXPECT_NEAR(polygons_area(object_polygon_set(layer.objects[0])), 2.0, 1e-9);
  EXPECT_EQ(layer.objects[1].bbox, (BBox{20, 0, 21, 0.5}));
  // Mirrored in both axes (an unreadable LR keeps the rotation 0): x -1..0, y -0.5..0.
  EXPECT_EQ(layer.objects[2].bbox, (BBox{29, -0.5, 30, 0}));
  EXPECT_TRUE(layer.warnings.empty());
}

TEST(GerberBlocks, StepAndRepeatOrderAndNesting) {
  // Three columns, two rows around one flash, after the object before the SR.
  const GerberLayer a =
      parse(file("D10*X9000000Y9000000D03*%SRX3Y2I5J7*%X0Y0D03*%SR*%X1000000Y1000000D03*"));
  EXPECT_TRUE(a.warnings.empty());
  EXPECT_EQ(flash_points(a),
            (std::vector<Point>{{9, 9}, {0, 0}, {5, 0}, {10, 0}, {0, 7}, {5, 7}, {10, 7}, {1, 1}}));
  EXPECT_EQ(a.objects[6].bbox, (BBox{9.5, 6.5, 10.5, 7.5}));
  // X0 gives nothing; X1Y1 opens no block; a bare SR without a block says nothing.
  EXPECT_TRUE(parse(file("D10*%SRX0Y2I1J1*%X0Y0D03*%SR*%")).objects.empty());
  const GerberLayer one = parse(file("%SR*%D10*%SRX1Y1I5J5*%X0Y0D03*%SR*%"));
  EXPECT_EQ(one.objects.size(), 1u);
  EXPECT_TRUE(one.warnings.empty());
  // An SR closes an open AB (and the SR after it closes the SR); an unclosed SR at the end
  // of the file is closed with a warning.
  const GerberLayer b = parse(
      file("%ABD20*%D10*X0Y0D03*%SRX2Y1I3J0*%D11*X0Y0D03*%SRX1Y2I0J4*%D20*X0Y0D03*\nX1Y1D02*"));
  ASSERT_TRUE(b.apertures.count(20));
  EXPECT_EQ(b.apertures.at(20)->block_objects->size(), 1u);
  EXPECT_EQ(flash_points(b), (std::vector<Point>{{0, 0}, {3, 0}, {0, 0}, {0, 4}}));
  EXPECT_EQ(b.warnings, (std::vector<std::string>{"行 2: 文件结束时 AB/SR 块未关闭"}));
  // A step-and-repeat of a clear object keeps its polarity in every copy.
  const GerberLayer c = parse(file("D10*X0Y0D03*%SRX2Y1I0.25J0*%%LPC*%D11*X0Y0D03*%SR*%"));
  ASSERT_EQ(c.objects.size(), 3u);
  EXPECT_EQ(c.objects[2].polarity, Polarity::Clear);
  EXPECT_NEAR(polygons_area(compose_polarity(c.objects)), 1.0 - 0.25 - 0.125, 1e-9);
}

TEST(GerberBlocks, StrayCloseAndUnclosedBlocks) {
  const GerberLayer a = parse(file("%AB*%\n%ABD20*%%ABD21*%D10*X0Y0D03*"));
  EXPECT_EQ(a.warnings,
            (std::vector<std::string>{"行 1: 多余的块结束命令", "行 2: 文件结束时 AB/SR 块未关闭",
                                      "行 2: 文件结束时 AB/SR 块未关闭"}));
  EXPECT_EQ(a.apertures.at(21)->block_objects->size(), 1u);
  EXPECT_EQ(a.apertures.at(20)->block_objects->size(), 0u);
  EXPECT_DOUBLE_EQ(a.apertures.at(20)->size_x, 0.0);
  EXPECT_TRUE(a.objects.empty());
  // ABD with an unreadable code and "ABD" alone open nothing.
  EXPECT_TRUE(parse(file("%ABDx*%%ABD*%D10*X0Y0D03*")).objects.size() == 1);
}

TEST(GerberBlocks, M02InsideABlockClosesIt) {
  const GerberLayer layer = parse(file("%SRX2Y1I2J0*%D10*X0Y0D03*M02*X5Y5D03*"));
  EXPECT_TRUE(layer.end_code_seen);
  EXPECT_EQ(flash_points(layer), (std::vector<Point>{{0, 0}, {2, 0}}));
  EXPECT_EQ(layer.warnings, (std::vector<std::string>{"行 1: 文件结束时 AB/SR 块未关闭"}));
}

TEST(GerberBlocks, DenselyCrossingBlockIsNotComposed) {
  // n draws crossing at one point: n (n - 1) / 2 overlapping pairs.
  const auto crossing_block = [](int d_code, int n) {
    std::string text = "%ABD" + std::to_string(d_code) + "*%D11*";
    for (int k = 0; k < n; ++k)
      text += "X0Y" + std::to_string(k * 10000) + "D02*X5000000Y" +
              std::to_string(5000000 - k * 10000) + "D01*";
    return text + "%AB*%";
  };
  const GerberLayer layer = parse(file(crossing_block(100, 150) + crossing_block(101, 250)));
  // 11,175 pairs: composed.
  EXPECT_FALSE(layer.apertures.at(100)->polygons.empty());
  // 31,125 pairs: kept as objects, sized from their boxes, with a warning.
  const GerberAperture& dense = *layer.apertures.at(101);
  EXPECT_TRUE(dense.polygons.empty());
  EXPECT_EQ(dense.block_objects->size(), 250u);
  EXPECT_NEAR(dense.size_x, 5.5, 1e-9);
  ASSERT_EQ(layer.warnings.size(), 1u);
  EXPECT_NE(layer.warnings[0].find("重叠"), std::string::npos);
}

TEST(GerberBlocks, ExpansionIsBounded) {
  // Each count beyond the bound is cut to it, with a warning.
  const GerberLayer a = parse(file("%SRX99999999Y1I1J0*%%SR*%"));
  ASSERT_EQ(a.warnings.size(), 1u);
  EXPECT_NE(a.warnings[0].find(std::to_string(kMaxStepRepeatCount)), std::string::npos);
  // Blocks of blocks grow by a factor of ten per level: ten levels would be 10^10 flashes.
  std::string text = file("%ABD100*%D10*X0Y0D03*%AB*%");
  for (int level = 1; level <= 10; ++level) {
    text += "%ABD" + std::to_string(100 + level) + "*%D" + std::to_string(99 + level) + "*";
    for (int k = 0; k < 10; ++k) text += "X" + std::to_string(k * 2000000) + "Y0D03*";
    text += "%AB*%";
  }
  text += "D110*X0Y0D03*";
  const GerberLayer b = parse(text);
  std::size_t limit_warnings = 0;
  for (const std::string& w : b.warnings) limit_warnings += w.find("上限") != std::string::npos;
  EXPECT_GE(limit_warnings, 2u);  // composing stops first, then copying
  EXPECT_LE(b.objects.size(), kMaxBlockObjects);
  // Level k spans 18 k + 1 mm: each level spreads the one below over another 18 mm.
  EXPECT_DOUBLE_EQ(b.apertures.at(103)->size_x, 55.0);  // composed: 10^3 squares
  EXPECT_DOUBLE_EQ(b.apertures.at(104)->size_x, 73.0);  // too many: sized from its boxes
  EXPECT_TRUE(b.apertures.at(104)->polygons.empty());
}

}  // namespace
}  // namespace kv
