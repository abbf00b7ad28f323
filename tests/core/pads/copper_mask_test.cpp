#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include "core/geometry/kernel.h"
#include "core/gerber/object_geometry.h"
#include "core/pads/copper_mask.h"
#include "core/pads/copper_pieces.h"
#include "core/pads/paste_pads.h"
#include "gerber_text.h"

namespace kv {
namespace {

using test::draw_path;
using test::flash_at;
using test::gerber_layer;
using test::rect_region;
using test::region;

constexpr PadFilterFlags kNoFilters{};

CopperMaskPads cm(std::string_view mask, std::string_view copper, PadFilterFlags f = kNoFilters,
                  const std::vector<Hole>& holes = {}, const PolygonSet& outline = {},
                  const BBox& box = {}) {
  const GerberLayer m = gerber_layer(mask, "mask.gts");
  const GerberLayer c = gerber_layer(copper, "copper.gtl");
  EXPECT_TRUE(m.warnings.empty()) << m.warnings.front();
  EXPECT_TRUE(c.warnings.empty()) << c.warnings.front();
  return extract_pads_copper_mask(m, c, holes, outline, box, LayerSide::Bottom, f);
}

TEST(CopperMask, CopperUnderAMaskOpeningIsOnePad) {
  const auto r =
      cm("%ADD10R,1.1X2.1*%\nD10*\n" + flash_at(3, 4), "%ADD10R,1X2*%\nD10*\n" + flash_at(3, 4));
  ASSERT_EQ(r.pads.size(), 1u);
  const PadRecord& p = r.pads[0];
  EXPECT_EQ(p.id, 1u);
  EXPECT_EQ(p.side, LayerSide::Bottom);
  EXPECT_NEAR(p.width, 1, 1e-6);
  EXPECT_NEAR(p.height, 2, 1e-6);
  EXPECT_EQ(p.rotation_deg, 0.0);
  EXPECT_NEAR(p.area, 2, 1e-9);
  EXPECT_NEAR(p.perimeter, 6, 1e-9);
  EXPECT_NEAR(p.center.x, 3, 1e-9);
  EXPECT_NEAR(p.center.y, 4, 1e-9);
  EXPECT_EQ(p.source, PadSource::Composite);
  EXPECT_EQ(p.shape, PadShape::Rectangle);
  EXPECT_EQ(p.object_count, 1u);
  EXPECT_FALSE(p.aperture);
  EXPECT_FALSE(p.component);
}

TEST(CopperMask, MasksWithoutUsableOpeningsGiveNothing) {
  const std::string copper = "%ADD10R,1X2*%\nD10*\n" + flash_at(0, 0);
  for (const std::string& mask : {std::string(""), "%LPC*%\n%ADD10R,2X2*%\nD10*\n" + flash_at(0, 0),
                                  "%ADD10R,250X2*%\nD10*\n" + flash_at(0, 0)}) {
    const auto r = cm(mask, copper, {true, true, true, true});
    EXPECT_TRUE(r.pads.empty());
    EXPECT_EQ(r.removed_vias + r.removed_marks + r.removed_gold_fingers + r.removed_test_points,
              0u);
  }
}

TEST(CopperMask, OverlappingOpeningsAndMaskHoles) {
  // Two overlapping mask flashes over one copper flash: one pad.
  auto r = cm("%ADD10R,1.2X1.2*%\nD10*\n" + flash_at(0, 0) + flash_at(0.5, 0),
              "%ADD10R,1X1*%\nD10*\n" + flash_at(0.2, 0));
  ASSERT_EQ(r.pads.size(), 1u);
  EXPECT_NEAR(r.pads[0].area, 1, 1e-9);

  // A clear mask object inside a dark one cuts a hole into the opening.
  r = cm(rect_region(0, 0, 3, 3) + "%LPC*%\n%ADD10C,1*%\nD10*\n" + flash_at(0, 0),
         "%ADD10R,2X2*%\nD10*\n" + flash_at(0, 0));
  ASSERT_EQ(r.pads.size(), 1u);
  ASSERT_EQ(r.pads[0].holes.size(), 1u);
  EXPECT_NEAR(r.pads[0].area, 4 - std::abs(ring_signed_area(r.pads[0].holes[0])), 1e-9);
  EXPECT_EQ(r.pads[0].shape, PadShape::Custom);
}

TEST(CopperMask, CandidatesOutsideTheSizeLimitsAreDropped) {
  struct Case {
    double w, h;
    bool kept;
  } cases[] = {{30.5, 0.5, false}, {29.5, 0.5, true}, {0.1, 0.149, false}, {0.1, 0.15, true}};
  for (const Case& c : cases) {
    const auto r = cm(fmt::format("%ADD10R,{}X{}*%\nD10*\n", c.w + 0.2, c.h + 0.2) + flash_at(0, 0),
                      fmt::format("%ADD10R,{}X{}*%\nD10*\n", c.w, c.h) + flash_at(0, 0));
    EXPECT_EQ(r.pads.size(), c.kept ? 1u : 0u) << c.w << " x " << c.h;
  }
}

// Copper is composed in file order: a clear object removes only the copper drawn before
// it. Dark pour, clear anti-pads, dark pads flashed last is how many tools write copper.
TEST(CopperMask, ClearCopperRemovesOnlyWhatWasDrawnBeforeIt) {
  const std::string mask = "%ADD10R,1.2X1.2*%\nD10*\n" + flash_at(2, 2) + flash_at(5, 5) +
                           flash_at(8, 8) + flash_at(8, 2);
  const std::string copper = rect_region(5, 5, 10, 10) +  // pour
                             "%LPC*%\n%ADD11C,1.6*%\nD11*\n" + flash_at(2, 2) + flash_at(5, 5) +
                             flash_at(8, 2) +  // anti-pads
                             "%LPD*%\n%ADD10R,1X1*%\nD10*\n" + flash_at(2, 2) +
                             flash_at(5, 5);  // pads
  const auto r = cm(mask, copper);
  ASSERT_EQ(r.pads.size(), 3u);
  EXPECT_NEAR(r.pads[0].center.x, 2, 1e-6);  // the pad, whole, not the anti-pad ring
  EXPECT_NEAR(r.pads[0].area, 1, 1e-9);
  EXPECT_NEAR(r.pads[1].center.x, 5, 1e-6);
  EXPECT_NEAR(r.pads[1].area, 1, 1e-9);
  EXPECT_NEAR(r.pads[2].center.x, 8, 1e-6);  // exposed pour
  EXPECT_NEAR(r.pads[2].area, 1.44, 1e-9);
  // (8, 2): the anti-pad clears the pour under the opening, no pad came after it.

  // A clear object after a pad still cuts it.
  const auto cut = cm(mask, "%ADD10R,1X1*%\nD10*\n" + flash_at(2, 2) +
                                "%LPC*%\n%ADD11R,0.5X2*%\nD11*\n" + flash_at(2, 2));
  ASSERT_EQ(cut.pads.size(), 2u);
  EXPECT_NEAR(cut.pads[0].area + cut.pads[1].area, 0.5, 1e-9);
}

TEST(CopperMask, ClearMaskRemovesOnlyOpeningsDrawnBeforeIt) {
  const std::string copper = "%ADD10R,1X1*%\nD10*\n" + flash_at(0, 0) + flash_at(5, 0);
  const auto r =
      cm("%ADD10R,1.2X1.2*%\n%ADD11R,2X0.4*%\nD10*\n" + flash_at(0, 0) + flash_at(5, 0) +
             "%LPC*%\nD11*\n" + flash_at(0, 0) + flash_at(5, 0) + "%LPD*%\nD10*\n" + flash_at(5, 0),
         copper);
  ASSERT_EQ(r.pads.size(), 3u);  // (0, 0) is cut in two, (5, 0) was opened again
  double at0 = 0, at5 = 0;
  for (const PadRecord& p : r.pads) (p.center.x < 2.5 ? at0 : at5) += p.area;
  EXPECT_NEAR(at0, 0.6, 1e-9);
  EXPECT_NEAR(at5, 1, 1e-9);
}

// A QFN's thermal pad drawn as a region larger than its opening (mask-defined), next to
// flashed pins. Pin openings near its corners overlap its box, so all openings form one
// cluster; the thermal pad must not be lost because the cluster yielded flash pads.
TEST(CopperMask, ThermalRegionInTheClusterOfFlashedPinsIsKept) {
  std::string mask = rect_region(0, 0, 2.5, 2.5), copper = rect_region(0, 0, 2.9, 2.9);
  copper += "%ADD10C,0.4*%\nD10*\n";
  for (double sx : {-1.0, 1.0})
    for (double sy : {-1.0, 1.0}) {
      const double x = 1.7 * sx, y = 1.7 * sy;
      mask += region({{x - 0.6, y}, {x, y - 0.6}, {x + 0.6, y}, {x, y + 0.6}});
      copper += flash_at(x, y);
    }
  const auto r = cm(mask, copper);
  ASSERT_EQ(r.pads.size(), 5u);
  const PadRecord& thermal = r.pads[2];
  EXPECT_NEAR(thermal.center.x, 0, 1e-6);
  EXPECT_NEAR(thermal.area, 2.5 * 2.5, 1e-9);
  EXPECT_EQ(thermal.shape, PadShape::Rectangle);
  for (std::size_t i : {0, 1, 3, 4}) EXPECT_NEAR(r.pads[i].area, 0.125, 0.002) << i;

  // One gang opening over pins and thermal pad: the pins cover little of it, so it is
  // matched with all copper under it.
  const auto gang =
      cm(rect_region(0, 0, 5, 2.5), rect_region(0, 0, 2.9, 2.9) + "%ADD10R,0.5X1*%\nD10*\n" +
                                        flash_at(-2.2, 0) + flash_at(2.2, 0));
  ASSERT_EQ(gang.pads.size(), 3u);
  EXPECT_NEAR(gang.pads[0].area, 0.5, 1e-9);
  EXPECT_NEAR(gang.pads[1].area, 2.9 * 2.5, 1e-9);
  EXPECT_NEAR(gang.pads[2].area, 0.5, 1e-9);
}

// Painted data: an opening drawn as overlapping strokes over a pour painted with strokes.
// A short stroke that fits inside the opening must not stand for the whole pad.
TEST(CopperMask, PaintedOpeningOverPaintedCopperGivesTheWholeExposedArea) {
  std::string mask = "%ADD10C,0.3*%\nD10*\n";
  for (int i = 0; i <= 7; ++i)
    mask += draw_path({{-0.85, -0.875 + 0.25 * i}, {0.85, -0.875 + 0.25 * i}});
  std::string copper = "%ADD10C,0.4*%\nD10*\n";
  for (int i = 0; i <= 12; ++i) copper += draw_path({{-2, -2.1 + 0.35 * i}, {2, -2.1 + 0.35 * i}});
  copper += "%ADD11C,0.1*%\nD11*\n" + draw_path({{0, 0}, {0.3, 0.3}});
  const auto r = cm(mask, copper);
  ASSERT_EQ(r.pads.size(), 1u);
  const GerberLayer m = gerber_layer(mask);
  const double opening = polygons_area(compose_polarity(m.objects));
  EXPECT_NEAR(r.pads[0].area, opening, 1e-6);
}

// Tracks count where an opening holds no pad: copper exposed there is copper exposed. An
// opening over a flashed pad takes the pad alone, not the track stubs inside its margin.
TEST(CopperMask, TracksCountOnlyWhereAnOpeningHasNoPad) {
  const std::string mask = "%ADD10R,1.2X1.2*%\nD10*\n" + flash_at(0, 0) + flash_at(5, 0);
  const std::string copper = "%ADD10R,1X1*%\nD10*\n" + flash_at(0, 0) + "%ADD11C,0.2*%\nD11*\n" +
                             draw_path({{0, 0}, {0, 3}, {5, 3}, {5, -3}});
  const auto r = cm(mask, copper);
  ASSERT_EQ(r.pads.size(), 2u);
  EXPECT_NEAR(r.pads[0].area, 1, 1e-9);
  EXPECT_NEAR(r.pads[1].center.x, 5, 1e-6);
  EXPECT_NEAR(r.pads[1].area, 0.2 * 1.2, 1e-9);
}

TEST(CopperMask, ClearCopperInsideAnOpeningCutsAHole) {
  const auto r = cm(
      "%ADD10R,2.2X2.2*%\nD10*\n" + flash_at(0, 0),
      "%ADD10R,2X2*%\nD10*\n" + flash_at(0, 0) + "%LPC*%\n%ADD11C,0.5*%\nD11*\n" + flash_at(0, 0));
  ASSERT_EQ(r.pads.size(), 1u);
  EXPECT_EQ(r.pads[0].holes.size(), 1u);
  EXPECT_EQ(r.pads[0].shape, PadShape::Custom);
}

TEST(CopperMask, LargeOpeningsExposeFlashesButNotPours) {
  const std::string mask = rect_region(0, 0, 40, 40);
  auto r = cm(mask, "%ADD10R,1X2*%\nD10*\n" + flash_at(-5, 0) + flash_at(5, 0));
  ASSERT_EQ(r.pads.size(), 2u);
  EXPECT_NEAR(r.pads[0].area, 2, 1e-9);
  r = cm(mask, rect_region(0, 0, 50, 50));
  EXPECT_TRUE(r.pads.empty());
}

std::string grid_of_pads(int n, double pitch, bool reversed, const char* aperture) {
  std::vector<std::pair<double, double>> at;
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> jitter(-0.05, 0.05);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) at.emplace_back(i * pitch + jitter(rng), j * pitch + jitter(rng));
  if (reversed) std::reverse(at.begin(), at.end());
  std::string s = fmt::format("%ADD10{}*%\nD10*\n", aperture);
  for (auto [x, y] : at) s += flash_at(x, y);
  return s;
}

// Pad ids are what manual edits are keyed by: they follow from the geometry alone, not from
// the order of the objects, the number of threads or the order of boolean results.
TEST(CopperMask, IdsFollowTheGeometryOnly) {
  constexpr int n = 21;  // 441 clusters: the 8 x 8 region grid
  const std::string mask = grid_of_pads(n, 2.0, false, "R,1.2X0.8");
  const std::string copper = grid_of_pads(n, 2.0, false, "R,1X0.6");
  const std::string mask_rev = grid_of_pads(n, 2.0, true, "R,1.2X0.8");
  const std::string copper_rev = grid_of_pads(n, 2.0, true, "R,1X0.6");

  std::vector<CopperMaskPads> runs;
  std::vector<std::vector<PadRecord>> paste_runs;
  for (int threads : {1, 8}) {
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    runs.push_back(cm(mask, copper));
    runs.push_back(cm(mask_rev, copper_rev));
    runs.push_back(cm(mask, copper_rev));
    paste_runs.push_back(extract_pads_from_regions(gerber_layer(copper), LayerSide::Top));
    paste_runs.push_back(extract_pads_from_regions(gerber_layer(copper_rev), LayerSide::Top));
  }
  const auto& first = runs.front().pads;
  ASSERT_EQ(first.size(), static_cast<std::size_t>(n * n));
  for (std::size_t i = 1; i < first.size(); ++i) {
    const long ra = std::lround(first[i - 1].center.y * 1000),
               rb = std::lround(first[i].center.y * 1000);
    EXPECT_TRUE(ra < rb || (ra == rb && first[i - 1].center.x < first[i].center.x)) << i;
  }
  for (const auto& run : runs) {
    ASSERT_EQ(run.pads.size(), first.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
      ASSERT_EQ(run.pads[i].id, i + 1);
      ASSERT_NEAR(run.pads[i].center.x, first[i].center.x, 1e-9) << i;
      ASSERT_NEAR(run.pads[i].center.y, first[i].center.y, 1e-9) << i;
      ASSERT_NEAR(run.pads[i].area, first[i].area, 1e-9) << i;
    }
  }
  // Paste pads of the same copper: the same order, whatever the threads and object order.
  for (const auto& run : paste_runs) {
    ASSERT_EQ(run.size(), first.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
      ASSERT_EQ(run[i].id, i + 1);
      ASSERT_NEAR(run[i].center.x, first[i].center.x, 1e-9) << i;
      ASSERT_NEAR(run[i].center.y, first[i].center.y, 1e-9) << i;
    }
  }
}

TEST(CopperMask, EachFilterRemovesItsFeatureWhenSwitchedOn) {
  // Outline: the bottom edge y = 0 of a 60 x 40 board.
  const PolygonSet outline{{{0, 0}, {60, 0}, {60, 40}, {0, 40}, {0, 0}}};
  const BBox box{0, 0, 60, 40};
  std::string mask =
      "%ADD10R,1.1X1.1*%\n%ADD11C,0.8*%\n%ADD12C,3*%\n%ADD13C,1.1*%\n"
      "%ADD14R,0.7X3.1*%\n";
  std::string copper =
      "%ADD10R,1X1*%\n%ADD11C,0.7*%\n%ADD12C,1*%\n%ADD13C,1*%\n"
      "%ADD14R,0.6X3*%\n";
  auto both = [&](const char* d, double x, double y) {
    mask += std::string(d) + "*\n" + flash_at(x, y);
    copper += std::string(d) + "*\n" + flash_at(x, y);
  };
  both("D10", 20, 20);  // two ordinary pads
  both("D10", 22, 20);
  both("D11", 30, 20);                  // a via
  mask += "D12*\n" + flash_at(40, 20);  // a fiducial: 1-mm dot, 3-mm opening
  copper += "D12*\n" + flash_at(40, 20);
  both("D13", 50, 30);                                   // a lone round test point
  for (int i = 0; i < 6; ++i) both("D14", 10 + i, 2.0);  // gold fingers, 0.5 mm from the edge
  Hole via_hole;
  via_hole.x = 30;
  via_hole.y = 20;
  via_hole.diameter = 0.3;

  struct Case {
    PadFilterFlags flags;
    std::uint64_t vias, marks, fingers, test_points;
  } cases[] = {
      {{}, 0, 0, 0, 0},
      {{true, false, false, false}, 1, 0, 0, 0},
      {{false, true, false, false}, 0, 1, 0, 0},
      {{false, false, true, false}, 0, 0, 6, 0},
      {{false, false, false, true}, 0, 0, 0, 3},  // the via and the fiducial dot are too
      {{true, true, true, false}, 1, 1, 6, 0},
      {{true, true, true, true}, 1, 1, 6, 1},
  };
  for (const Case& c : cases) {
    const auto r = cm(mask, copper, c.flags, {via_hole}, outline, box);
    SCOPED_TRACE(::testing::Message()
                 << c.flags.vias << c.flags.marks << c.flags.gold_fingers << c.flags.test_points);
    EXPECT_EQ(r.removed_vias, c.vias);
    EXPECT_EQ(r.removed_marks, c.marks);
    EXPECT_EQ(r.removed_gold_fingers, c.fingers);
    EXPECT_EQ(r.removed_test_points, c.test_points);
    EXPECT_EQ(r.pads.size(), 11 - c.vias - c.marks - c.fingers - c.test_points);
    for (std::size_t i = 0; i < r.pads.size(); ++i) EXPECT_EQ(r.pads[i].id, i + 1);
  }
}

// Where the copper says what a pad is (X2 aperture functions), that decides over geometry.
TEST(CopperMask, X2ApertureFunctionsOfTheCopperDecide) {
  std::string mask = "%ADD10R,1.2X1.2*%\nD10*\n", copper;
  auto pad = [&](const char* function, double x, double y) {
    static int d = 20;
    copper += fmt::format("%TA.AperFunction,{}*%\n%ADD{}R,1X1*%\n%TD*%\nD{}*\n", function, d, d) +
              flash_at(x, y);
    ++d;
    mask += flash_at(x, y);
  };
  pad("ViaPad", 0, 0);
  pad("FiducialPad,Local", 5, 0);
  pad("TestPad", 10, 0);
  pad("ConnectorPad", 15, 0);
  pad("ConnectorPad", 17, 0);
  pad("BGAPad,CuDef", 20, 0);  // a via in it
  pad("SMDPad,CuDef", 25, 0);
  Hole via_in_pad;
  via_in_pad.x = 20;
  via_in_pad.diameter = 0.3;

  auto r = cm(mask, copper, {true, true, true, true}, {via_in_pad});
  EXPECT_EQ(r.removed_vias, 1u);
  EXPECT_EQ(r.removed_marks, 1u);
  EXPECT_EQ(r.removed_test_points, 1u);
  EXPECT_EQ(r.removed_gold_fingers, 2u);
  ASSERT_EQ(r.pads.size(), 2u);
  EXPECT_NEAR(r.pads[0].center.x, 20, 1e-6);
  EXPECT_NEAR(r.pads[1].center.x, 25, 1e-6);

  r = cm(mask, copper, {}, {via_in_pad});
  EXPECT_EQ(r.pads.size(), 7u);
  // The via test without X2 removes the ball with a via in it.
  const std::string plain = "%ADD10R,1X1*%\nD10*\n" + flash_at(20, 0);
  EXPECT_EQ(cm(mask, plain, {true, false, false, false}, {via_in_pad}).removed_vias, 1u);
}

// The copper task of one object against one normal opening (box 0..2 x 0..2).
struct ClipScene {
  std::vector<BBox> boxes{BBox{0, 0, 2, 2}};
  std::vector<LargeOpening> large;
  CellIndex cells{kOpeningCellFactor};
  OpeningContext ctx;
  ClipScene() {
    cells.insert_box(0, boxes[0], 1000);
    cells.finish();
    ctx.all_box = BBox{-100, -100, 100, 100};
    ctx.cells = &cells;
    ctx.boxes = &boxes;
    ctx.large = &large;
  }
  std::optional<CopperPieceKind> kind(std::string_view body) {
    const GerberLayer l = gerber_layer(body);
    EXPECT_EQ(l.objects.size(), 1u);
    const auto p = clip_copper_object_by_mask(l.objects.at(0), 0, ctx);
    return p ? std::optional(p->kind) : std::nullopt;
  }
};

Ring polygon_of(int n, double cx, double cy, double r) {
  return regular_polygon(cx, cy, 2 * r, n, 0);
}

std::string region_of(const Ring& ring) {
  std::string s = "G36*\n";
  for (std::size_t i = 0; i < ring.size(); ++i)
    s += test::xy(ring[i].x, ring[i].y) + (i == 0 ? "D02*\n" : "D01*\n");
  return s + test::xy(ring[0].x, ring[0].y) + "D01*\nG37*\n";
}

TEST(CopperPieces, WhatEachCopperObjectContributes) {
  ClipScene s;
  using K = CopperPieceKind;
  struct Case {
    const char* name;
    std::string body;
    std::optional<K> kind;
  } cases[] = {
      {"flash in the opening", "%ADD10C,0.5*%\nD10*\n" + flash_at(1, 1), K::FlashOrSlot},
      {"slot sticking out 0.1", "%ADD10C,0.6*%\nD10*\n" + draw_path({{1.5, 1}, {1.8, 1}}),
       K::FlashOrSlot},
      {"slot sticking out 0.2: a track", "%ADD10C,0.6*%\nD10*\n" + draw_path({{1.5, 1}, {1.9, 1}}),
       K::DarkDraw},
      {"long track", "%ADD10C,0.2*%\nD10*\n" + draw_path({{1, 1}, {20, 1}}), K::DarkDraw},
      {"draw away from the opening", "%ADD10C,0.2*%\nD10*\n" + draw_path({{5, 5}, {6, 6}}),
       std::nullopt},
      {"clear draw", "%LPC*%\n%ADD10C,0.2*%\nD10*\n" + draw_path({{1, 1}, {1, 5}}), K::Clear},
      {"region of 200 points", region_of(polygon_of(200, 1, 1, 1.5)), K::DarkRegion},
      {"region of 300 points", region_of(polygon_of(300, 1, 1, 1.5)), K::BigDark},
      {"region over 9 x 8 cells", test::rect_region(5, 5, 12.5, 11), K::BigDark},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(s.kind(c.body), c.kind);
  }
}

TEST(ClipPolygonToRect, KeepsThePartInsideTheBox) {
  const Ring sq{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const Ring cut = clip_polygon_to_rect(sq, BBox{0.5, -1, 2, 2});
  EXPECT_NEAR(polygons_area({cut}), 0.5, 1e-12);
  for (const Point& p : cut) EXPECT_GE(p.x, 0.5);
  EXPECT_TRUE(clip_polygon_to_rect(sq, BBox{3, 3, 4, 4}).empty());
  EXPECT_TRUE(clip_polygon_to_rect({{0, 0}, {1, 1}}, BBox{-1, -1, 2, 2}).empty());
}

}  // namespace
}  // namespace kv
