// The DXF as an independent reader (Debian's ezdxf) sees it: the audit finds no error, and the
// polylines with their bulges and the circles give back our openings within the fitting
// tolerance.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "core/geometry/kernel.h"
#include "output/dxf_writer.h"
#include "output/kerf.h"
#include "support/external_tools.h"
#include "support/temp_dir.h"

namespace kv {
namespace {

using test::have_program;
using test::run_program;

double segment_distance(Point p, Point a, Point b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

double ring_distance(Point p, const Ring& r) {
  double best = INFINITY;
  for (std::size_t i = 0; i < r.size(); ++i) {
    best = std::min(best, segment_distance(p, r[i], r[(i + 1) % r.size()]));
  }
  return best;
}

TEST(DxfIndependentReader, EzdxfReadsBackOurOpenings) {
  const std::filesystem::path python = "/usr/bin/python3";
  if (!have_program(python)) GTEST_SKIP() << "Debian python3 missing";
  if (run_program({python.string(), "-c", "import ezdxf"}).exit_code != 0) {
    GTEST_SKIP() << "python3-ezdxf missing";
  }

  StencilLayout layout;
  layout.kerf = 0.02;
  layout.bulge_arcs = true;
  auto add = [&](PolygonSet outline) {
    PlacedAperture p;
    p.outline = std::move(outline);
    layout.copies.push_back(std::move(p));
    return &layout.copies.back();
  };
  add({rect_ring(20, 20, 1.2, 0.6)})->rect = RectFlash{{20, 20}, 1.2, 0.6, false};
  PlacedAperture* round = add({circle_polygon(25, 20, 0.5)});
  round->circle = Point{25, 20};
  round->circle_radius = 0.25;
  add({obround_ring(30, 20, 2.0, 0.7)});
  add({obround_ring(35, 20, 0.5, 1.8)});
  Ring hole = circle_polygon(40, 20, 1.0);
  std::reverse(hole.begin(), hole.end());
  add({rect_ring(40, 20, 3, 3), hole});                        // window frame
  add(offset_polygons({rect_ring(50, 20, 2, 1)}, 0.3, true));  // rounded corners
  add({circle_polygon(70, 30, 10.0)});                         // a big round opening
  add({{{80, 20}, {82, 20}, {81, 21.5}}});                     // a triangle
  layout.outlines.push_back(rect_ring(50, 50, 100, 100));
  layout.frame = Ring{{0, 0}, {370, 0}, {370, 470}, {0, 470}};
  layout.fiducials = {{{10, 10}, 1.0}, {{90, 10}, 1.0}, {{10, 90}, 1.0}};
  layout.texts.push_back({"PCB top T=0.12mm", 10, 12, 5});

  // What we meant to cut: the kerf-compensated rings, in the order they are written.
  std::vector<Ring> expected;
  for (const PlacedAperture& c : layout.copies) {
    if (c.circle) {
      expected.push_back(circle_polygon(c.circle->x, c.circle->y, 2 * c.circle_radius - 0.02));
      continue;
    }
    for (const Ring& r : shrink_for_kerf(c.outline, layout.kerf)) expected.push_back(r);
  }

  test::TempDir dir;
  const auto path = dir.path() / "top_stencil.dxf";
  const auto written = write_stencil_dxf(path, layout, "TOP_PASTE");
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(*written, expected.size());

  const auto run =
      run_program({python.string(), (test::tools_dir() / "dxf_probe.py").string(), path.string()});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const auto doc = nlohmann::json::parse(run.output);
  EXPECT_EQ(doc["version"], "AC1009");
  EXPECT_EQ(doc["errors"], 0);
  for (const char* layer : {"TOP_PASTE", "OUTLINE", "FRAME", "FIDUCIAL", "TEXT"}) {
    EXPECT_NE(std::find(doc["layers"].begin(), doc["layers"].end(), layer), doc["layers"].end())
        << layer;
  }

  std::size_t index = 0;
  std::size_t bulged = 0, circles = 0;
  for (const auto& e : doc["entities"]) {
    if (e["layer"] != "TOP_PASTE") continue;
    ASSERT_LT(index, expected.size());
    const Ring& want = expected[index++];
    SCOPED_TRACE(testing::Message() << "opening entity " << index << " " << e["type"]);
    EXPECT_TRUE(e["closed"].get<bool>());
    if (e["type"] == "CIRCLE") ++circles;
    if (e.contains("bulges") && e["bulges"].get<int>() > 0) ++bulged;
    // The arcs run through the ring's vertices and stay within the fitting tolerance of its
    // chords between them.
    double worst = 0.0;
    for (const auto& pt : e["points"]) {
      worst = std::max(worst, ring_distance({pt[0].get<double>(), pt[1].get<double>()}, want));
    }
    EXPECT_LE(worst, kDxfFitTolerance + 0.001);
    const double area = std::abs(e["area"].get<double>());
    const double want_area = std::abs(ring_signed_area(want));
    EXPECT_NEAR(area, want_area, 0.002 * ring_perimeter(want) + 1e-9);
  }
  EXPECT_EQ(index, expected.size());
  EXPECT_GE(circles, 3u);  // the round copy, the hole, the big circle
  EXPECT_GE(bulged, 3u);   // both obrounds and the rounded rectangle

  // The drawing around the openings.
  std::size_t outline = 0, frame = 0, fiducials = 0, texts = 0;
  for (const auto& e : doc["entities"]) {
    if (e["layer"] == "OUTLINE") {
      ++outline;
      EXPECT_FALSE(e["closed"].get<bool>());
    }
    if (e["layer"] == "FRAME") ++frame;
    if (e["layer"] == "FIDUCIAL") ++fiducials;
    if (e["layer"] == "TEXT") {
      ++texts;
      EXPECT_EQ(e["text"], "PCB top T=0.12mm");
    }
  }
  EXPECT_EQ(outline, 1u);
  EXPECT_EQ(frame, 1u);
  EXPECT_EQ(fiducials, 3u);
  EXPECT_EQ(texts, 1u);
}

}  // namespace
}  // namespace kv
