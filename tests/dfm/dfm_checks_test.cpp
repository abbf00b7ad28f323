/*
 * Feeds small hand-built openings and boards to the DFM pass and pins down its findings: kind,
 * severity, exact title and hint, and order. A typical test walks a table of cases, sends each
 * through `run`, narrows the report with `of_kind` and hands the result to `expect_single`, which
 * also covers the case of no finding. The boards carry just what the check under test reads, such
 * as holes, one mask layer or a bounding box. Every run uses the default foil and settings, so a
 * changed default can alter the expected texts. Lengths are in millimetres, and the titles and
 * hints are compared literally, in Chinese.
 */
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "core/geometry/kernel.h"
#include "dfm/avoid_vias.h"
#include "dfm/dfm.h"
#include "rules/rule_pass.h"
#include "rules/stencil.h"
#include "support/stencil_builders.h"

namespace kv {
namespace {

using test::copy_opening;
using test::copy_openings;
using test::numbered;
using test::rect_pad;
using test::turned_rect;
using test::via;

// The findings of one kind, in report order.
std::vector<DfmIssue> of_kind(const DfmReport& r, DfmIssueKind k) {
  std::vector<DfmIssue> out;
  for (const DfmIssue& i : r.issues)
    if (i.kind == k) out.push_back(i);
  return out;
}

// No finding when `title` is null; otherwise exactly one, with these texts.
void expect_single(const std::vector<DfmIssue>& found, const char* title, DfmSeverity severity,
                   const char* hint) {
  // Returning here also keeps a null `title` or `hint` away from the string comparisons below.
  if (!title) {
    EXPECT_TRUE(found.empty());
    return;
  }
  // A failed ASSERT leaves just this helper, so `found[0]` is not read from an empty list while
  // the caller's loop goes on with its next case.
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].severity, severity);
  EXPECT_EQ(found[0].title, title);
  EXPECT_EQ(found[0].hint, hint);
}

// The defaults give a board without holes, layers or box, so a test that passes openings alone
// exercises the checks that need nothing else. The argument order differs from `run_dfm_checks`:
// openings come first because they are the one thing a caller must give.
DfmReport run(const std::vector<StencilAperture>& openings, const Board& board = {},
              const StencilSpec& spec = {}, const std::vector<StepRegion>& regions = {},
              const DfmSettings& settings = {}, LayerSide side = LayerSide::Top) {
  return run_dfm_checks(board, openings, side, spec, regions, settings);
}

// An opening whose stored ratios are given directly (a large square, so that no other check
// fires).
StencilAperture with_ratios(double area_ratio, double aspect_ratio) {
  StencilAperture a = copy_opening(rect_pad(1, 0, 0, 1, 1));
  // The ratios are overwritten after building, so they no longer follow from the 1 × 1 outline.
  // The tests thereby choose the values the report prints without having to find a geometry that
  // yields them.
  a.area_ratio = area_ratio;
  a.aspect_ratio = aspect_ratio;
  return a;
}

TEST(DfmReport, EmptyListGivesEmptyReport) {
  const DfmReport r = run({});
  EXPECT_TRUE(r.issues.empty());
  // Kinds without a finding have no entry at all, whereas `counts` has its three fixed slots, one
  // per severity.
  EXPECT_TRUE(r.by_kind.empty());
  EXPECT_EQ(r.counts, (std::array<std::uint32_t, 3>{0, 0, 0}));
}

TEST(DfmRatios, AreaAndAspectRatioAgainstTheEffectiveThickness) {
  struct Case {
    const char* name;
    double area_ratio, aspect_ratio;
    std::vector<StepRegion> regions;
    std::vector<std::pair<DfmSeverity, std::string>> titles;  // in report order
    std::string first_hint;
  };
  // Stored ratios refer to the 0.12 foil, and a step region rescales them by 0.12 / thickness.
  // Here 0.60 × 0.12 / 0.10 = 0.72, which clears the 0.66 limit.
  StepRegion thin = test::step_region(LayerSide::Top, {1}, 0.10);
  StepRegion other_side = thin;
  other_side.side = LayerSide::Bottom;
  StepRegion zero = thin;
  zero.thickness = 0.0;
  StepRegion thick = thin;
  // 0.70 passes on the plain foil, but 0.70 × 0.12 / 0.15 = 0.56 fails, and as an error. The
  // aspect ratio of 3 drops to 2.4, still above 1.5, so the area finding stands alone.
  thick.thickness = 0.15;
  const Case cases[] = {
      {"0.60 is a warning",
       0.60,
       3,
       {},
       {{DfmSeverity::Warning, "#1 面积比 0.60 < 0.66"}},
       "钢片厚 0.12mm，存在脱模不良风险"},
      {"0.50 is an error",
       0.50,
       3,
       {},
       {{DfmSeverity::Error, "#1 面积比 0.50 < 0.66"}},
       "钢片厚 0.12mm，存在脱模不良风险"},
      {"0.66 passes", 0.66, 3, {}, {}, ""},
      {"thinner step region lifts 0.60 to 0.72", 0.60, 3, {thin}, {}, ""},
      {"region of the other side is ignored",
       0.60,
       3,
       {other_side},
       {{DfmSeverity::Warning, "#1 面积比 0.60 < 0.66"}},
       "钢片厚 0.12mm，存在脱模不良风险"},
      {"region thickness 0 changes nothing",
       0.60,
       3,
       {zero},
       {{DfmSeverity::Warning, "#1 面积比 0.60 < 0.66"}},
       "钢片厚 0.12mm，存在脱模不良风险"},
      {"thicker region names its thickness",
       0.70,
       3,
       {thick},
       {{DfmSeverity::Error, "#1 面积比 0.56 < 0.66"}},
       "钢片厚 0.15mm，存在脱模不良风险"},
      {"aspect 1.40 is a warning",
       1.0,
       1.4,
       {},
       {{DfmSeverity::Warning, "#1 宽厚比 1.40 < 1.50"}},
       "细窄开口，建议减薄局部阶梯或微扩宽度"},
      {"aspect 1.50 passes", 1.0, 1.5, {}, {}, ""},
      {"both ratios",
       0.5,
       1.0,
       {},
       {{DfmSeverity::Error, "#1 面积比 0.50 < 0.66"},
        {DfmSeverity::Warning, "#1 宽厚比 1.00 < 1.50"}},
       "钢片厚 0.12mm，存在脱模不良风险"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DfmReport r = run({with_ratios(c.area_ratio, c.aspect_ratio)}, {}, {}, c.regions);
    // The whole report is counted, not one kind, so a finding from an unrelated check fails the
    // case too. This ASSERT sits in the test body and ends the test, which means the remaining
    // cases are not run after a mismatch.
    ASSERT_EQ(r.issues.size(), c.titles.size());
    for (std::size_t k = 0; k < c.titles.size(); ++k) {
      EXPECT_EQ(r.issues[k].severity, c.titles[k].first);
      EXPECT_EQ(r.issues[k].title, c.titles[k].second);
    }
    if (!c.titles.empty()) {
      // One hint is compared per case. With both ratios failing, that is the area ratio's, because
      // its error sorts ahead of the aspect ratio's warning.
      EXPECT_EQ(r.issues[0].hint, c.first_hint);
    }
  }
}

TEST(DfmRatios, OpeningOfExactlyTheMinimumSizeMeetsIt) {
  // 0.18 mm on a 0.12 mm foil is an aspect ratio of 1.5; at x = 10.41 the computed width is
  // 0.17999999999999972 and the ratio a hair below 1.5, which must not count as failing.
  // 0.179 mm must still fail, and the aperture's own IPC-7525 warnings agree with the DFM.
  for (const auto& [width, fails] : {std::pair{0.18, false}, std::pair{0.179, true}}) {
    SCOPED_TRACE(width);
    // The length of 2.0 keeps the area ratio out of play: 0.18 × 2 / (2 × 2.18 × 0.12) = 0.688,
    // above 0.66. The single warning expected for 0.179 can thus come from the aspect ratio alone,
    // 0.179 / 0.12 = 1.492.
    const StencilAperture a = copy_opening(rect_pad(1, 10.41, 3.3, width, 2.0));
    const DfmReport r = run({a});
    EXPECT_EQ(of_kind(r, DfmIssueKind::AspectRatio).size(), fails ? 1u : 0u);
    EXPECT_EQ(a.warnings.size(), fails ? 1u : 0u);
  }
}

TEST(DfmThermal, CoverageOfLargePadsOutsideTheBand) {
  struct Case {
    const char* name;
    double pad_w, pad_h, open_w, open_h;
    const char* title;  // nullptr: no finding
    const char* hint;
  };
  // Coverage is opening area over pad area: 2.5 × 1.8 = 4.5 of 5 mm² gives 90 %. The 3.9 mm² pad
  // is fully open, far above the band, so its silence shows that the pad's size switches the check
  // off.
  const Case cases[] = {
      {"90 % of a 5 mm² pad", 2.5, 2.0, 2.5, 1.8, "#1 散热焊盘覆盖率 90.0%",
       "建议范围 40%~82%（焊盘 5.00mm²），可用田字阵列调整"},
      {"30 % of a 5 mm² pad", 2.5, 2.0, 2.5, 0.6, "#1 散热焊盘覆盖率 30.0%",
       "建议范围 40%~82%（焊盘 5.00mm²），可用田字阵列调整"},
      {"60 % is in the band", 2.5, 2.0, 2.5, 1.2, nullptr, nullptr},
      {"3.9 mm² pad is not a thermal pad", 3.9, 1.0, 3.9, 1.0, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PadRecord pad = rect_pad(1, 0, 0, c.pad_w, c.pad_h);
    const Ring r = turned_rect(0, 0, c.open_w, c.open_h);
    // The opening is built by hand because a plain copy of the pad would have a coverage of 100 %
    // in each case.
    const StencilAperture a = build_stencil_aperture(pad, {r}, {r}, std::nullopt, kNoRuleAction,
                                                     ApertureSource::Manual, {}, {}, false);
    const auto found = of_kind(run({a}), DfmIssueKind::ThermalCoverage);
    expect_single(found, c.title, DfmSeverity::Warning, c.hint);
  }
}

TEST(DfmVia, HoleMustReachIntoTheOpeningItself) {
  struct Case {
    const char* name;
    StencilAperture opening;
    std::vector<Hole> holes;
    const char* title;
  };
  // A via of 0.3 reaches 0.15 from its centre. Against the edge at 0.5, a centre at 0.6 reaches in
  // to 0.45 and is reported, while one at 0.7 stops at 0.55 and is not.
  const StencilAperture square = copy_opening(rect_pad(1, 0, 0, 1, 1));
  // A 2 × 0.4 pad turned 45°: its box is 1.70 × 1.70 and mostly empty.
  const StencilAperture diagonal = copy_opening(rect_pad(1, 0, 0, 2, 0.4, 45));
  // (h, h) is the unit vector along the turned pad and (-h, h) the one across it. The two edge
  // cases sit 0.5 along the pad, then 0.45 or 0.34 across; the long edge is 0.2 across, which
  // leaves 0.25 or 0.14 against the via's radius of 0.15. The square's corner works alike:
  // hypot(0.12, 0.12) = 0.170 is more than 0.15.
  const double h = std::sqrt(0.5);  // cos 45°
  const Case cases[] = {
      {"via in the middle", square, {via(0, 0, 0.3)}, "#1 开口内含过孔 Ø0.30mm"},
      {"via 0.1 mm outside the edge still overlaps",
       square,
       {via(0.6, 0, 0.3)},
       "#1 开口内含过孔 Ø0.30mm"},
      {"via 0.2 mm outside the edge", square, {via(0.7, 0, 0.3)}, nullptr},
      {"two vias: one finding, the first",
       square,
       {via(-0.2, 0, 0.25), via(0.2, 0, 0.3)},
       "#1 开口内含过孔 Ø0.25mm"},
      // Inside the box's corner, 0.65 mm from the opening's edge: not in the opening.
      {"via in the empty corner of a turned opening's box",
       diagonal,
       {via(0.6, -0.6, 0.3)},
       nullptr},
      {"via on a turned opening", diagonal, {via(0.5, 0.5, 0.3)}, "#1 开口内含过孔 Ø0.30mm"},
      // Beside the long edge, its circle 0.1 mm away: centre 0.2 + 0.1 + 0.15 off the centre
      // line, well inside the box.
      {"via 0.1 mm outside a turned opening, inside its box",
       diagonal,
       {via(0.5 * h - 0.45 * h, 0.5 * h + 0.45 * h, 0.3)},
       nullptr},
      {"via touching a turned opening's edge",
       diagonal,
       {via(0.5 * h - 0.34 * h, 0.5 * h + 0.34 * h, 0.3)},
       "#1 开口内含过孔 Ø0.30mm"},
      // The square's corner reaches the via's box but not its circle.
      {"via off the corner", square, {via(0.62, 0.62, 0.3)}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board board;
    board.holes = c.holes;
    const auto found = of_kind(run({c.opening}, board), DfmIssueKind::ViaInside);
    expect_single(found, c.title, DfmSeverity::Error,
                  "回流易发生锡膏漏孔/空洞，建议点击「自动避让过孔」");
  }
}

TEST(DfmVia, AvoidingTheViaClearsTheFinding) {
  const StencilAperture square = copy_opening(rect_pad(1, 0, 0, 1, 1));
  Board board;
  board.holes = {via(0.1, -0.2, 0.3)};
  // The finding must exist first, otherwise the empty result at the end would prove nothing about
  // the cut.
  ASSERT_EQ(of_kind(run({square}, board), DfmIssueKind::ViaInside).size(), 1u);
  // The cut circle has radius 0.15 + 0.05 = 0.2 and lies wholly inside the square, so the via ends
  // up in a hole of the outline. The last check therefore also requires that the inside of such a
  // hole does not count as opening, although the outer ring still surrounds the via.
  const PolygonSet cut = avoid_vias(square, board.holes, 0.05);
  const StencilAperture fixed = build_stencil_aperture(
      square.pad, cut, cut, std::nullopt, kNoRuleAction, ApertureSource::Manual, {}, {}, false);
  EXPECT_TRUE(of_kind(run({fixed}, board), DfmIssueKind::ViaInside).empty());
}

TEST(AvoidVias, CutsClearanceCirclesOutOfTheOpening) {
  const PadRecord pad = rect_pad(1, 0, 0, 1, 1);
  const StencilAperture square = copy_opening(pad);
  // The expected area comes from the polygon that approximates the circle, since the exact
  // circle's area would miss the 1e-6 tolerance. The diameter 0.4 serves two kinds of case: 0.3 +
  // 2 × 0.05, and 0.4 with a negative clearance taken as 0.
  const double hole_area = polygons_area({circle_polygon(0, 0, 0.4)});
  struct Case {
    const char* name;
    StencilAperture opening;
    std::vector<Hole> holes;
    double clearance;
    double area;
  };
  StencilAperture empty = square;
  // With the outline gone, the expected area is still 1 minus the circle, which is possible only
  // if the cut starts from the pad's own shape.
  empty.outline.clear();
  const Case cases[] = {
      {"no hole nearby: unchanged", square, {via(3, 3, 0.3)}, 0.05, 1.0},
      {"via in the middle: hole of 0.4", square, {via(0, 0, 0.3)}, 0.05, 1.0 - hole_area},
      {"empty outline works on the pad", empty, {via(0, 0, 0.3)}, 0.05, 1.0 - hole_area},
      {"negative clearance counts as 0", square, {via(0, 0, 0.4)}, -1.0, 1.0 - hole_area},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PolygonSet out = avoid_vias(c.opening, c.holes, c.clearance);
    EXPECT_NEAR(polygons_area(out), c.area, 1e-6);
  }
  // Exact equality, unlike the area test above: with no hole in reach the points must come back
  // unchanged, not merely cover the same area.
  EXPECT_EQ(avoid_vias(square, {via(3, 3, 0.3)}, 0.05), square.outline);
  const PolygonSet holed = avoid_vias(square, {via(0, 0, 0.3)}, 0.05);
  ASSERT_EQ(holed.size(), 2u);  // the square and the clockwise clearance ring
  // Holes run clockwise, opposite to the outer ring, so their signed area is negative and summing
  // the rings subtracts them.
  EXPECT_LT(ring_signed_area(holed[1]), 0.0);
}

TEST(DfmNeighbours, WebWidthAndDuplicatesFromTheTrueGap) {
  struct Case {
    const char* name;
    std::vector<PadRecord> pads;
    std::vector<std::pair<DfmSeverity, std::string>> titles;
  };
  // Centres are 1 + gap apart, so a negative gap makes the unit squares overlap. The ids of 0 are
  // placeholders that `numbered` replaces with 1, 2 and so on, as the titles show.
  auto row = [](double gap) {
    return std::vector{rect_pad(0, 0, 0, 1, 1), rect_pad(0, 1 + gap, 0, 1, 1)};
  };
  // Two 2 × 0.4 pads turned 45°, side by side along their short axis: 0.6 mm between centre
  // lines leaves 0.2 mm of steel although their boxes overlap.
  const double s = 0.6 / std::sqrt(2.0);
  // The offset (s, -s) is 0.6 long and perpendicular to the pads' long axis; with 0.5 instead, 0.5
  // - 0.4 = 0.1 of steel is left. In the corner case each axis shows a gap of 0.08, which alone
  // would be an error, but the true distance is 0.08 × √2 = 0.113, a warning.
  const Case cases[] = {
      {"gap 0.10: warning", row(0.10), {{DfmSeverity::Warning, "#1↔#2 开口净距 0.100mm < 0.14mm"}}},
      {"gap 0.08: error", row(0.08), {{DfmSeverity::Error, "#1↔#2 开口净距 0.080mm < 0.14mm"}}},
      {"gap 0.15: nothing", row(0.15), {}},
      {"overlapping openings: error with gap 0",
       row(-0.2),
       {{DfmSeverity::Error, "#1↔#2 开口净距 0.000mm < 0.14mm"}}},
      {"centres 0.03 apart: one duplicate, no web",
       {rect_pad(0, 0, 0, 1, 1), rect_pad(0, 0.03, 0, 1, 1)},
       {{DfmSeverity::Error, "#1↔#2 疑似重孔/重叠 (中心距 0.030mm)"}}},
      {"45° neighbours with a wide web",
       {rect_pad(0, 0, 0, 2, 0.4, 45), rect_pad(0, s, -s, 2, 0.4, 45)},
       {}},
      {"45° neighbours with a narrow web",
       {rect_pad(0, 0, 0, 2, 0.4, 45),
        rect_pad(0, 0.5 / std::sqrt(2.0), -0.5 / std::sqrt(2.0), 2, 0.4, 45)},
       {{DfmSeverity::Warning, "#1↔#2 开口净距 0.100mm < 0.14mm"}}},
      {"diagonal corners: corner-to-corner distance",
       {rect_pad(0, 0, 0, 1, 1), rect_pad(0, 1.08, 1.08, 1, 1)},
       {{DfmSeverity::Warning, "#1↔#2 开口净距 0.113mm < 0.14mm"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DfmReport r = run(copy_openings(numbered(c.pads)));
    std::vector<DfmIssue> pairs = of_kind(r, DfmIssueKind::WebWidth);
    // Both kinds go into one list so that the size check also proves exclusion: a duplicate pair
    // must not bring a web finding with it, nor the other way round.
    for (const DfmIssue& d : of_kind(r, DfmIssueKind::Duplicate)) pairs.push_back(d);
    ASSERT_EQ(pairs.size(), c.titles.size());
    for (std::size_t k = 0; k < pairs.size(); ++k) {
      EXPECT_EQ(pairs[k].severity, c.titles[k].first);
      EXPECT_EQ(pairs[k].title, c.titles[k].second);
      // A pair yields one finding, filed under the first opening of the two.
      EXPECT_EQ(pairs[k].pad_id, 1);
    }
  }
  const DfmReport dup =
      run(copy_openings(numbered({rect_pad(0, 0, 0, 1, 1), rect_pad(0, 0.03, 0, 1, 1)})));
  EXPECT_EQ(of_kind(dup, DfmIssueKind::Duplicate)[0].hint,
            "两个开孔几乎完全重合，激光切割将重复烧蚀，建议删除多余开孔");
  const DfmReport web = run(copy_openings(numbered(row(0.1))));
  EXPECT_EQ(of_kind(web, DfmIssueKind::WebWidth)[0].hint,
            "相邻开口钢筋过窄，存在连锡桥连或钢片变形风险");
}

TEST(DfmNeighbours, OpeningsTooLargeForTheIndexAreStillChecked) {
  // A 20 × 20 mm opening spans far more than 64 cells of 1.5 mm.
  struct Case {
    const char* name;
    std::vector<PadRecord> pads;
    std::size_t webs;
  };
  // 20 / 1.5 is about 14 cells each way, near 200 in all. Every neighbouring pair leaves 0.1 of
  // steel, for example 10.6 - 0.5 - 10 = 0.1. Both list orders are tried because a pair must be
  // found whichever member comes first, and the exact count catches a pair reported twice.
  const Case cases[] = {
      {"small opening before the large one",
       {rect_pad(0, -10.6, 0, 1, 1), rect_pad(0, 0, 0, 20, 20)},
       1},
      {"large opening before the small one",
       {rect_pad(0, 0, 0, 20, 20), rect_pad(0, -10.6, 0, 1, 1)},
       1},
      {"two large openings", {rect_pad(0, 0, 0, 20, 20), rect_pad(0, 20.1, 0, 20, 20)}, 1},
      {"large opening between two small ones",
       {rect_pad(0, -10.6, 0, 1, 1), rect_pad(0, 0, 0, 20, 20), rect_pad(0, 10.6, 0, 1, 1)},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto webs = of_kind(run(copy_openings(numbered(c.pads))), DfmIssueKind::WebWidth);
    ASSERT_EQ(webs.size(), c.webs);
    EXPECT_EQ(webs[0].title, "#1↔#2 开口净距 0.100mm < 0.14mm");
  }
}

// One object of a solder-mask layer: a region of the given contours.
struct MaskObject {
  std::vector<Ring> contours;
  Polarity polarity = Polarity::Dark;
};

MaskObject mask_box(double x0, double y0, double x1, double y1, Polarity p = Polarity::Dark) {
  return {{{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}}, p};
}

// Puts the objects into a single mask layer in the given order, which matters because a clear
// object removes what earlier dark ones opened. The board's own box stays unset.
Board board_with_mask(std::vector<MaskObject> objects, LayerSide side = LayerSide::Top) {
  auto layer = std::make_shared<GerberLayer>();
  for (MaskObject& m : objects) {
    GerberObject o;
    BBox box;
    // The box has to be taken before the contours are moved into the region on the next statement.
    // It spans all contours of the object, so far-apart contours give one large box.
    for (const Ring& r : m.contours) bbox_add(box, ring_bbox(r));
    o.kind = Region{std::move(m.contours)};
    o.bbox = box;
    o.polarity = m.polarity;
    layer->objects.push_back(std::move(o));
  }
  Board board;
  LayerRecord rec;
  rec.name = "mask";
  rec.layer_class.kind = LayerKind::SolderMask;
  rec.layer_class.side = side;
  rec.gerber_layer = layer;
  board.layers.push_back(rec);
  return board;
}

TEST(DfmMask, OpeningMustLieInsideTheMaskOpeningsItTouches) {
  struct Case {
    const char* name;
    PadRecord pad;
    Board board;
    const char* title;
  };
  const PadRecord square = rect_pad(1, 0, 0, 1, 1);  // the 1 × 1 square about the origin
  // An L-shaped opening: the bottom half of the square and its top-left quarter.
  PadRecord ell = square;
  // Only the outline is replaced; the pad's width and height remain those of the square.
  ell.outline = {{-0.5, -0.5}, {0.5, -0.5}, {0.5, 0}, {0, 0}, {0, 0.5}, {-0.5, 0.5}};
  // The same L as a mask opening 0.05 larger, drawn as two overlapping bars.
  const MaskObject bottom_bar = mask_box(-0.55, -0.55, 0.55, 0.05);
  const MaskObject left_bar = mask_box(-0.55, -0.05, 0.05, 0.55);
  // A mask region whose second contour lies 60 mm away: too large for the index as a whole.
  MaskObject spread = mask_box(-0.6, -0.6, 0.6, 0.6);
  // In its case a small second mask box straddles the square's right edge. If this region were
  // overlooked, the opening would touch just that small box and be reported, so silence proves
  // that the region was found.
  spread.contours.push_back(turned_rect(60, 60, 1, 1));
  // The title gives the farthest reach beyond the combined mask openings. An excess of 0.05 is
  // tolerated and 0.1 is not. The clear object cuts the mask opening back to x = 0.3, so the
  // square's edge at 0.5 sticks out by 0.2. An opening that touches no mask opening gives no
  // finding, whatever its distance.
  const Case cases[] = {
      {"inside one mask opening, touching a smaller one", square,
       board_with_mask({mask_box(-0.6, -0.6, 0.6, 0.6), mask_box(0.3, 0.3, 0.4, 0.4)}), nullptr},
      {"exceeds its only mask opening by 0.1", square,
       board_with_mask({mask_box(-0.4, -0.5, 0.5, 0.5)}), "#1 超出阻焊开窗 0.100mm"},
      {"within the tolerance", square, board_with_mask({mask_box(-0.45, -0.5, 0.5, 0.5)}), nullptr},
      {"touches no mask opening", square, board_with_mask({mask_box(3, 3, 4, 4)}), nullptr},
      {"mask of the other side", square,
       board_with_mask({mask_box(-0.4, -0.5, 0.5, 0.5)}, LayerSide::Bottom), nullptr},
      {"inside an L-shaped mask opening drawn as two bars", ell,
       board_with_mask({bottom_bar, left_bar}), nullptr},
      {"sticks out of the two bars by 0.1", ell,
       board_with_mask({mask_box(-0.55, -0.55, 0.4, 0.05), left_bar}), "#1 超出阻焊开窗 0.100mm"},
      {"covered by two boxes together, by neither alone", square,
       board_with_mask({mask_box(-0.2, -0.5, 0.5, 0.5), mask_box(-0.5, -0.5, 0.3, 0.5)}), nullptr},
      {"a clear object closes part of the mask opening", square,
       board_with_mask(
           {mask_box(-0.6, -0.6, 0.6, 0.6), mask_box(0.3, -0.7, 0.7, 0.7, Polarity::Clear)}),
       "#1 超出阻焊开窗 0.200mm"},
      {"a turned opening inside a turned mask opening", rect_pad(1, 0, 0, 2, 0.4, 45),
       board_with_mask({{{turned_rect(0, 0, 2.1, 0.5, 45)}}}), nullptr},
      // Its corners reach 0.8485 from the centre along both axes.
      {"a turned opening's corners beyond an axis-aligned mask opening",
       rect_pad(1, 0, 0, 2, 0.4, 45), board_with_mask({mask_box(-0.7485, -0.7485, 0.7485, 0.7485)}),
       "#1 超出阻焊开窗 0.100mm"},
      {"held by one contour of a region spread over the board", square,
       board_with_mask({spread, mask_box(0.45, -0.2, 0.55, 0.2)}), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto found = of_kind(run({copy_opening(c.pad)}, c.board), DfmIssueKind::OverMask);
    expect_single(found, c.title, DfmSeverity::Warning,
                  "开口压在阻焊绿油上，可能导致锡膏拉尖或贴片偏移");
  }
}

TEST(DfmBoardEdge, DistanceToTheBoardBox) {
  struct Case {
    const char* name;
    double x;  // opening centre; the board box starts at x = 0
    const char* title;
  };
  // The opening is 1 wide, so its left edge is at x - 0.5: 0.8 gives 0.30, 1.0 gives exactly the
  // limit of 0.50 and passes, and 0.3 gives -0.20, where the minus sign means outside.
  const Case cases[] = {
      {"0.3 mm inside the left border", 0.8, "#1 距板边 0.30mm < 0.50mm"},
      {"0.5 mm inside", 1.0, nullptr},
      {"reaching outside the box", 0.3, "#1 距板边 -0.20mm < 0.50mm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board board;
    // The other three borders are at least 9.5 away from each opening, which leaves the left one
    // to decide.
    board.bbox = {0, -10, 20, 10};
    const auto found =
        of_kind(run({copy_opening(rect_pad(1, c.x, 0, 1, 1))}, board), DfmIssueKind::BoardEdge);
    expect_single(found, c.title, DfmSeverity::Hint, "靠近板边/传送边，注意刮刀压力与夹具干涉");
  }
  // Without a board box the check is off.
  EXPECT_TRUE(
      of_kind(run({copy_opening(rect_pad(1, 0, 0, 1, 1))}), DfmIssueKind::BoardEdge).empty());
}

TEST(DfmReview, OpeningsAwaitingApprovalAreListed) {
  const PadRecord pad = rect_pad(4, 0, 0, 1, 1);
  // The 2 is the rule action that the title prints as Offset, and the final `true` marks the
  // opening as awaiting review. Outline and warnings vary per case, while the pad, and with it the
  // #4 in the title, stays the same.
  auto waiting = [&](std::vector<std::string> warnings, PolygonSet outline) {
    return build_stencil_aperture(pad, outline, outline, std::string("大焊盘内缩确认"), 2,
                                  ApertureSource::Rule, {}, std::move(warnings), true);
  };
  struct Case {
    const char* name;
    StencilAperture opening;
    const char* hint;
  };
  const Case cases[] = {
      {"first warning is the hint", waiting({"第一条", "第二条"}, {pad.outline}), "第一条"},
      {"no warning", waiting({}, {pad.outline}), "规则标记为需人工复核"},
      // An opening that is gone still waits: it must be findable in the review list.
      {"no opening left", waiting({"规则「R」内缩 0.600mm 过大，开口被完全消除，请人工确认"}, {}),
       "规则「R」内缩 0.600mm 过大，开口被完全消除，请人工确认"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DfmReport r = run({c.opening});
    const auto found = of_kind(r, DfmIssueKind::ManualReview);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].severity, DfmSeverity::Hint);
    EXPECT_EQ(found[0].title, "#4 需人工确认 (大焊盘内缩确认 · Offset)");
    EXPECT_EQ(found[0].hint, c.hint);
    // The position is the pad's centre, which exists even for the case whose outline is empty.
    EXPECT_EQ(found[0].position, pad.center);
  }
  // An empty opening that waits for nobody is silent.
  StencilAperture removed = waiting({}, {});
  // Clearing the flag leaves an opening with no outline. The full report must then be empty, so
  // its ratios and coverage must not be judged either.
  removed.needs_review = false;
  EXPECT_TRUE(run({removed}).issues.empty());
}

TEST(DfmReview, OpeningErasedByARuleIsReported) {
  ApertureRule round;
  round.id = "圆角";
  round.action = RuleAction::RoundCorners;
  round.cornerRadius = 0.35;  // more than half of the 0.6 mm short side
  // This opening comes from the real rule pass, so the test ties together the warning written
  // there and the hint shown in the report.
  const auto openings = apply_rules_to_side({round}, numbered({rect_pad(0, 0, 0, 1.2, 0.6)}), {});
  ASSERT_TRUE(openings[0].outline.empty());
  const DfmReport r = run(openings);
  ASSERT_EQ(r.issues.size(), 1u);
  EXPECT_EQ(r.issues[0].kind, DfmIssueKind::ManualReview);
  EXPECT_EQ(r.issues[0].title, "#1 需人工确认 (圆角 · RoundCorners)");
  EXPECT_EQ(r.issues[0].hint,
            "规则「圆角」圆角 R0.350mm 超过焊盘短边一半，开口被完全消除，请人工确认");
}

TEST(DfmReport, SortedBySeverityWithCounts) {
  // Opening 1: area-ratio warning, via error, review hint. Opening 2: a clean neighbour.
  StencilAperture a = with_ratios(0.60, 3.0);
  a.needs_review = true;
  StencilAperture b = copy_opening(rect_pad(2, 5, 0, 1, 1));
  Board board;
  board.holes = {via(0, 0, 0.3)};
  // The via in the middle gives the error, 0.60 the warning and the flag the hint. The report
  // lists them in that order, whatever order the checks ran in.
  const DfmReport r = run({a, b}, board);
  ASSERT_EQ(r.issues.size(), 3u);
  EXPECT_EQ(r.issues[0].kind, DfmIssueKind::ViaInside);
  EXPECT_EQ(r.issues[1].kind, DfmIssueKind::AreaRatio);
  EXPECT_EQ(r.issues[2].kind, DfmIssueKind::ManualReview);
  EXPECT_EQ(r.counts, (std::array<std::uint32_t, 3>{1, 1, 1}));
  EXPECT_EQ(r.error_count(), 1u);
  EXPECT_EQ(r.warning_count(), 1u);
  EXPECT_EQ(r.by_kind.size(), 3u);
  EXPECT_EQ(r.by_kind.at(DfmIssueKind::ViaInside), 1u);
  // A lookup with `at` works just for kinds that occurred; the others have no entry, so `contains`
  // is the way to ask for them.
  EXPECT_FALSE(r.by_kind.contains(DfmIssueKind::WebWidth));
  for (const DfmIssue& i : r.issues) EXPECT_EQ(i.position, a.pad.center);

  // Within one severity the order is that of the openings.
  std::vector<StencilAperture> list;
  for (std::uint32_t id = 1; id <= 4; ++id) {
    StencilAperture o = with_ratios(id % 2 ? 0.5 : 0.6, 3.0);  // error, warning, error, warning
    // `with_ratios` places every opening at the origin with id 1. Pad and outline are both moved
    // here, 5 mm apart, since coinciding openings would add duplicate findings to the list.
    o.pad = rect_pad(id, id * 5.0, 0, 1, 1);
    o.outline = {o.pad.outline};
    list.push_back(o);
  }
  const DfmReport mixed = run(list);
  std::vector<std::int32_t> ids;
  for (const DfmIssue& i : mixed.issues) ids.push_back(i.pad_id);
  // Errors from openings 1 and 3 come first, then warnings from 2 and 4: sorting by severity must
  // keep the opening order among equals.
  EXPECT_EQ(ids, (std::vector<std::int32_t>{1, 3, 2, 4}));
}

TEST(DfmLabels, SeverityAndCategoryTexts) {
  EXPECT_EQ(dfm_severity_label(DfmSeverity::Error), "错误");
  EXPECT_EQ(dfm_severity_label(DfmSeverity::Warning), "警告");
  EXPECT_EQ(dfm_severity_label(DfmSeverity::Hint), "提示");
  const char* labels[] = {"面积比不足", "宽厚比不足", "开口含过孔", "桥连间距小", "重孔/重叠",
                          "超出阻焊窗", "散热覆盖率", "距板边过近", "需人工确认"};
  // The texts are matched by position, so `labels` has to follow the order of the enum and hold an
  // entry for each kind; a new kind needs its text at the same place.
  for (std::size_t k = 0; k < kDfmIssueKindCount; ++k)
    EXPECT_EQ(dfm_kind_label(static_cast<DfmIssueKind>(k)), labels[k]);
}

TEST(DfmRobustness, DamagedCoordinatesDoNotHang) {
  // A ring with huge and NaN coordinates, a gigantic hole: the pass ends and reports.
  const double big = 1e12;
  StencilAperture wild = copy_opening(rect_pad(1, 0, 0, 1, 1));
  // At cells of 1.5 mm, a span of 2e12 means over 1e12 cells along one axis, so a pass that
  // visited them one by one would not finish. The NaN makes ordering comparisons false, which
  // tests loops and range checks that rely on them.
  wild.outline = {{{-big, -big}, {big, -big}, {big, big}, {std::nan(""), big}}};
  Board board = board_with_mask({mask_box(-1, -1, 1, 1), mask_box(-big, -1, big, 1)});
  board.holes = {via(0, 0, 1e9), via(std::nan(""), 0, 0.3)};
  board.bbox = {-5, -5, 5, 5};
  // An ordinary opening runs along with the damaged one, and the gigantic hole covers it. Just the
  // presence of findings is required, because no particular value is meaningful for such input.
  const DfmReport r = run({wild, copy_opening(rect_pad(2, 0, 0, 1, 1))}, board);
  EXPECT_FALSE(r.issues.empty());
}

}  // namespace
}  // namespace kv
