// The command loop of the Gerber reader, one behaviour per test, cases as tables of small
// files.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/geometry/kernel.h"
#include "core/gerber/parser.h"
#include "parse_helpers.h"

namespace kv {
namespace {

using test::flash_of;
using test::flash_points;
using test::parse;

// The expected flashes stand in file order and in millimetres, whatever unit the Gerber text uses.
struct PointCase {
  const char* name;
  const char* text;
  std::vector<Point> flashes;
};

// Parses one case and compares its flashes by index. The ASSERT on the count keeps the loop inside
// both vectors; when it fails it leaves only this helper, so the caller's remaining cases still
// run.
void expect_flashes(const PointCase& c) {
  SCOPED_TRACE(c.name);
  const GerberLayer layer = parse(c.text);
  const std::vector<Point> got = flash_points(layer);
  ASSERT_EQ(got.size(), c.flashes.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i].x, c.flashes[i].x, 1e-9) << "flash " << i;
    EXPECT_NEAR(got[i].y, c.flashes[i].y, 1e-9) << "flash " << i;
  }
}

TEST(GerberCoordinates, FormatUnitsAndNotation) {
  // With six decimals X1500000 is 1500000 / 10^6 = 1.5, and under MOIN 1.5 * 25.4 = 38.1 mm. With
  // trailing zeros omitted in a 2.4 format the digits are filled up on the right: X15 becomes
  // 150000, which is 15.0, and Y-5 becomes -500000, which is -50.0. In the unreadable X case the
  // whole operation is dropped, so the later bare D03 flashes at the point left by the D02, (1,
  // 0).
  const PointCase cases[] = {
      {"format 2.6", "%FSLAX26Y26*%%ADD10C,0.1*%D10*X1500000Y-250000D03*", {{1.5, -0.25}}},
      {"inch", "%FSLAX26Y26*%%MOIN*%%ADD10C,0.1*%D10*X1500000Y-250000D03*", {{38.1, -6.35}}},
      {"no FS: 3.6 leading", "%ADD10C,0.1*%D10*X1Y2D02*D03*", {{0.000001, 0.000002}}},
      {"trailing omission", "%FSTAX24Y24*%%ADD10C,0.1*%D10*X15Y-5D03*", {{15.0, -50.0}}},
      {"decimal point beats the format",
       "%FSLAX26Y26*%%ADD10C,0.1*%D10*X1.5Y2D03*",
       {{1.5, 0.000002}}},
      {"missing axis keeps the current value",
       "%FSLAX26Y26*%%ADD10C,0.1*%D10*X1000000Y2000000D02*Y3000000D03*X4000000D03*",
       {{1, 3}, {4, 3}}},
      {"G91 incremental, missing axis adds nothing",
       "%FSLAX26Y26*%%ADD10C,0.1*%D10*X1000000Y1000000D03*G91*X500000D03*Y-2000000D03*G90*"
       "X0Y0D03*",
       {{1, 1}, {1.5, 1}, {1.5, -1}, {0, 0}}},
      {"FS notation I is incremental",
       "%FSLIX26Y26*%%ADD10C,0.1*%D10*X1000000Y1000000D03*X1000000D03*",
       {{1, 1}, {2, 1}}},
      {"units change mid-file affect only what follows",
       "%FSLAX24Y24*%%MOMM*%%ADD10C,0.1*%D10*X10000Y0D03*%MOIN*%X10000Y0D03*G71*X10000Y0D03*"
       "G70*X10000D03*",
       {{1, 0}, {25.4, 0}, {1, 0}, {25.4, 0}}},
      {"unreadable X drops the operation and keeps the point",
       "%FSLAX26Y26*%%ADD10C,0.1*%D10*X1000000Y0D02*X1-2D03*D03*",
       {{1, 0}}},
      {"I and J never move the point",
       "%FSLAX26Y26*%%ADD10C,0.1*%D10*G91*X1000000I5000000D03*",
       {{1, 0}}},
  };
  for (const PointCase& c : cases) expect_flashes(c);
}

TEST(GerberOperations, ModalOperationCodesAndSelection) {
  // The first coordinate block without D is a move; after a D01 coordinates draw again.
  const GerberLayer a =
      parse("%FSLAX26Y26*%%ADD10C,0.1*%D10*X1000000Y0*X2000000Y0D01*X3000000Y0*X3000000Y1000000*");
  // Four coordinate blocks give three draws, because the first one only sets the start point (1,
  // 0). The two blocks after the D01 carry no D code and reuse it.
  ASSERT_EQ(a.objects.size(), 3u);
  const Draw& first = test::draw_of(a.objects[0]);
  EXPECT_EQ(first.path.front(), (Point{1, 0}));
  EXPECT_EQ(first.path.back(), (Point{2, 0}));
  EXPECT_EQ(test::draw_of(a.objects[2]).path.back(), (Point{3, 1}));
  EXPECT_FALSE(first.is_arc);
  EXPECT_EQ(a.objects[1].source_line, 1u);

  // Selecting an undefined D code warns and keeps the old selection; G54 is a no-op.
  const GerberLayer b = parse("%ADD10C,0.1*%%ADD11C,0.2*%D11*\nD12*\nG54D10*\nD03*\nD99*D03*");
  // D11 is selected first, so finding D10 in both flashes shows two things: the D10 written behind
  // G54 in the same block was obeyed, and the failed D99 did not clear it.
  ASSERT_EQ(b.objects.size(), 2u);
  EXPECT_EQ(flash_of(b.objects[0]).aperture->d_code, 10u);
  EXPECT_EQ(flash_of(b.objects[1]).aperture->d_code, 10u);
  EXPECT_EQ(b.warnings, (std::vector<std::string>{"行 2: 选择了未定义的孔径 D12",
                                                  "行 5: 选择了未定义的孔径 D99"}));

  // Redefining the selected D code keeps the old aperture until it is selected again.
  const GerberLayer c = parse("%ADD10C,0.1*%D10*D03*%ADD10C,0.5*%D03*D10*D03*");
  ASSERT_EQ(c.objects.size(), 3u);
  // The second flash comes after the redefinition but before D10 is selected again, so it must
  // still have 0.1. The first flash, checked last, shows that objects already made are not changed
  // by a later definition.
  EXPECT_DOUBLE_EQ(*flash_of(c.objects[1]).aperture->circle_diameter, 0.1);
  EXPECT_DOUBLE_EQ(*flash_of(c.objects[2]).aperture->circle_diameter, 0.5);
  EXPECT_DOUBLE_EQ(*flash_of(c.objects[0]).aperture->circle_diameter, 0.1);

  // Operations without an aperture, and unknown operation codes (which still move).
  const GerberLayer d = parse("X1Y1D01*\nX2Y2D03*\nX5Y5D07*\n%ADD10C,0.1*%D10*D03*");
  EXPECT_EQ(d.warnings,
            (std::vector<std::string>{"行 1: D01 前未选择孔径", "行 2: D03 前未选择孔径",
                                      "行 3: 未知操作码 D07"}));
  // The draw and the flash without an aperture make no object, which leaves the final D03 as the
  // only flash. It has no coordinates, so it lands where the D07 block moved to: X5 with six
  // decimals is 0.000005.
  ASSERT_EQ(flash_points(d).size(), 1u);
  EXPECT_EQ(flash_points(d)[0], (Point{0.000005, 0.000005}));
}

TEST(GerberOperations, GCodesActInWordOrder) {
  // G37 before the D01 of the same block closes the region, so the D01 draws.
  const GerberLayer a = parse(
      "%FSLAX26Y26*%%ADD10C,0.1*%D10*G36*X0Y0D02*X1000000Y0D01*X1000000Y1000000D01*"
      "X0Y0D01G37*");
  // G37 is written behind the D01 yet acts first. The region keeps (0,0), (1,0) and (1,1), and the
  // last segment back to (0,0) becomes a separate draw instead of a fourth contour point.
  ASSERT_EQ(a.objects.size(), 2u);
  EXPECT_EQ(test::region_of(a.objects[0]).contours[0].size(), 3u);
  EXPECT_TRUE(std::holds_alternative<Draw>(a.objects[1].kind));
  // G01 after G02 in one block: the block's move is linear.
  const GerberLayer b = parse("%FSLAX26Y26*%%ADD10C,0.1*%D10*G02G01X1000000Y0I500000D01*");
  ASSERT_EQ(b.objects.size(), 1u);
  EXPECT_EQ(test::draw_of(b.objects[0]).path.size(), 2u);
  EXPECT_FALSE(test::draw_of(b.objects[0]).is_arc);
  // A stray word ends the block, but G codes before it have acted.
  const GerberLayer c = parse("%FSLAX26Y26*%%ADD10C,0.1*%D10*G91Q5X1000000D03*X1000000D03*");
  // The warning quotes the whole block, including the G91 that was obeyed. The X and D03 behind
  // the stray word do not run, so only the second block flashes.
  EXPECT_EQ(c.warnings, (std::vector<std::string>{"行 1: 无法识别的字 'G91Q5X1000000D03'"}));
  ASSERT_EQ(flash_points(c).size(), 1u);
  EXPECT_EQ(flash_points(c)[0], (Point{1, 0}));  // incremental from (0, 0)
}

TEST(GerberProgramEnd, StopsReadingAndClosesWhatIsOpen) {
  const GerberLayer a = parse("%ADD10C,0.1*%D10*D03*M02*X1Y1D03*");
  // M02 in a block of its own ends the reading, so the flash at X1Y1 behind it never becomes an
  // object.
  EXPECT_TRUE(a.end_code_seen);
  EXPECT_EQ(a.objects.size(), 1u);
  // M02 as a word: nothing of the block runs; an open region is still closed.
  const GerberLayer b = parse(
      "%FSLAX26Y26*%%ADD10C,0.1*%D10*G36*X0Y0D02*X1000000Y0D01*X0Y1000000D01*\n"
      "X5000000Y5000000D01M02*X7Y7D03*");
  EXPECT_TRUE(b.end_code_seen);
  // The M02 stands last in its block but takes effect before the coordinates. The contour
  // therefore has the three points (0,0), (1,0) and (0,1), without (5,5), and the region is kept
  // despite the missing G37.
  ASSERT_EQ(b.objects.size(), 1u);
  EXPECT_EQ(test::region_of(b.objects[0]).contours[0].size(), 3u);
  EXPECT_EQ(b.warnings, (std::vector<std::string>{"行 2: 文件结束时区域(G36)未关闭"}));
  // M01 only marks; M00 stops; M03 is ignored.
  const GerberLayer c = parse("%ADD10C,0.1*%D10*M01*D03*M03*D03*M00*D03*");
  EXPECT_TRUE(c.end_code_seen);
  // The two flashes are those behind M01 and M03. The one behind M00 is not read.
  EXPECT_EQ(c.objects.size(), 2u);
  EXPECT_TRUE(c.warnings.empty());
  // A file may simply run out: the flag tells whether an end code was met, and its absence alone
  // is no error.
  EXPECT_FALSE(parse("%ADD10C,0.1*%D10*D03*").end_code_seen);
}

TEST(GerberWarnings, LineWarningsStopAtTwoHundred) {
  std::string text;
  // Each line gives exactly one warning, so the warning count and the line number go up together.
  for (int i = 0; i < 250; ++i) text += "G99*\n";
  const GerberLayer layer = parse(text);
  ASSERT_EQ(layer.warnings.size(), 200u);
  EXPECT_EQ(layer.warnings.front(), "行 1: 未支持的 G99");
  EXPECT_EQ(layer.warnings.back(), "行 200: 未支持的 G99");
  // "G4" alone is a comment, "G4X" is not.
  EXPECT_EQ(parse("G4*G00*G4X*").warnings,
            (std::vector<std::string>{"行 1: 未支持的 G00", "行 1: 未支持的 G04"}));
}

TEST(GerberWarnings, OversizedFormatDigitsAreClampedWithAWarning) {
  // 'A' after the X reads as 17 integer digits: clamped to nine, and coordinates still read.
  const GerberLayer layer = parse("%FSLAXA6Y26*%%ADD10C,1*%D10*X1500000Y1500000D03*");
  ASSERT_EQ(layer.warnings.size(), 1u);
  EXPECT_NE(layer.warnings[0].find("FSLAXA6Y26"), std::string::npos);
  EXPECT_EQ(layer.format.x_int_digits, 9u);
  // With leading zeros omitted the value depends only on the decimals: 1500000 / 10^6 = 1.5.
  // Clamping the integer digits to nine therefore leaves the coordinates unchanged.
  ASSERT_EQ(flash_points(layer).size(), 1u);
  EXPECT_EQ(flash_points(layer)[0], (Point{1.5, 1.5}));
}

TEST(GerberApertures, StandardTemplates) {
  const GerberLayer layer = parse(
      "%ADD10C,0.5X0.2*%%ADD11R,1.0XX0.5*%%ADD12O,2X1*%%ADD13P,1X6X30*%%ADD14C,-1*%"
      "%ADD15R,1X1X0.4*%%ADD16C*%%ADD18C, 0.2540*%%ADD19R, 1.5 X 0.5 *%%MOIN*%"
      "%ADD17R,0.1X0.05*%");
  // Odd but readable definitions are accepted silently: an empty parameter, a negative diameter
  // and a circle with no parameters at all. This is an ASSERT because the lookups below need every
  // definition to exist.
  ASSERT_TRUE(layer.warnings.empty());
  const auto& ap = layer.apertures;
  const GerberAperture& c = *ap.at(10);
  EXPECT_EQ(c.shape, ApertureShape::Circle);
  EXPECT_DOUBLE_EQ(*c.circle_diameter, 0.5);
  EXPECT_DOUBLE_EQ(*c.center_hole_diameter, 0.2);
  // Outer radius 0.25 less hole radius 0.1 gives pi * (0.0625 - 0.01), about 0.165. The outline is
  // a polygon standing in for a circle, hence the wide tolerance.
  EXPECT_NEAR(polygons_area(c.polygons), M_PI * (0.0625 - 0.01), 2e-3);
  const GerberAperture& r = *ap.at(11);
  EXPECT_EQ(r.shape, ApertureShape::Rectangle);
  EXPECT_DOUBLE_EQ(r.size_x, 1.0);
  EXPECT_DOUBLE_EQ(r.size_y, 0.5);  // the empty parameter was skipped
  EXPECT_FALSE(r.circle_diameter.has_value());
  const GerberAperture& o = *ap.at(12);
  EXPECT_EQ(o.shape, ApertureShape::Obround);
  // A 2 x 1 obround is a 1 x 1 square between two half discs of diameter 1, so its area is 1 + pi
  // / 4.
  EXPECT_NEAR(polygons_area(o.polygons), 1.0 + M_PI / 4, 2e-3);
  const GerberAperture& p = *ap.at(13);
  EXPECT_EQ(p.shape, ApertureShape::Polygon);
  // The parameters are outer diameter 1, six vertices and 30 degrees. The first vertex lies at
  // radius 0.5 in the direction of the rotation, so its x is 0.5 * cos(30°), about 0.433.
  ASSERT_EQ(p.polygons.at(0).size(), 6u);
  EXPECT_NEAR(p.polygons[0][0].x, 0.5 * std::cos(M_PI / 6), 1e-12);  // rotation 30 degrees
  const GerberAperture& neg = *ap.at(14);
  EXPECT_DOUBLE_EQ(*neg.circle_diameter, -1.0);
  // The negative diameter stays readable as a number but yields no outline. Code that uses an
  // aperture must expect an empty polygon set.
  EXPECT_TRUE(neg.polygons.empty());
  // The third parameter of a rectangle is the hole diameter: 0.4 gives radius 0.2 and removes pi *
  // 0.04 from the unit square.
  EXPECT_NEAR(polygons_area(ap.at(15)->polygons), 1.0 - M_PI * 0.04, 2e-3);
  EXPECT_DOUBLE_EQ(*ap.at(16)->circle_diameter, 0.0);
  // Spaces around parameters, as P-CAD writes them, are read past.
  EXPECT_DOUBLE_EQ(*ap.at(18)->circle_diameter, 0.254);
  EXPECT_DOUBLE_EQ(ap.at(19)->size_x, 1.5);
  EXPECT_DOUBLE_EQ(ap.at(19)->size_y, 0.5);
  // Only D17 follows the MOIN, so only its sizes are scaled: 0.1 * 25.4 = 2.54 and 0.05 * 25.4 =
  // 1.27. The earlier definitions are read as millimetres, the unit used when the file names none.
  EXPECT_DOUBLE_EQ(ap.at(17)->size_x, 2.54);
  EXPECT_DOUBLE_EQ(ap.at(17)->size_y, 1.27);
}

TEST(GerberApertures, BadDefinitionsWarnAndDefineNothing) {
  // OC8 begins with the letter of the obround template but is taken as a whole macro name, so it
  // must not turn into an obround. The last D number does not fit in 32 bits and has to be
  // refused, not wrapped round to some other code.
  const GerberLayer layer = parse("%ADD12OC8,1.0*%\n%ADX10C,1*%\n%ADD*%\n%ADD99999999999C,1*%");
  EXPECT_TRUE(layer.apertures.empty());
  EXPECT_EQ(layer.warnings,
            (std::vector<std::string>{
                "行 1: 孔径 D12 引用了未定义的宏 'OC8'", "行 2: 无法解析孔径定义 ADX10C,1",
                "行 3: 无法解析孔径定义 ADD", "行 4: 无法解析孔径定义 ADD99999999999C,1"}));
}

TEST(GerberApertures, PolygonVertexCountIsBounded) {
  // A few characters ask for a hundred million vertices, which would cost memory and time out of
  // all proportion. The count is cut to 10,000 with one warning, and the aperture is still
  // defined.
  const GerberLayer layer = parse("%ADD10P,1X100000000*%");
  ASSERT_EQ(layer.warnings.size(), 1u);
  EXPECT_NE(layer.warnings[0].find("D10"), std::string::npos);
  EXPECT_EQ(layer.apertures.at(10)->polygons.at(0).size(), 10'000u);
}

TEST(GerberApertures, AmParamsCommentMarksRoundedRectangles) {
  const char* comment =
      "G04 :AMPARAMS|DCode=50|XSize=1mm|YSize=0.5mm|CornerRadius=9.84mil|HoleSize=0mm|"
      "Shape=RoundedRectangle|*\n";
  const std::string macro = "%AMRR*21,1,1,0.5,0,0,0*%";
  // Both D codes use the same macro, but the comment names only DCode 50. D51 must therefore stay
  // a plain macro without a radius.
  const GerberLayer a = parse(std::string(comment) + macro + "%ADD50RR*%%ADD51RR*%");
  const GerberAperture& d50 = *a.apertures.at(50);
  EXPECT_EQ(d50.shape, ApertureShape::RoundedRectangle);
  // 9.84 mil * 0.0254 = 0.249936 mm, so the unit suffix is honoured for each value separately: the
  // sizes in the same comment are in mm.
  EXPECT_NEAR(*d50.corner_radius, 0.249936, 1e-12);
  EXPECT_DOUBLE_EQ(d50.size_x, 1.0);
  EXPECT_EQ(a.apertures.at(51)->shape, ApertureShape::Macro);
  EXPECT_FALSE(a.apertures.at(51)->corner_radius.has_value());
  // The same comment before a standard definition changes nothing.
  const GerberLayer b = parse(std::string(comment) + "%ADD50C,1*%");
  EXPECT_EQ(b.apertures.at(50)->shape, ApertureShape::Circle);
  EXPECT_FALSE(b.apertures.at(50)->corner_radius.has_value());

  struct RadiusCase {
    const char* value;
    std::optional<double> radius;
  };
  // Units match in either case and with spaces around them, and 10 mil is 0.254 mm. A number
  // without a unit counts as millimetres. A unit without a number, or plain text, gives no radius
  // instead of zero.
  const RadiusCase radii[] = {{" 0.2mm ", 0.2}, {"0.3MM", 0.3},        {"10MIL", 0.254},
                              {"0.4", 0.4},     {"mil", std::nullopt}, {"x", std::nullopt}};
  for (const RadiusCase& r : radii) {
    SCOPED_TRACE(r.value);
    const GerberLayer l = parse(std::string("G04 :AMPARAMS|DCode=+60|CornerRadius=") + r.value +
                                "|*\n" + macro + "%ADD60RR*%");
    const GerberAperture& ap = *l.apertures.at(60);
    // These comments have no Shape field, so the aperture remains a macro although its corner
    // radius is stored. The "+60" in the comment still matches D60.
    EXPECT_EQ(ap.shape, ApertureShape::Macro);
    ASSERT_EQ(ap.corner_radius.has_value(), r.radius.has_value());
    if (r.radius) {
      EXPECT_NEAR(*ap.corner_radius, *r.radius, 1e-12);
    }
  }
}

TEST(GerberExtended, DeprecatedAndUnknownCommands) {
  // 73 characters, longer than the 60 that a warning quotes of an unknown command.
  const std::string long_piece = "XYZ" + std::string(70, '7');
  const GerberLayer layer = parse(
      "%IPPOS*%%ICAS*%%INname*%%LNtop*%%IJA0B0*%%IOA0B0*%%ASAXBY*%%IR0*%%MIA0B0*%%OFA0B0*%"
      "%SFA1B1*%\n%IPNEG*%\n%KO*%\n%" +
      long_piece + "*%\n%G54*X*%");
  EXPECT_EQ(layer.warnings,
            (std::vector<std::string>{
                "行 2: 负片图像(IPNEG)已弃用，按正片处理", "行 3: 未知扩展命令 KO",
                "行 4: 未知扩展命令 " + long_piece.substr(0, 60), "行 5: 未知扩展命令 G54"}));
  // IN and LN draw nothing, but the names are kept for the layer identification.
  EXPECT_EQ(layer.layer_names, (std::vector<std::string>{"name", "top"}));
}

TEST(GerberComments, RunToTheirStarAndCarryAttributes) {
  // Each header comes before the same two flashes; none may lose them or warn.
  const std::string body =
      "%FSLAX26Y26*%%MOMM*%%ADD10C,0.5*%D10*X1000000Y1000000D03*X2000000Y1000000D03*M02*";
  struct Case {
    const char* name;
    const char* header;
    const char* file_function;  // expected .FileFunction, or null
    const char* comment;        // expected first comment
  };
  // In the second header the star ends the comment and leaves a lone percent sign. If that sign
  // opened an extended command, the pairing of all later percent signs would be shifted and the
  // format block lost. In the last header the comment has no star, so the percent sign that opens
  // the format block must end it and still open that block.
  const Case cases[] = {
      {"attribute comment", "G04 #@! TF.FileFunction,Soldermask,Top*\n", "Soldermask,Top",
       "#@! TF.FileFunction,Soldermask,Top"},
      {"attribute comment wrapped in percent signs", "G04 #@! %TF.FileFunction,Soldermask,Top*%\n",
       "Soldermask,Top", "#@! %TF.FileFunction,Soldermask,Top"},
      {"wrapped, closed before the star", "G04 #@! %TF.FileFunction,Paste,Bot%*\n", "Paste,Bot",
       "#@! %TF.FileFunction,Paste,Bot%"},
      {"percent sign in a plain comment", "G04 Scale: 100% *\nG04 done*\n", nullptr, "Scale: 100%"},
      {"a comment that lost its star ends at a percent sign on a later line", "G04 no star\n",
       nullptr, "no star"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GerberLayer layer = parse(std::string(c.header) + body);
    EXPECT_EQ(layer.objects.size(), 2u);
    // The message is evaluated only when the check fails, so front() is never called on an empty
    // list.
    EXPECT_TRUE(layer.warnings.empty()) << layer.warnings.front();
    EXPECT_EQ(layer.format.x_dec_digits, 6u);
    ASSERT_FALSE(layer.comments.empty());
    // The stored text lacks the G04, the star and the outer spaces but keeps percent signs. The
    // attribute value, in contrast, is freed of them.
    EXPECT_EQ(layer.comments[0], c.comment);
    if (c.file_function) {
      EXPECT_EQ(layer.file_attributes.at(".FileFunction"), c.file_function);
    } else {
      EXPECT_TRUE(layer.file_attributes.empty());
    }
  }
}

TEST(GerberAttributes, FileApertureAndObjectAttributes) {
  const GerberLayer layer = parse(
      "%TF.FileFunction,Copper,L2,Inr*%\n"
      "G04 #@! TF.GenerationSoftware,Tool,1.0*\n"
      "%TA.AperFunction,SMDPad,CuDef*%%ADD10C,1*%%TD.AperFunction*%%ADD11C,1*%\n"
      "%TO.C,R1*%D10*D03*D03*%TD*%D03*\n"
      "G04 #@! TO.N,GND*\nD11*D03*\n"
      "%TF.FileFunction,Copper,L3,Inr*%%TFNoComma*%");
  // The second .FileFunction replaces the first, attributes inside comments count like real TF
  // commands, and a name without a comma gets an empty value.
  EXPECT_EQ(layer.file_attributes, (AttributeMap{{".FileFunction", "Copper,L3,Inr"},
                                                 {".GenerationSoftware", "Tool,1.0"},
                                                 {"NoComma", ""}}));
  // An aperture takes the attributes in force when it is defined. The TD that follows D10
  // therefore leaves D10 as it was and only affects D11.
  EXPECT_EQ(layer.apertures.at(10)->attributes, (AttributeMap{{".AperFunction", "SMDPad,CuDef"}}));
  EXPECT_TRUE(layer.apertures.at(11)->attributes.empty());
  ASSERT_EQ(layer.objects.size(), 4u);
  EXPECT_EQ(*layer.objects[0].attributes, (AttributeMap{{".C", "R1"}}));
  // Without a dereference this compares the pointers: flashes with no attribute change between
  // them share one map. Changing such a map in place would alter both objects.
  EXPECT_EQ(layer.objects[0].attributes, layer.objects[1].attributes);  // one snapshot
  // After the TD the object still points to a map, now an empty one, so the pointer can be
  // followed without a null check here.
  EXPECT_TRUE(layer.objects[2].attributes->empty());
  EXPECT_EQ(*layer.objects[3].attributes, (AttributeMap{{".N", "GND"}}));
  EXPECT_TRUE(layer.warnings.empty());
}

TEST(GerberText, CommentsAndValuesStayUtf8) {
  // "元件" in a comment and an object attribute; an invalid byte becomes U+FFFD.
  const GerberLayer layer = parse(
      "G04 注释 \xE5\x85\x83件*\nG04 bad \xFF byte*\n%TO.C,\xE5\x85\x83\xE4\xBB\xB6*%"
      "%ADD10C,1*%D10*D03*\nG4*\nG4 spaced*\nG04*");
  // A comment without text is kept as an empty string, so the list has one entry per comment. G4
  // and G04 are read alike.
  EXPECT_EQ(layer.comments,
            (std::vector<std::string>{"注释 元件", "bad \xEF\xBF\xBD byte", "", "spaced", ""}));
  ASSERT_EQ(layer.objects.size(), 1u);
  EXPECT_EQ(layer.objects[0].attributes->at(".C"), "元件");
  // A non-ASCII character where a letter is expected: the block is quoted whole and skipped.
  const GerberLayer w = parse(
      "%ADD10C,1*%D10*X1Y1\xC3\xA9"
      "D03*");
  // The coordinates before the odd character do not count either: the block leaves no flash, even
  // though it ends in D03.
  EXPECT_TRUE(w.objects.empty());
  // The literal is split before D03 because a hex escape takes in every hex digit that follows,
  // and would swallow "D03" as well.
  EXPECT_EQ(w.warnings, (std::vector<std::string>{"行 1: 无法识别的字 'X1Y1\xC3\xA9"
                                                  "D03'"}));
  // A long block is cut to 60 bytes on a character boundary.
  std::string long_block = "X" + std::string(57, '1') + "\xE5\x85\x83\xE5\x85\x83";
  // The X and 57 digits take 58 bytes, and each character behind them takes three. A cut at 60
  // bytes would fall inside the first of these, so the quotation ends at byte 58.
  const GerberLayer cut = parse(long_block + "*");
  ASSERT_EQ(cut.warnings.size(), 1u);
  EXPECT_EQ(cut.warnings[0], "行 1: 无法识别的字 '" + long_block.substr(0, 58) + "'");
}

TEST(GerberTokens, LinesBreaksAndTrimming) {
  const GerberTokens t = tokenize_gerber(
      "G04 a*\r\n%FSLA\r\nX26Y26*%\n\n  X1\nY2D03*%MO\nMM*MOIN*%\xC2\xA0*   \t* X3%ADD10C,1*%");
  // The blocks holding only a no-break space or blanks and a tab give no token, which leaves six.
  ASSERT_EQ(t.tokens.size(), 6u);
  EXPECT_EQ(t.tokens[0].text, "G04 a");
  EXPECT_EQ(t.tokens[1].text, "FSLAX26Y26*");
  EXPECT_TRUE(t.tokens[1].extended);
  EXPECT_EQ(t.tokens[1].line, 2u);
  EXPECT_EQ(t.tokens[2].text, "X1Y2D03");
  EXPECT_EQ(t.tokens[2].line, 5u);
  // An extended token covers all between its percent signs, so it can hold several commands and
  // keeps their stars. Plain tokens lose theirs.
  EXPECT_EQ(t.tokens[3].text, "MOMM*MOIN*");
  EXPECT_EQ(t.tokens[4].text, "X3");  // ended by '%', which starts the next token
  EXPECT_FALSE(t.tokens[4].extended);
  EXPECT_EQ(t.tokens[5].text, "ADD10C,1*");
  EXPECT_EQ(t.tokens[5].line, 7u);
}

TEST(GerberFile, EmptyTextAndFileErrors) {
  const GerberLayer empty = parse_gerber("", "empty.gbr");
  EXPECT_EQ(empty.name, "empty.gbr");
  EXPECT_TRUE(empty.objects.empty());
  EXPECT_TRUE(empty.warnings.empty());
  EXPECT_FALSE(empty.end_code_seen);
  EXPECT_FALSE(empty.format.specified);

  const auto dir = std::filesystem::temp_directory_path() / "kv_gerber_file_test";
  std::filesystem::create_directories(dir);
  const auto path = dir / "top.gtl";
  // The stream is a temporary, destroyed at the end of this statement, so the text is flushed and
  // the file closed before the parser opens it.
  std::ofstream(path, std::ios::binary) << "%ADD10C,1*%D10*D03*M02*";
  const auto layer = parse_gerber_file(path);
  ASSERT_TRUE(layer.has_value());
  // The layer is named after the file alone, without its folder.
  EXPECT_EQ(layer->name, "top.gtl");
  EXPECT_EQ(layer->objects.size(), 1u);
  // An unreadable path gives an empty optional, so callers have to test the result before using
  // it.
  EXPECT_FALSE(parse_gerber_file(dir / "missing.gtl").has_value());
  EXPECT_FALSE(parse_gerber_file(dir).has_value());  // a folder is not a file
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kv
