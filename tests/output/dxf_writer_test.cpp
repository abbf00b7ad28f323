#include "output/dxf_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/geometry/kernel.h"
#include "output/arc_fit.h"
#include "support/temp_dir.h"

namespace kv {
namespace {

constexpr double kPi = std::numbers::pi;

std::size_t count(std::string_view text, std::string_view what) {
  std::size_t n = 0;
  for (auto p = text.find(what); p != std::string_view::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

// The entities section only.
std::string entities(const std::string& text) {
  const auto start = text.find("ENTITIES\n");
  return start == std::string::npos ? std::string{} : text.substr(start + 9);
}

Ring arc_points(Point c, double r, double a0, double a1, int chords) {
  Ring out;
  for (int i = 0; i <= chords; ++i) {
    const double a = a0 + (a1 - a0) * i / chords;
    out.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
  }
  return out;
}

Ring full_circle(Point c, double r, int n) {
  Ring out;
  for (int i = 0; i < n; ++i) {
    out.push_back({c.x + r * std::cos(2 * kPi * i / n), c.y + r * std::sin(2 * kPi * i / n)});
  }
  return out;
}

PlacedAperture copy_of(PolygonSet outline) {
  PlacedAperture p;
  p.outline = std::move(outline);
  return p;
}

TEST(DxfWriter, HeaderAndLayerTableAreFixed) {
  StencilLayout layout;
  const std::string text = build_stencil_dxf(layout, "TOP_PASTE").text();
  const std::string expected =
      "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n9\n$INSUNITS\n70\n4\n9\n$MEASUREMENT\n70\n1\n"
      "0\nENDSEC\n"
      "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n70\n5\n"
      "0\nLAYER\n2\nTOP_PASTE\n70\n0\n62\n1\n6\nCONTINUOUS\n"
      "0\nLAYER\n2\nOUTLINE\n70\n0\n62\n7\n6\nCONTINUOUS\n"
      "0\nLAYER\n2\nFRAME\n70\n0\n62\n5\n6\nCONTINUOUS\n"
      "0\nLAYER\n2\nFIDUCIAL\n70\n0\n62\n3\n6\nCONTINUOUS\n"
      "0\nLAYER\n2\nTEXT\n70\n0\n62\n2\n6\nCONTINUOUS\n"
      "0\nENDTAB\n0\nENDSEC\n"
      "0\nSECTION\n2\nENTITIES\n"
      "0\nENDSEC\n0\nEOF\n";
  EXPECT_EQ(text, expected);
}

TEST(DxfWriter, FittedRingAndDrawingEntities) {
  // A 1.2 x 0.8 obround opening (two half circles of radius 0.4), the board outline, the
  // frame, one fiducial and a title with Chinese characters.
  StencilLayout layout;
  layout.bulge_arcs = true;
  layout.copies.push_back(copy_of({obround_ring(10, 20, 1.2, 0.8)}));
  layout.outlines.push_back({{0, 0}, {5, 0}, {5, 5}});
  layout.frame = Ring{{0, 0}, {370, 0}, {370, 470}, {0, 470}};
  layout.fiducials.push_back({{2, 3}, 1.0});
  layout.texts.push_back({"钢网 T=0.12mm", 82.5, 138, 5});
  const DxfText dxf = build_stencil_dxf(layout, "BOTTOM_PASTE");
  EXPECT_EQ(dxf.openings, 1u);

  // The longest edges of an obround are its straight sides; the ring starts at the end of the
  // first of them (the top one), so the polyline is: arc, straight side, arc, closing side.
  const std::string expected_ring =
      "0\nPOLYLINE\n8\nBOTTOM_PASTE\n66\n1\n10\n0\n20\n0\n30\n0\n70\n1\n"
      "0\nVERTEX\n8\nBOTTOM_PASTE\n10\n9.800000\n20\n20.400000\n30\n0\n42\n1.000000000\n"
      "0\nVERTEX\n8\nBOTTOM_PASTE\n10\n9.800000\n20\n19.600000\n30\n0\n"
      "0\nVERTEX\n8\nBOTTOM_PASTE\n10\n10.200000\n20\n19.600000\n30\n0\n42\n1.000000000\n"
      "0\nVERTEX\n8\nBOTTOM_PASTE\n10\n10.200000\n20\n20.400000\n30\n0\n"
      "0\nSEQEND\n8\nBOTTOM_PASTE\n";
  const std::string body = entities(dxf.text());
  EXPECT_EQ(body.substr(0, expected_ring.size()), expected_ring);

  const std::string rest =
      "0\nPOLYLINE\n8\nOUTLINE\n66\n1\n10\n0\n20\n0\n30\n0\n70\n0\n"
      "0\nVERTEX\n8\nOUTLINE\n10\n0.000000\n20\n0.000000\n30\n0\n"
      "0\nVERTEX\n8\nOUTLINE\n10\n5.000000\n20\n0.000000\n30\n0\n"
      "0\nVERTEX\n8\nOUTLINE\n10\n5.000000\n20\n5.000000\n30\n0\n"
      "0\nSEQEND\n8\nOUTLINE\n"
      "0\nPOLYLINE\n8\nFRAME\n66\n1\n10\n0\n20\n0\n30\n0\n70\n1\n"
      "0\nVERTEX\n8\nFRAME\n10\n0.000000\n20\n0.000000\n30\n0\n"
      "0\nVERTEX\n8\nFRAME\n10\n370.000000\n20\n0.000000\n30\n0\n"
      "0\nVERTEX\n8\nFRAME\n10\n370.000000\n20\n470.000000\n30\n0\n"
      "0\nVERTEX\n8\nFRAME\n10\n0.000000\n20\n470.000000\n30\n0\n"
      "0\nSEQEND\n8\nFRAME\n"
      "0\nCIRCLE\n8\nFIDUCIAL\n10\n2.000000\n20\n3.000000\n30\n0\n40\n0.500000\n"
      "0\nTEXT\n8\nTEXT\n10\n82.500000\n20\n138.000000\n30\n0\n40\n5.000000\n1\n__ T=0.12mm\n"
      "7\nSTANDARD\n"
      "0\nENDSEC\n0\nEOF\n";
  EXPECT_EQ(body.substr(expected_ring.size()), rest);
}

TEST(DxfWriter, RoundCopiesAndKerf) {
  struct Case {
    double kerf;
    double radius;
    const char* expected;  // the radius line, or nullptr when no CIRCLE is written
  };
  const Case cases[] = {
      {0.03, 0.25, "40\n0.235000\n"},
      {-0.03, 0.25, "40\n0.250000\n"},
      {0.0, 0.25, "40\n0.250000\n"},
      {0.03, 0.01, nullptr},  // smaller than the spot: drawn from its outline, uncompensated
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kerf);
    StencilLayout layout;
    layout.kerf = c.kerf;
    PlacedAperture p = copy_of({circle_polygon(1, 1, 2 * c.radius)});
    p.circle = Point{1, 1};
    p.circle_radius = c.radius;
    layout.copies.push_back(p);
    const DxfText dxf = build_stencil_dxf(layout, "TOP_PASTE");
    EXPECT_EQ(dxf.openings, 1u);
    const std::string body = entities(dxf.text());
    if (c.expected) {
      EXPECT_EQ(count(body, "CIRCLE"), 1u);
      EXPECT_NE(body.find(c.expected), std::string::npos) << body;
    } else {
      EXPECT_EQ(count(body, "CIRCLE"), 0u);
      EXPECT_EQ(count(body, "POLYLINE"), 1u);
      EXPECT_EQ(count(body, "VERTEX"), circle_polygon(0, 0, 0.02).size());
    }
  }
}

// A closed polyline that encloses nothing cuts nothing: it is not written, and a layout copy
// left without any entity refuses the file.
TEST(DxfWriter, OpeningsThatEncloseNothingRefuseTheFile) {
  StencilLayout layout;
  layout.copies.push_back(copy_of({rect_ring(5, 5, 1, 1)}));
  layout.copies.push_back(copy_of({{{1, 1}, {2, 1}}}));  // there and back
  const DxfText dxf = build_stencil_dxf(layout, "TOP_PASTE");
  EXPECT_EQ(dxf.openings, 1u);
  EXPECT_EQ(dxf.copies, 1u);
  EXPECT_EQ(count(entities(dxf.text()), "POLYLINE"), 1u);
  test::TempDir dir;
  const auto r = write_stencil_dxf(dir.path() / "top.dxf", layout, "TOP_PASTE");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "开孔数量不一致：文件中 1 个，版面 2 个，已拒绝输出");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "top.dxf"));
}

TEST(DxfWriter, CirclesAreRecognisedOnlyWhenFitting) {
  StencilLayout layout;
  layout.copies.push_back(copy_of({full_circle({5, 5}, 1.0, 48)}));
  layout.copies.push_back(copy_of({full_circle({9, 5}, 1.0, 11)}));
  layout.copies.push_back(copy_of({rect_ring(0, 0, 2, 1), rect_ring(3, 0, 1, 1)}));
  layout.bulge_arcs = true;
  const DxfText fitted = build_stencil_dxf(layout, "TOP_PASTE");
  // Circles and rings are counted, not copies: 1 + 1 + 2.
  EXPECT_EQ(fitted.openings, 4u);
  const std::string fb = entities(fitted.text());
  EXPECT_EQ(count(fb, "CIRCLE"), 1u);
  EXPECT_NE(fb.find("10\n5.000000\n20\n5.000000\n30\n0\n40\n1.000000\n"), std::string::npos);
  EXPECT_EQ(count(fb, "POLYLINE"), 3u);  // the 11-point ring is never a CIRCLE

  layout.bulge_arcs = false;
  const std::string plain = entities(build_stencil_dxf(layout, "TOP_PASTE").text());
  EXPECT_EQ(count(plain, "CIRCLE"), 0u);
  EXPECT_EQ(count(plain, "VERTEX"), 48u + 11u + 8u);
  EXPECT_EQ(count(plain, "\n42\n"), 0u);
}

TEST(ArcFit, QuarterCircleInsideAnOpenPolyline) {
  Ring path{{-3, 0}};
  for (const Point& p : arc_points({0, 0}, 1.0, -kPi / 2, 0.0, 32)) path.push_back(p);
  path.front() = {-3, -1};
  path.insert(path.begin() + 1, Point{-1, -1});
  path.insert(path.begin() + 2, Point{0, -1.0 - 1e-12});  // a near-duplicate is dropped
  path.push_back({1, 3});
  const auto v = fit_arcs(path, false, kDxfFitTolerance);
  ASSERT_EQ(v.size(), 5u);
  EXPECT_EQ(v[0].bulge, 0.0);
  EXPECT_EQ(v[1].bulge, 0.0);
  EXPECT_NEAR(v[2].x, 0.0, 1e-12);
  EXPECT_NEAR(v[2].y, -1.0, 1e-9);
  EXPECT_NEAR(v[2].bulge, std::tan(kPi / 8), 1e-9);
  EXPECT_NEAR(v[3].x, 1.0, 1e-12);
  EXPECT_NEAR(v[3].y, 0.0, 1e-12);
  EXPECT_EQ(v[3].bulge, 0.0);
  EXPECT_EQ(v[4].x, 1.0);
  EXPECT_EQ(v[4].y, 3.0);

  // A clockwise run gives a negative bulge.
  Ring cw = arc_points({0, 0}, 1.0, kPi / 2, 0.0, 16);
  const auto vc = fit_arcs(cw, false, kDxfFitTolerance);
  ASSERT_EQ(vc.size(), 2u);
  EXPECT_NEAR(vc[0].bulge, -std::tan(kPi / 8), 1e-9);
}

TEST(ArcFit, ShortArcsAndPolygonsStayStraight) {
  // 12° of arc in 6 chords: below 15°, so the points stay.
  const Ring shallow = arc_points({0, 0}, 5.0, 0.0, 12.0 * kPi / 180, 6);
  const auto v = fit_arcs(shallow, false, kDxfFitTolerance);
  ASSERT_EQ(v.size(), shallow.size());
  for (const auto& x : v) EXPECT_EQ(x.bulge, 0.0);

  // A rectangle: four plain vertices, starting at the end point of its longest side.
  const Ring rect{{0, 0}, {1, 0}, {1, 3}, {0, 3}};
  const auto r = fit_arcs(rect, true, kDxfFitTolerance);
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0].x, 1.0);
  EXPECT_EQ(r[0].y, 3.0);
  for (const auto& x : r) EXPECT_EQ(x.bulge, 0.0);

  // A regular hexagon's corners lie on a circle, but its chords span 60°: no arc.
  const auto hex = fit_arcs(regular_polygon(0, 0, 2, 6, 0), true, kDxfFitTolerance);
  EXPECT_EQ(hex.size(), 6u);
  for (const auto& x : hex) EXPECT_EQ(x.bulge, 0.0);
  EXPECT_FALSE(fit_full_circle(regular_polygon(0, 0, 2, 6, 0), kDxfFitTolerance));
}

TEST(ArcFit, FullCircleNeedsEveryEdgeOnTheCircle) {
  EXPECT_TRUE(fit_full_circle(full_circle({100, 200}, 0.15, 24), kDxfFitTolerance));
  Ring dented = full_circle({0, 0}, 1.0, 48);
  dented[7] = {dented[7].x * 0.99, dented[7].y * 0.99};
  EXPECT_FALSE(fit_full_circle(dented, kDxfFitTolerance));
  EXPECT_FALSE(fit_full_circle(full_circle({0, 0}, 250.0, 720), kDxfFitTolerance));
  const auto c = fit_full_circle(circle_polygon(3, 4, 0.5), kDxfFitTolerance);
  ASSERT_TRUE(c);
  EXPECT_NEAR(c->center.x, 3.0, 1e-9);
  EXPECT_NEAR(c->radius, 0.25, 1e-9);
}

TEST(DxfText, NonAsciiAndControlCharactersBecomeUnderscores) {
  EXPECT_EQ(dxf_text("钢网 T=0.12mm"), "__ T=0.12mm");
  EXPECT_EQ(dxf_text("PCB top T=0.12mm"), "PCB top T=0.12mm");
  EXPECT_EQ(dxf_text("a\nb\r"), "a_b_");  // a line break would split the group value
  EXPECT_EQ(dxf_text("x\xff"
                     "y"),
            "x_y");  // an invalid byte is one character
  EXPECT_EQ(dxf_text("é€😀"), "___");
}

}  // namespace
}  // namespace kv
