/*
 * Turns hand-made layouts into stencil Gerber text and compares it character by character, then
 * checks that the same text, parsed again, agrees with what was meant. The builder returns the
 * text together with the expected opening count and area; the read-back check compares a parsed
 * layer with these and the verdict reduces that to pass or fail. The writing function covers the
 * whole path for a file on disk and returns either the check or an error text. Damaged, tiny and
 * unwritable inputs probe where the verdict has to turn.
 */
#include "output/gerber_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/geometry/kernel.h"
#include "core/gerber/parser.h"
#include "support/aperture_fixtures.h"
#include "support/external_tools.h"
#include "support/temp_dir.h"

namespace kv {
namespace {

constexpr double kPi = std::numbers::pi;

// Outline and circle must describe the same shape. The circle is what lets the writer use a flash;
// the outline alone would be traced as a region.
PlacedAperture round_copy(Point c, double d) {
  PlacedAperture p;
  p.outline = {circle_polygon(c.x, c.y, d)};
  p.circle = c;
  p.circle_radius = d / 2;
  return p;
}

// Works like round_copy, with the rectangle as the flash. The same sizes go to the ring and to the
// flash, and obround changes both, so they cannot drift apart.
PlacedAperture rect_copy(Point c, double w, double h, bool obround = false) {
  PlacedAperture p;
  p.outline = {obround ? obround_ring(c.x, c.y, w, h) : rect_ring(c.x, c.y, w, h)};
  p.rect = RectFlash{c, w, h, obround};
  return p;
}

// Sets neither circle nor rectangle, which makes the writer trace the outline as a region even if
// it happens to be a plain rectangle.
PlacedAperture region_copy(PolygonSet outline) {
  PlacedAperture p;
  p.outline = std::move(outline);
  return p;
}

// The sheet size has no influence on the text these tests compare; coordinates are written as they
// stand in the copies. The kerf defaults to 0, so sizes appear unchanged unless a test asks
// otherwise.
StencilLayout layout_of(std::vector<PlacedAperture> copies, double kerf = 0.0) {
  StencilLayout l;
  l.copies = std::move(copies);
  l.kerf = kerf;
  l.sheet_width = 370;
  l.sheet_height = 470;
  return l;
}

// The lines of the text between the header and M02.
std::string body_of(const std::string& text) {
  // The marker is five characters long, hence the 5 below. What is returned starts with the
  // aperture definitions and still includes M02. The text must contain the marker: for npos the
  // sum would wrap round to 4 and the comparison would run on the header.
  const auto start = text.find("G01*\n");
  return text.substr(start + 5);
}

TEST(GerberWriter, HeaderIsFixed) {
  // An empty layout leaves the header and the end code, so the whole text can be compared. The
  // format has six decimals in millimetres: 1 mm is 1000000 and the finest step is 1 nm.
  const std::string text = build_stencil_gerber(layout_of({}), LayerSide::Top, "PCB-42").text;
  EXPECT_EQ(text,
            "%TF.GenerationSoftware,Orvanta,Orvanta,1.0*%\n"
            "%TF.ProjectId,PCB-42,,*%\n"
            "%TF.FileFunction,Paste,Top*%\n"
            "%TF.FilePolarity,Positive*%\n"
            "G04 Orvanta stencil apertures (Top), mm, kerf 0.000000 mm*\n"
            "%FSLAX46Y46*%\n"
            "%MOMM*%\n"
            "%LPD*%\n"
            "G01*\n"
            "M02*\n");

  auto mirrored = layout_of({}, 0.03);
  mirrored.mirrored = true;
  const std::string bot = build_stencil_gerber(mirrored, LayerSide::Bottom, "").text;
  // An empty project id drops the attribute line altogether. An id that becomes empty through
  // filtering, further down, keeps the line with an empty field.
  EXPECT_EQ(bot.find("ProjectId"), std::string::npos);
  EXPECT_NE(bot.find("%TF.FileFunction,Paste,Bot*%\n"), std::string::npos);
  EXPECT_NE(bot.find("G04 Orvanta stencil apertures (Bot), mm, kerf 0.030000 mm, mirrored*\n"),
            std::string::npos);

  // The project id loses the characters that would end the attribute; the glue stencil is
  // not a paste layer.
  const std::string glue =
      build_stencil_gerber(layout_of({}), LayerSide::Top, "A,B*C%", StencilFunction::Glue).text;
  EXPECT_NE(glue.find("%TF.ProjectId,ABC,,*%\n"), std::string::npos);
  EXPECT_NE(glue.find("%TF.FileFunction,Glue,Top*%\n"), std::string::npos);
  EXPECT_EQ(glue.find("Paste"), std::string::npos);
  // All three characters have a meaning in an attribute: the comma separates fields, the star ends
  // the data block and the percent sign ends the command.
  EXPECT_EQ(x2_attribute_text("%*,"), "");
  EXPECT_NE(
      build_stencil_gerber(layout_of({}), LayerSide::Top, "%*,").text.find("%TF.ProjectId,,,*%\n"),
      std::string::npos);
  // Just the separators are removed; spaces and characters outside ASCII pass through unchanged.
  EXPECT_EQ(x2_attribute_text("钢网 A"), "钢网 A");
}

TEST(GerberWriter, ApertureTableKerfAndSharing) {
  // One row: copies, kerf and the exact text after the header. Aperture codes, order and rounding
  // are all fixed by comparing the whole body.
  struct Case {
    const char* name;
    // Codes start at D10 and are given by kind, then size, not by position in the list. In the
    // mixed case the obround comes first in the list, yet it gets D12 and is flashed last.
    std::vector<PlacedAperture> copies;
    // The full kerf comes off the diameter, half on each side: 0.30 - 0.02 = 0.28. A negative kerf
    // counts as none, so 0.30 stays. A width of 0.02 with kerf 0.03 would turn negative, so that
    // opening is traced uncut, from -10000 to 10000.
    double kerf;
    const char* body;
  };
  // 0.25000004 comes out as 0.250000 and shares D10 with 0.25, while 0.2501 needs a code of its
  // own. Rounding goes away from zero on both sides: -12.0000005 mm is -12000000.5 steps and
  // becomes -12000001, and 1.0000005 becomes 1000001.
  const Case cases[] = {
      {"kerf reduces a round flash",
       {round_copy({1, 2}, 0.30)},
       0.02,
       "%ADD10C,0.280000*%\nD10*\nX1000000Y2000000D03*\nM02*\n"},
      {"negative kerf never enlarges",
       {round_copy({1, 2}, 0.30)},
       -0.02,
       "%ADD10C,0.300000*%\nD10*\nX1000000Y2000000D03*\nM02*\n"},
      {"sizes equal at 0.1 µm share a code",
       {round_copy({1, 1}, 0.25), round_copy({2, 1}, 0.25000004), round_copy({3, 1}, 0.2501)},
       0.0,
       "%ADD10C,0.250000*%\n%ADD11C,0.250100*%\nD10*\nX1000000Y1000000D03*\n"
       "X2000000Y1000000D03*\nD11*\nX3000000Y1000000D03*\nM02*\n"},
      {"circles before rectangles before obrounds",
       {rect_copy({1, 1}, 1.0, 0.5, true), round_copy({2, 2}, 0.3), rect_copy({3, 3}, 0.6, 0.6)},
       0.0,
       "%ADD10C,0.300000*%\n%ADD11R,0.600000X0.600000*%\n%ADD12O,1.000000X0.500000*%\n"
       "D10*\nX2000000Y2000000D03*\nD11*\nX3000000Y3000000D03*\nD12*\nX1000000Y1000000D03*\n"
       "M02*\n"},
      {"rect narrower than the kerf is a region at full size",
       {rect_copy({0, 0}, 0.02, 1.0)},
       0.03,
       "G36*\nX-10000Y-500000D02*\nX10000Y-500000D01*\nX10000Y500000D01*\nX-10000Y500000D01*\n"
       "X-10000Y-500000D01*\nG37*\nM02*\n"},
      {"coordinates round half away from zero",
       {region_copy({{{-12.3456789, 0}, {-12.0000005, 0}, {-12.0000005, 1.0000005}}})},
       0.0,
       "G36*\nX-12345679Y0D02*\nX-12000001Y0D01*\nX-12000001Y1000001D01*\nX-12345679Y0D01*\n"
       "G37*\nM02*\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The project id is empty, so the header has no id line; body_of cuts off the rest of it.
    const auto file = build_stencil_gerber(layout_of(c.copies, c.kerf), LayerSide::Top, "");
    EXPECT_EQ(body_of(file.text), c.body);
  }
}

TEST(GerberWriter, WindowFrameIsADarkRegionWithAClearHole) {
  Ring hole = rect_ring(0, 0, 1, 1);
  // rect_ring runs counter-clockwise. Reversed, it runs clockwise, and that direction is what
  // marks a ring as a hole inside another.
  std::reverse(hole.begin(), hole.end());
  const auto file = build_stencil_gerber(layout_of({region_copy({rect_ring(0, 0, 3, 3), hole})}),
                                         LayerSide::Top, "");
  // The hole is painted in clear polarity over the dark square. Dark polarity is restored right
  // after it, otherwise openings that follow would erase instead of draw. A region ends by
  // repeating its first point.
  EXPECT_EQ(body_of(file.text),
            "G36*\nX-1500000Y-1500000D02*\nX1500000Y-1500000D01*\nX1500000Y1500000D01*\n"
            "X-1500000Y1500000D01*\nX-1500000Y-1500000D01*\nG37*\n"
            "%LPC*%\n"
            "G36*\nX-500000Y500000D02*\nX500000Y500000D01*\nX500000Y-500000D01*\n"
            "X-500000Y-500000D01*\nX-500000Y500000D01*\nG37*\n"
            "%LPD*%\nM02*\n");
  // The hole is not an opening of its own, so the count stays 1; the area is 9 - 1 = 8.
  EXPECT_EQ(file.expected.dark_count, 1u);
  EXPECT_NEAR(file.expected.area, 8.0, 1e-9);

  // When a later frame's hole would clear part of an earlier frame, the later frame is one
  // dark region running out to its hole and around it: no clear polarity, the same area.
  Ring hole2 = rect_ring(2, 0, 1.5, 1.5);
  std::reverse(hole2.begin(), hole2.end());
  const auto two = build_stencil_gerber(layout_of({region_copy({rect_ring(0, 0, 3, 3), hole}),
                                                   region_copy({rect_ring(2, 0, 3, 3), hole2})}),
                                        LayerSide::Top, "");
  const auto lpc = two.text.find("%LPC*%");
  ASSERT_NE(lpc, std::string::npos);
  // Exactly one clear command is expected, that of the first frame. A second one would mean that
  // the later hole was cleared after all.
  EXPECT_EQ(two.text.find("%LPC*%", lpc + 1), std::string::npos) << two.text;
  EXPECT_EQ(two.expected.dark_count, 2u);
  // Each frame opens its own outline minus its own hole; the first frame still covers the
  // part of the second's hole that lies on it.
  const PolygonSet first = subtract_polygons({rect_ring(0, 0, 3, 3)}, {rect_ring(0, 0, 1, 1)});
  const PolygonSet second = subtract_polygons({rect_ring(2, 0, 3, 3)}, {rect_ring(2, 0, 1.5, 1.5)});
  EXPECT_NEAR(two.expected.area, polygons_area(union_polygons(first, second)), 1e-6);
  // The frames measure 8 and 9 - 2.25 = 6.75. They share a strip of 1 x 3 less the 0.25 x 1.5 that
  // lies in the second hole, so 2.625, and 8 + 6.75 - 2.625 = 12.125.
  EXPECT_NEAR(two.expected.area, 12.125, 1e-9);

  // An opening given clockwise is still an opening, not a lone hole that clears others.
  Ring cw = rect_ring(5, 5, 1, 1);
  // Direction marks a hole just in relation to an enclosing ring. A clockwise ring standing alone
  // must be turned into a dark region with its full area of 1.
  std::reverse(cw.begin(), cw.end());
  const auto cw_file = build_stencil_gerber(layout_of({region_copy({cw})}), LayerSide::Top, "");
  EXPECT_EQ(cw_file.text.find("%LPC*%"), std::string::npos);
  EXPECT_EQ(cw_file.expected.dark_count, 1u);
  EXPECT_NEAR(cw_file.expected.area, 1.0, 1e-9);
}

// Layouts that must read back as written.
std::vector<std::pair<std::string, StencilLayout>> fixture_layouts() {
  std::vector<std::pair<std::string, StencilLayout>> out;
  out.emplace_back("empty", layout_of({}));

  // A BGA of small round pads: the reader makes 36-gons of them, 0.5 % smaller than circles.
  std::vector<PlacedAperture> bga;
  // 400 pads at a pitch of 0.5 with diameter 0.25, so none touch and the expected area is a plain
  // sum.
  for (int i = 0; i < 20; ++i)
    for (int j = 0; j < 20; ++j) bga.push_back(round_copy({10 + 0.5 * i, 10 + 0.5 * j}, 0.25));
  out.emplace_back("bga 0.25", layout_of(bga));
  // The same pads with the kerf taken off, which makes flashes of 0.23 mm.
  out.emplace_back("bga 0.27 kerf 0.02", layout_of(bga, 0.02));

  // Two rectangles and two obrounds, each upright and lying, a circle, and three outlines that
  // need a region: rounded, five-sided and concave.
  std::vector<PlacedAperture> mixed{
      rect_copy({20, 20}, 1.2, 0.6),
      rect_copy({22, 20}, 0.6, 1.2),
      rect_copy({24, 20}, 1.6, 0.8, true),
      rect_copy({26, 20}, 0.8, 1.6, true),
      round_copy({28, 20}, 1.0),
      region_copy({offset_polygons({rect_ring(30, 20, 1, 2)}, 0.2, true)}),
      region_copy({regular_polygon(33, 20, 1.5, 5, 18)}),
      region_copy({{{35, 19}, {37, 19}, {37, 21}, {36, 21}, {36, 20}, {35, 20}}}),  // L shape
  };
  Ring hole = circle_polygon(40, 20, 1.0);
  std::reverse(hole.begin(), hole.end());
  mixed.push_back(region_copy({rect_ring(40, 20, 3, 3), hole}));
  // A bridged opening: four pieces of one pad.
  PolygonSet pieces;
  // The pieces are 1 mm wide at a pitch of 1.1, which leaves bridges of 0.1. Four separate rings
  // in one copy, none of them a hole.
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) pieces.push_back(rect_ring(45 + 1.1 * i, 20 + 1.1 * j, 1, 1));
  mixed.push_back(region_copy(pieces));
  out.emplace_back("mixed", layout_of(mixed));
  out.emplace_back("mixed kerf 0.03", layout_of(mixed, 0.03));

  // Overlapping openings (a duplicate and two crossing bars): the file opens their union.
  std::vector<PlacedAperture> overlap{round_copy({5, 5}, 1.0), round_copy({5.2, 5}, 1.0),
                                      region_copy({rect_ring(10, 10, 4, 0.5)}),
                                      region_copy({rect_ring(10, 10, 0.5, 4)})};
  out.emplace_back("overlapping", layout_of(overlap));

  // Two window frames, the second's hole reaching into the first frame.
  auto frame = [](Point c, double outer, double inner) {
    Ring hole = rect_ring(c.x, c.y, inner, inner);
    std::reverse(hole.begin(), hole.end());
    return region_copy({rect_ring(c.x, c.y, outer, outer), hole});
  };
  out.emplace_back("overlapping window frames",
                   layout_of({frame({0, 0}, 3, 1), frame({2, 0}, 3, 1.5)}));

  // A real layout: stepped 2 x 2 and mirrored.
  std::vector<StencilAperture> list;
  std::uint32_t id = 1;
  for (int i = 0; i < 10; ++i) {
    // Counts the id up with every pad, so the 20 openings have distinct ids. Stepped 2 x 2 they
    // become 80.
    list.push_back(test::one_to_one(test::rect_pad_at({2.0 + i, 3}, 0.6, 0.9, id++)));
    list.push_back(test::one_to_one(test::round_pad({2.0 + i, 6}, 0.4, id++)));
  }
  PanelSettings ps;
  ps.columns = 2;
  ps.rows = 2;
  ps.gap_x = 3;
  ps.gap_y = 3;
  // Takes effect because the layout is made for the bottom side in the call below.
  ps.mirror_bottom = true;
  ps.kerf = 0.02;
  out.emplace_back("stepped mirrored", step_and_repeat(list, {rect_ring(7, 5, 14, 10)},
                                                       BBox{0, 0, 14, 10}, ps, LayerSide::Bottom));
  return out;
}

TEST(GerberReadBack, EveryFixtureLayoutReadsBackPassing) {
  test::TempDir dir;
  for (const auto& [name, layout] : fixture_layouts()) {
    SCOPED_TRACE(name);
    // All layouts use the same path, so each one replaces the file before it and the check has to
    // read the new contents.
    const auto check =
        write_stencil_gerber(dir.path() / "top_stencil.gtp", layout, LayerSide::Top, "X");
    ASSERT_TRUE(check) << check.error();
    EXPECT_TRUE(gerber_check_passed(*check))
        << check->read_count << "/" << check->expected_count << " " << check->read_area << "/"
        << check->expected_area << " " << (check->warnings.empty() ? "" : check->warnings[0]);
    // The check carries the bare file name, without the folder, for use in messages.
    EXPECT_EQ(check->file_name, "top_stencil.gtp");
    EXPECT_TRUE(check->warnings.empty());
    // Also tested apart from the verdict, since layouts with overlaps or holes are where a count
    // could go wrong.
    EXPECT_EQ(check->read_count, check->expected_count);
  }
}

TEST(GerberReadBack, SmallRoundPadsAreComparedWithTheGeometryTheReaderMakes) {
  std::vector<PlacedAperture> bga;
  // At a pitch of 1 mm the pads stay apart, so the total is 100 times one pad.
  for (int i = 0; i < 100; ++i) bga.push_back(round_copy({1.0 * i, 0}, 0.25));
  const auto file = build_stencil_gerber(layout_of(bga), LayerSide::Top, "");
  // The reader's 36-gon is about 0.51 % smaller than the circle: comparing with pi d²/4
  // would fail every such board.
  const double circles = 100 * kPi * 0.25 * 0.25 / 4;
  // The circles add up to about 4.909 mm² and the polygons to about 4.884, a gap of roughly 0.51
  // %. The verdict allows 0.5 %, so the expected area has to be that of the polygons.
  EXPECT_GT((circles - file.expected.area) / circles, 0.005);
  EXPECT_NEAR(file.expected.area, 100 * ring_signed_area(circle_polygon(0, 0, 0.25)), 1e-9);
}

// A file that does not say what we wrote never passes.
TEST(GerberReadBack, CorruptedFilesFail) {
  // Two rows with 1 mm between centres and one rounded region, 101 openings in all. With so many,
  // a single wrong one changes the totals little, which makes the cases below hard to notice.
  std::vector<PlacedAperture> copies;
  for (int i = 0; i < 50; ++i) copies.push_back(round_copy({1.0 + i, 1}, 0.3));
  for (int i = 0; i < 50; ++i) copies.push_back(rect_copy({1.0 + i, 3}, 0.5, 0.4));
  copies.push_back(region_copy({offset_polygons({rect_ring(30, 10, 3, 2)}, 0.2, true)}));
  const auto file = build_stencil_gerber(layout_of(copies), LayerSide::Top, "P");

  // Works on its own copy and changes the first match alone. A pattern that is not found is
  // reported, because an undamaged text would make the case meaningless.
  auto replace = [](std::string text, std::string_view from, std::string_view to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
  };
  const std::string& good = file.text;
  struct Case {
    const char* name;
    std::string text;
  };
  // The flash moved by 0.1 mm changes neither the count nor the area nor the outer bounds, so
  // position has to be compared too. Growing D10 from 0.30 to 0.31 adds about 0.24 mm² over 50
  // flashes, more than one per cent of the total.
  const Case cases[] = {
      {"one flash missing", replace(good, "X2000000Y1000000D03*\n", "")},
      {"one flash moved", replace(good, "X2000000Y1000000D03*\n", "X2000000Y1100000D03*\n")},
      {"flash moved onto free foil far away",
       replace(good, "X2000000Y1000000D03*\n", "X200000000Y1000000D03*\n")},
      {"aperture resized", replace(good, "%ADD10C,0.300000*%", "%ADD10C,0.310000*%")},
      {"no end code", replace(good, "M02*\n", "")},
      {"truncated", good.substr(0, good.size() / 2)},
      {"region point moved", replace(good, "D02*\n", "D02*\nX30000000Y10000000D01*\n")},
      {"flashes swapped to clear", replace(good, "D10*\n", "%LPC*%\nD10*\n")},
  };
  test::TempDir dir;
  const auto ok_path = dir.path() / "ok.gtp";
  {
    // The undamaged text goes through the same steps first and must pass; otherwise the failures
    // below would prove nothing about the damage. Binary mode keeps the line ends as built.
    std::FILE* f = std::fopen(ok_path.c_str(), "wb");
    std::fwrite(good.data(), 1, good.size(), f);
    std::fclose(f);
    const auto layer = parse_gerber_file(ok_path);
    ASSERT_TRUE(layer);
    EXPECT_TRUE(gerber_check_passed(check_gerber_readback(*layer, file.expected, "ok.gtp")));
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.text, good);
    const auto path = dir.path() / "bad.gtp";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(c.text.data(), 1, c.text.size(), f);
    std::fclose(f);
    const auto layer = parse_gerber_file(path);
    // The parser returns a layer even for truncated text. Reading without an error is therefore no
    // sign of a good file, and the check has to find the damage.
    ASSERT_TRUE(layer);
    // Compared with the expectation of the intact text, which stands for what the layout asked
    // for.
    const GerberCheck check = check_gerber_readback(*layer, file.expected, "bad.gtp");
    EXPECT_FALSE(gerber_check_passed(check));
  }
}

// Openings of a few hundred nanometres: the 1 nm grid alone moves their image's area by more
// than 0.5 %, and that must not fail a faithful file.
TEST(GerberReadBack, OpeningsOfAFewNanometresStillReadBackPassing) {
  // A hole of 50 nm in a square of 100 nm. One grid step of 1 nm on a side of 100 nm is already 1
  // % of the area, twice the usual bound.
  Ring hole = rect_ring(18.05, 84.48, 0.00005, 0.00005);
  std::reverse(hole.begin(), hole.end());
  const auto file =
      build_stencil_gerber(layout_of({rect_copy({33.61, 0}, 0.0001, 0.0001, true),
                                      region_copy({rect_ring(18.05, 84.48, 0.0001, 0.0001), hole}),
                                      round_copy({0, 0}, 0.0001)}),
                           LayerSide::Top, "");
  // Parsed straight from memory; the file name is passed along as a label and no file is written.
  const GerberLayer read = parse_gerber(file.text, "tiny.gtp");
  const GerberCheck check = check_gerber_readback(read, file.expected, "tiny.gtp");
  EXPECT_TRUE(check.warnings.empty());
  EXPECT_TRUE(gerber_check_passed(check)) << check.read_area << "/" << check.expected_area;
  // The slack is the grid's, not a blanket one: for a real pad the 0.5 % bound is what holds.
  const auto pad = build_stencil_gerber(layout_of({round_copy({5, 5}, 0.25)}), LayerSide::Top, "");
  const GerberCheck pad_check =
      check_gerber_readback(parse_gerber(pad.text, "pad.gtp"), pad.expected, "pad.gtp");
  // Limits the slack to a hundredth of the 0.5 % bound. For this pad of about 0.049 mm² that is
  // some 0.0000024 mm², too little to hide a real deviation.
  EXPECT_LT(pad_check.grid_area_slack, 0.01 * 0.005 * pad_check.expected_area);
}

TEST(GerberCheckVerdict, CountsAreaAndWarnings) {
  GerberCheck c;
  c.expected_count = c.read_count = 10;
  c.expected_area = 100.0;
  // 0.4 % off and accepted; 100.6 below is 0.6 % off and rejected. Between the steps the fields
  // are set back, so each rejection has a single cause.
  c.read_area = 100.4;
  EXPECT_TRUE(gerber_check_passed(c));
  c.read_area = 100.6;
  EXPECT_FALSE(gerber_check_passed(c));
  c.read_area = 100.0;
  c.read_count = 9;
  EXPECT_FALSE(gerber_check_passed(c));
  c.read_count = 10;
  // A warning is enough to fail a file whose count and area agree exactly.
  c.warnings.push_back("缺少 M02 文件结束");
  EXPECT_FALSE(gerber_check_passed(c));
  GerberCheck empty;
  EXPECT_TRUE(gerber_check_passed(empty));
  // With an expected area of 0 the relative bound is 0 as well, so even this small area in a file
  // meant to be empty must fail.
  empty.read_area = 1e-6;
  EXPECT_FALSE(gerber_check_passed(empty));
}

// A file that would miss an opening of its layout is not written: a read-back of it would
// agree with itself ("0/0") while the laser cuts one opening less.
TEST(GerberWriter, LayoutOpeningThatCannotBeWrittenRefusesTheFile) {
  test::TempDir dir;
  const auto path = dir.path() / "top.gtp";
  // Three points on a line: the ring has an area of 0 and leaves nothing to trace, while the
  // layout still counts it as an opening.
  const Ring flat{{1, 1}, {2, 1}, {3, 1}};  // encloses nothing
  const auto r = write_stencil_gerber(
      path, layout_of({rect_copy({5, 5}, 1, 1), region_copy({flat})}), LayerSide::Top, "");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "开孔数量不一致：文件中 1 个，版面 2 个，已拒绝输出");
  // The refusal must not leave a partial file, which could be taken for a finished stencil.
  EXPECT_FALSE(std::filesystem::exists(path));
  // The same path and the same rectangle without the flat ring are accepted, so the refusal came
  // from the ring.
  EXPECT_TRUE(write_stencil_gerber(path, layout_of({rect_copy({5, 5}, 1, 1)}), LayerSide::Top, ""));
}

TEST(GerberWriter, UnwritablePathFails) {
  test::TempDir dir;
  // The parent folder does not exist and is not created by the writer. The failure comes back as a
  // value with a text, even for an empty layout.
  const auto r =
      write_stencil_gerber(dir.path() / "missing" / "top.gtp", layout_of({}), LayerSide::Top, "");
  ASSERT_FALSE(r);
  EXPECT_FALSE(r.error().empty());
}

}  // namespace
}  // namespace kv
