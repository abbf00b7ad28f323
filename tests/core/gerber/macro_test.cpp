// Aperture macros: expressions, primitives with rotation and exposure, and the bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/geometry/kernel.h"
#include "core/gerber/limits.h"
#include "core/gerber/macro.h"
#include "parse_helpers.h"

namespace kv {
namespace {

// Builds a macro named M, the name that appears in the expected warning texts. Warnings are
// appended to the caller's list and never cleared, so a test that reuses one list sees a running
// total.
PolygonSet instantiate(std::vector<std::string> body, std::vector<double> params,
                       std::vector<std::string>* warnings_out = nullptr) {
  ApertureMacro m{"M", std::move(body)};
  std::vector<std::string> warnings;
  PolygonSet s = instantiate_aperture_macro(m, params, warnings);
  if (warnings_out) warnings_out->insert(warnings_out->end(), warnings.begin(), warnings.end());
  return s;
}

TEST(MacroExpression, ValuesAndPrecedence) {
  const MacroVariables vars{{1, 0.8}, {2, 0.4}, {7, -3}};
  struct Case {
    const char* text;
    double value;
  };
  // Multiplication accepts x and X and binds tighter than addition: $1x2+$2/4 is 1.6 + 0.1 = 1.7.
  // An unset variable such as $9 reads as 0, and blanks vanish even inside a number, so "1 2" is
  // 12. The last case starts with a UTF-8 ideographic space; its literal is split because the
  // digit 3 would otherwise be taken into the hex escape before it.
  const Case cases[] = {
      {"1+2x3", 7},
      {"(1+2)X3", 9},
      {"-2x3", -6},
      {"2--3", 5},
      {"++4", 4},
      {"8/2/2", 2},
      {"10-4-3", 3},
      {"$1x2+$2/4", 1.7},
      {"$9", 0},
      {"-$7", 3},
      {"1 2", 12},
      {" 1.5e1 ", 15},
      {"1.e-1", 0.1},
      {"\xE3\x80\x80"
       "3",
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto r = parse_macro_expression_entry(c.text, vars);
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_NEAR(*r, c.value, 1e-12);
  }
  // Division by zero is a value and not an error, so infinity can reach the primitives and has to
  // be stopped there.
  EXPECT_TRUE(std::isinf(*parse_macro_expression_entry("1/0", vars)));
}

TEST(MacroExpression, ErrorTexts) {
  const MacroVariables vars;
  struct Case {
    const char* text;
    const char* error;
  };
  // Input left over after a complete expression is quoted whole, with its original blanks. An
  // illegal character is reported as a full UTF-8 character, so the three bytes of the last case
  // appear as one sign and not as a broken byte.
  const Case cases[] = {
      {"(1+2", "缺少右括号"},
      {"$", "变量编号非法"},
      {"$99999999999", "变量编号非法"},
      {"", "表达式意外结束"},
      {"1+", "表达式意外结束"},
      {"+++", "表达式意外结束"},
      {"1)", "孔径宏表达式无法解析: '1)'"},
      {"2e", "孔径宏表达式无法解析: '2e'"},  // an exponent needs a digit
      {" 1 ) ", "孔径宏表达式无法解析: ' 1 ) '"},
      {"#", "非法字符 '#'"},
      {"\xE5\x85\x83", "非法字符 '元'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto r = parse_macro_expression_entry(c.text, vars);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), c.error);
  }
  // Only the failure is fixed for these malformed numbers; the wording of the error is left open.
  EXPECT_FALSE(parse_macro_expression_entry("1.2.3", vars).has_value());
  EXPECT_FALSE(parse_macro_expression_entry(".", vars).has_value());
}

TEST(MacroExpression, NestingIsBounded) {
  const MacroVariables vars;
  // Nesting of 200 must work and 100000 must fail, so the bound lies between them. Without one, a
  // recursive parser could run out of stack on such text.
  const std::string ok = std::string(200, '(') + "1" + std::string(200, ')');
  EXPECT_EQ(*parse_macro_expression_entry(ok, vars), 1.0);
  // Leading signs count as nesting just like brackets, so a long run of minus signs gives the same
  // error.
  for (const std::string& deep : {std::string(100000, '(') + "1" + std::string(100000, ')'),
                                  std::string(100000, '-') + "1"}) {
    const auto r = parse_macro_expression_entry(deep, vars);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), "表达式嵌套过深");
  }
}

TEST(MacroDefinition, NameAndTrimmedStatements) {
  // The name is the text between AM and the first star. Line breaks and blanks around a statement
  // go, and the empty statements between stars are dropped, which leaves one entry.
  const ApertureMacro m = parse_macro_definition("AMOC8*\n5,1,8,0,0,1.08239X$1,22.5*  *\n*");
  EXPECT_EQ(m.name, "OC8");
  EXPECT_EQ(m.body, (std::vector<std::string>{"5,1,8,0,0,1.08239X$1,22.5"}));
  // A macro without a name still parses and gets an empty one.
  EXPECT_EQ(parse_macro_definition("AM*1,1,1,0,0*").name, "");
}

// One macro body with the parameters that become $1, $2 and so on, and the expected outcome. An
// empty box stands for a macro that draws nothing.
struct PrimitiveCase {
  const char* name;
  std::vector<std::string> body;
  std::vector<double> params;
  double area;
  BBox box;  // with a tolerance of 2e-3
};

TEST(MacroPrimitives, ShapesRotationAndExposure) {
  const double pi = M_PI;
  const double r45 = std::sqrt(0.5);
  // Expected values are worked out by hand. In the toggle case the radii are 0.75, 0.25 and 0.125:
  // the second circle cuts a hole and the third, inside it, adds material back, giving π(0.5625 −
  // 0.0625 + 0.015625). With parameters 0.8 and 0.4, $3 is 1.7, so the bar's half sizes are 0.85
  // and 0.2 and its turned corners reach (0.85 + 0.2)·√½. A thermal gap 0.2 wide ends the unit
  // circle 0.1 from the axis, at √(1 − 0.01).
  const PrimitiveCase cases[] = {
      {"circle", {"1,1,1.5,0,0"}, {}, pi * 0.5625, {-0.75, -0.75, 0.75, 0.75}},
      {"circle turned about the origin", {"1,1,1,1,0,90"}, {}, pi / 4, {-0.5, 0.5, 0.5, 1.5}},
      {"exposure 0 punches a hole",
       {"1,1,1.5,0,0", "1,0,0.5,0,0"},
       {},
       pi * (0.5625 - 0.0625),
       {-0.75, -0.75, 0.75, 0.75}},
      {"exposure 2 toggles",
       {"1,1,1.5,0,0", "1,2,0.5,0,0", "1,2,0.25,0,0"},
       {},
       pi * (0.5625 - 0.0625 + 0.015625),
       {-0.75, -0.75, 0.75, 0.75}},
      {"exposure off on an empty result", {"1,0,1,0,0"}, {}, 0, {}},
      {"toggle on an empty result adds", {"1,3,1,0,0"}, {}, pi / 4, {-0.5, -0.5, 0.5, 0.5}},
      {"vector line", {"20,1,0.2,0,0,1,0"}, {}, 0.2, {0, -0.1, 1, 0.1}},
      {"vector line turned 90", {"2,1,0.2,0,0,1,0,90"}, {}, 0.2, {-0.1, 0, 0.1, 1}},
      {"vector line of zero length draws nothing",
       {"1,1,1,0,0", "20,0,0.2,0,0,0,0"},
       {},
       pi / 4,
       {-0.5, -0.5, 0.5, 0.5}},
      {"centre line", {"21,1,2,1,1,0"}, {}, 2, {0, -0.5, 2, 0.5}},
      {"centre line from parameters, 45 degrees",
       {"$3=$1x2+$2/4", "21,1,$3,$2,0,0,45"},
       {0.8, 0.4},
       1.7 * 0.4,
       {-(0.85 + 0.2) * r45, -(0.85 + 0.2) * r45, (0.85 + 0.2) * r45, (0.85 + 0.2) * r45}},
      {"lower-left line", {"22,1,2,1,1,1"}, {}, 2, {1, 1, 3, 2}},
      {"lower-left line turned 180", {"22,1,2,1,1,1,180"}, {}, 2, {-3, -2, -1, -1}},
      {"outline drops the repeated closing point",
       {"4,1,3,0,0,1,0,1,1,0,0,0"},
       {},
       0.5,
       {0, 0, 1, 1}},
      {"self-crossing outline is resolved", {"4,1,4,0,0,1,1,1,0,0,1,0,0,0"}, {}, 0.5, {0, 0, 1, 1}},
      {"outline turned 90", {"4,1,4,0,0,2,0,2,1,0,1,0,0,90"}, {}, 2, {-1, 0, 0, 2}},
      {"polygon", {"5,1,4,0,0,2,0"}, {}, 2, {-1, -1, 1, 1}},
      {"polygon turned 45", {"5,1,4,0,0,2,45"}, {}, 2, {-r45, -r45, r45, r45}},
      {"polygon of two vertices is a triangle",
       {"5,1,2,0,0,2,0"},
       {},
       3 * std::sqrt(3) / 4,
       {-0.5, -std::sqrt(3) / 2, 1, std::sqrt(3) / 2}},
      {"moire: two rings and a cross",
       {"6,0,0,4,0.5,0.5,2,0.1,5,0"},
       {},
       // rings r 2..1.5 and 1..0.5; the cross (two 5 x 0.1 bars) outside the rings
       pi * (4 - 2.25) + pi * (1 - 0.25) + (2 * 0.1 * 5 - 0.01) - 4 * 0.1 * (0.5 + 0.5),
       {-2.5, -2.5, 2.5, 2.5}},
      // The same with a 6 mm cross turned by 45 degrees: its arm tips now set the box.
      {"moire turned 45",
       {"6,0,0,4,0.5,0.5,2,0.1,6,45"},
       {},
       pi * (4 - 2.25) + pi * (1 - 0.25) + (2 * 0.1 * 6 - 0.01) - 4 * 0.1 * (0.5 + 0.5),
       {-3.05 * r45, -3.05 * r45, 3.05 * r45, 3.05 * r45}},
      // the gaps lie on the axes, so the ring's extremes are at the gap edges
      {"thermal",
       {"7,0,0,2,1,0.2,0"},
       {},
       pi * 0.75 - 4 * 0.2 * 0.5,
       {-std::sqrt(0.99), -std::sqrt(0.99), std::sqrt(0.99), std::sqrt(0.99)}},
      {"thermal turned 45", {"7,0,0,2,1,0.2,45"}, {}, pi * 0.75 - 4 * 0.2 * 0.5, {-1, -1, 1, 1}},
      {"comments and failing assignments are skipped",
       {"0 a comment", "0,another", "$5=1+", "$x=2", "$2", "1,1,$1,0,0"},
       {1},
       pi / 4,
       {-0.5, -0.5, 0.5, 0.5}},
      {"assignment overwrites a parameter", {"$1=2", "1,1,$1,0,0"}, {1}, pi, {-1, -1, 1, 1}},
  };
  for (const PrimitiveCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> warnings;
    const PolygonSet s = instantiate(c.body, c.params, &warnings);
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list. The check also means that failing assignments and unusable statements in the table are
    // skipped silently.
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    // Circles are polygons, so areas differ slightly from the formulas. The allowance is absolute
    // up to an area of 1 and relative above it.
    EXPECT_NEAR(polygons_area(s), c.area, 2e-3 * std::max(1.0, c.area));
    const BBox b = polygons_bbox(s);
    // An empty result has no box to compare; both boxes must then be invalid.
    if (!bbox_valid(c.box)) {
      EXPECT_FALSE(bbox_valid(b));
      continue;
    }
    EXPECT_NEAR(b.min_x, c.box.min_x, 2e-3);
    EXPECT_NEAR(b.min_y, c.box.min_y, 2e-3);
    EXPECT_NEAR(b.max_x, c.box.max_x, 2e-3);
    EXPECT_NEAR(b.max_y, c.box.max_y, 2e-3);
  }
}

TEST(MacroPrimitives, ThermalCutsFourGaps) {
  // The cross leaves four separate pieces of the ring.
  const PolygonSet s = instantiate({"7,1,1,2,1,0.2,0"}, {});
  // The gap of 0.2 runs along both axes through the full width of the ring, from radius 0.5 to 1,
  // so nothing joins the quarters.
  EXPECT_EQ(s.size(), 4u);
  EXPECT_NEAR(polygons_bbox(s).min_x, 1.0 - std::sqrt(0.99), 1e-3);
}

TEST(MacroPrimitives, WarningsForBadStatements) {
  std::vector<std::string> warnings;
  // A bad statement is skipped and the ones after it still run. The empty field in the first reads
  // as an expression that ends too early. Four statements are bad but only three warn: a code that
  // is not a number, as in x,1,1, is passed over silently.
  const PolygonSet s =
      instantiate({"21,1,1,,0,0", "3,1,1", "1,1,(1,0,0", "x,1,1", "1,1,1,0,0"}, {}, &warnings);
  EXPECT_EQ(warnings,
            (std::vector<std::string>{"孔径宏 M: 表达式意外结束", "孔径宏 M: 未知图元代码 3",
                                      "孔径宏 M: 缺少右括号"}));
  EXPECT_NEAR(polygons_area(s), M_PI / 4, 2e-3);  // the last circle is still drawn
}

TEST(MacroPrimitives, HostileCountsAreBounded) {
  // The list is shared by all the calls below, and each of them must add exactly one warning, so
  // the expected count rises from 1 to 5.
  std::vector<std::string> warnings;
  // An outline of a billion vertices is skipped; a polygon of a billion is capped.
  EXPECT_TRUE(instantiate({"4,1,1000000000,0,0,1,0,1,1"}, {}, &warnings).empty());
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find(std::to_string(kMaxOutlineVertices)), std::string::npos);
  const PolygonSet poly = instantiate({"5,1,1e9,0,0,2,0"}, {}, &warnings);
  // Capping differs from skipping: the polygon is still drawn as one ring, with fewer vertices
  // than asked for.
  ASSERT_EQ(poly.size(), 1u);
  EXPECT_LE(poly[0].size(), kMaxPolygonVertices);
  EXPECT_EQ(warnings.size(), 2u);
  // A moire whose rings never shrink draws only its first ring.
  const PolygonSet moire = instantiate({"6,0,0,4,0.5,-0.5,1000000000,0,0,0"}, {}, &warnings);
  // The gap of -0.5 cancels the ring width of 0.5, so a second ring would have the same radius as
  // the first. What remains is the ring from radius 2 to 1.5, and a cross of zero size adds no
  // area.
  EXPECT_NEAR(polygons_area(moire), M_PI * (4 - 2.25), 1e-2);
  EXPECT_EQ(warnings.size(), 3u);
  // Rings shrinking by almost nothing stop at the ring bound.
  instantiate({"6,0,0,4,0.001,0,1000000000,0,0,0"}, {}, &warnings);
  // A width of 0.001 without a gap takes 0.002 off the diameter each time, so about 2000 rings
  // would fit into a diameter of 4. Only the warning is checked here, not the shape.
  EXPECT_EQ(warnings.size(), 4u);
  // Non-finite coordinates never reach the polygon library.
  EXPECT_TRUE(instantiate({"1,1,1/0,0,0"}, {}, &warnings).empty());
  // 1/0 evaluates to infinity without an expression error, so this warning comes from drawing the
  // circle and not from reading the number.
  EXPECT_EQ(warnings.size(), 5u);
}

TEST(MacroPrimitives, FileWidePointBudget) {
  ApertureMacro m{"BIG", {"1,1,10,0,0"}};
  std::vector<std::string> warnings;
  // The first circle fits, as 720 is below 900. Even if only its 223 real points are charged, 677
  // remain, too few to reserve another 720, so the second and third calls return nothing.
  MacroBudget budget{900, false};  // a circle is reserved at 720 points, this one has 223
  EXPECT_FALSE(instantiate_aperture_macro(m, {}, warnings, &budget).empty());
  EXPECT_TRUE(instantiate_aperture_macro(m, {}, warnings, &budget).empty());
  EXPECT_TRUE(instantiate_aperture_macro(m, {}, warnings, &budget).empty());
  // The budget object outlives the single call, which lets the third refusal stay silent after the
  // second has warned.
  EXPECT_EQ(warnings.size(), 1u);  // reported once
}

TEST(MacroApertures, DefinedThroughTheReader) {
  // Parameters arrive unscaled; an inch file scales the result; a later AM replaces.
  const GerberLayer layer = kv::test::parse(
      "%AMBOX*21,1,$1,$2,0,0,0*%%ADD10BOX,2X1*%%MOIN*%%ADD11BOX,0.1X0.05*%"
      "%AMBOX*1,1,$1,0,0*%%MOMM*%%ADD12BOX,1*%");
  ASSERT_TRUE(layer.warnings.empty());
  // D10 is defined before any unit command and its 2 × 1 comes out unscaled. It also keeps the
  // rectangle of the first BOX, although the name is redefined later in the text.
  const GerberAperture& d10 = *layer.apertures.at(10);
  EXPECT_EQ(d10.shape, ApertureShape::Macro);
  EXPECT_NEAR(d10.size_x, 2, 1e-9);
  EXPECT_NEAR(d10.size_y, 1, 1e-9);
  // The macro body is the same as for D10, but the inch unit is now active, so 0.1 becomes 2.54
  // mm.
  EXPECT_NEAR(layer.apertures.at(11)->size_x, 2.54, 1e-9);
  // Only this aperture uses the second BOX, a circle of diameter $1 = 1 with area π/4. The file
  // has switched back to millimetres by then, so nothing is scaled.
  EXPECT_NEAR(polygons_area(layer.apertures.at(12)->polygons), M_PI / 4, 2e-3);
  EXPECT_FALSE(d10.circle_diameter.has_value());
}

}  // namespace
}  // namespace kv
