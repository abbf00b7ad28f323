/*
 * Feeds hand-made outlines to the pad filters and checks how they measure, classify and sort out
 * pads, without parsing any Gerber. A ring becomes a candidate record with plain box measurements,
 * and small wrappers build the lookup cells from the same vector that they then query, so indices
 * agree. Tables pair values that fall on either side of a decision. The last part recomputes
 * minimum rectangles independently and demands equal results.
 */
#include <cmath>
#include <numbers>
#include <random>

#include <gtest/gtest.h>

#include "core/geometry/kernel.h"
#include "core/pads/pad_filters.h"

namespace kv {
namespace {

Ring turned(const Ring& r, double deg) {
  // Positive angles turn counterclockwise about the origin, not about the ring's centre; point
  // order and winding stay as they were.
  const double a = deg * std::numbers::pi / 180.0, c = std::cos(a), s = std::sin(a);
  Ring out;
  for (const Point& p : r) out.push_back({p.x * c - p.y * s, p.x * s + p.y * c});
  return out;
}

TEST(MeasurePadRect, FindsTheMinimumRectangleAndSnapsNearAxes) {
  // Within half a degree of an axis the rotation is reported as 0 and width is the extent along x,
  // so a 2x1 turned by 89.7 degrees reads 1 by 2. The triangle pins a tie: its hypotenuse also
  // gives area 2 (√5 by 2/√5), yet the rectangle along the legs is expected.
  struct Case {
    const char* name;
    Ring ring;
    double w, h, rot;
  } cases[] = {
      {"upright", {{0, 0}, {1, 0}, {1, 2}, {0, 2}}, 1, 2, 0},
      {"2x1 turned 90", turned(rect_ring(0, 0, 2, 1), 90), 1, 2, 0},
      {"2x1 turned 89.7", turned(rect_ring(0, 0, 2, 1), 89.7), 1, 2, 0},
      {"trapezoid turned 20", turned({{0, 0}, {3, 0}, {2.5, 1}, {0.5, 1}}, 20), 3, 1, 20},
      {"triangle as given", {{0, 0}, {2, 0}, {0, 1}}, 2, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = measure_pad_rect(c.ring);
    ASSERT_TRUE(r);
    EXPECT_NEAR(r->width, c.w, 1e-9);
    EXPECT_NEAR(r->height, c.h, 1e-9);
    EXPECT_NEAR(r->rotation_deg, c.rot, 1e-9);
  }
  EXPECT_FALSE(measure_pad_rect({}));
  EXPECT_FALSE(measure_pad_rect({{0, 0}, {1, 1}}));
  EXPECT_FALSE(measure_pad_rect({{0, 0}, {1, 1}, {2, 2}, {3, 3}}));        // one line
  EXPECT_FALSE(measure_pad_rect({{0, 0}, {0, 0}, {1e-8, 0}, {0, 1e-8}}));  // one point
}

// Width and height come from the upright box, so for a turned ring they are not its own sides.
// Area is net of holes, taken as absolute values because holes may have negative signed area,
// while the perimeter covers the outline alone.
PadRecord candidate(Ring outline, PolygonSet holes = {}) {
  PadRecord p;
  p.outline = std::move(outline);
  p.holes = std::move(holes);
  p.center = ring_centroid(p.outline);
  const BBox b = ring_bbox(p.outline);
  p.width = b.max_x - b.min_x;
  p.height = b.max_y - b.min_y;
  p.area = polygons_area({p.outline});
  for (const Ring& h : p.holes) p.area -= std::abs(ring_signed_area(h));
  p.perimeter = ring_perimeter(p.outline);
  return p;
}

Hole round_hole(double x, double y, double d) {
  Hole h;
  h.x = x;
  h.y = y;
  h.diameter = d;
  return h;
}

bool via(const PadRecord& c, const std::vector<Hole>& holes) {
  // The cells are built from the same hole vector that is passed on beside them.
  const CellIndex cells = build_drill_cells(holes);
  return is_via_pad(c, pad_measures(c).short_side, holes, cells);
}

TEST(ViaTest, HolesThatPierceSmallPadsMakeThemVias) {
  // On a 1 mm pad the decision flips between a 0.2 and a 0.25 hole. The thermal pad does contain
  // its hole, so only its size keeps it from being a via; in the last row the hole's edge stops at
  // x = 1.05, well clear of the pad's edge at 0.5.
  struct Case {
    const char* name;
    PadRecord pad;
    Hole hole;
    bool via;
  } cases[] = {
      {"0.6 round, 0.3 hole", candidate(circle_polygon(0, 0, 0.6)), round_hole(0, 0, 0.3), true},
      {"1x1, 0.2 hole", candidate(rect_ring(0, 0, 1, 1)), round_hole(0, 0, 0.2), false},
      {"1x1, 0.25 hole", candidate(rect_ring(0, 0, 1, 1)), round_hole(0, 0, 0.25), true},
      {"5x5 thermal pad, 0.3 via", candidate(rect_ring(0, 0, 5, 5)), round_hole(1, 1, 0.3), false},
      {"1x1, 0.3 hole 1.2 mm away", candidate(rect_ring(0, 0, 1, 1)), round_hole(1.2, 0, 0.3),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(via(c.pad, {c.hole}), c.via);
  }
  EXPECT_FALSE(via(candidate(rect_ring(0, 0, 1, 1)), {}));
}

// An Excellon slot's position is its midpoint; a pad under one end of a long slot is
// pierced by it although the midpoint lies far away.
TEST(ViaTest, ASlotPiercesAPadAnywhereAlongItsLength) {
  // The start of the slot is not stored but follows by mirroring the end about the midpoint: 2 * 3
  // - 6 = 0. The third pad sits straight above the midpoint, but its lower edge at y = 2.4 is far
  // from the slot's edge at 0.3.
  Hole slot;
  slot.kind = HoleKind::Slot;
  slot.diameter = 0.6;
  slot.x = 3;  // from (0, 0) to (6, 0)
  slot.y = 0;
  slot.end = {6, 0};
  EXPECT_TRUE(via(candidate(rect_ring(0.2, 0, 1.2, 1.2)), {slot}));
  EXPECT_TRUE(via(candidate(rect_ring(5.8, 0, 1.2, 1.2)), {slot}));
  EXPECT_FALSE(via(candidate(rect_ring(3, 3, 1.2, 1.2)), {slot}));
}

// A round 1-mm candidate centred in a 3 x 3 mm dark mask object.
struct MarkScene {
  std::vector<PadRecord> cands;
  MarkOpenings marks;
  bool is_mark(std::size_t k) const {
    // Centres are indexed afresh from all candidates, including the one under test, which is why
    // its index k is passed along.
    const CentreCells centres = build_centre_cells(cands);
    return is_fiducial_mark(cands[k], k, pad_measures(cands[k]).long_side, marks, centres);
  }
};

MarkScene mark_scene(double box, std::optional<Point> neighbour) {
  MarkScene s;
  s.cands.push_back(candidate(circle_polygon(10, 10, 1.0)));
  if (neighbour) s.cands.push_back(candidate(circle_polygon(neighbour->x, neighbour->y, 0.3)));
  const BBox b{10 - box / 2, 10 - box / 2, 10 + box / 2, 10 + box / 2};
  // The number given to the cells is the box's position in marks.boxes, and finish() comes after
  // the last insertion.
  s.marks.cells.insert_box(0, b, 100);
  s.marks.boxes.push_back(b);
  s.marks.cells.finish();
  return s;
}

TEST(FiducialMark, IsolatedRoundPadInAMuchLargerOpening) {
  // For a 1 mm pad an opening of 3 mm qualifies, while 1.6 is too tight and 5 too wide. Neighbour
  // distances run from centre to centre.
  EXPECT_TRUE(mark_scene(3.0, std::nullopt).is_mark(0));
  EXPECT_FALSE(mark_scene(1.6, std::nullopt).is_mark(0));
  EXPECT_FALSE(mark_scene(5.0, std::nullopt).is_mark(0));
  EXPECT_FALSE(mark_scene(3.0, Point{11.7, 10}).is_mark(0));  // a neighbour 1.7 mm away
  EXPECT_TRUE(mark_scene(3.0, Point{11.9, 10}).is_mark(0));
}

TEST(TestPoint, IsolatedSmallRoundPad) {
  // The fourth pad exists only to spoil the third: their centres are 1.5 mm apart.
  std::vector<PadRecord> cands{
      candidate(circle_polygon(0, 0, 1.0)), candidate(circle_polygon(10, 0, 1.4)),
      candidate(circle_polygon(20, 0, 1.0)), candidate(circle_polygon(21.5, 0, 0.5))};
  const CentreCells centres = build_centre_cells(cands);
  auto tp = [&](std::size_t k) {
    return is_test_point(cands[k], k, pad_measures(cands[k]).long_side, centres);
  };
  EXPECT_TRUE(tp(0));
  EXPECT_FALSE(tp(1));  // too large
  EXPECT_FALSE(tp(2));  // a neighbour within 2 mm
}

PadShape classified(PadRecord c) {
  // The minimum rectangle replaces the upright box before anything is derived from the record. A
  // 2x1 turned by 30 degrees has an upright box of about 2.23 by 1.87 and would fill only 48% of
  // it; measured in its own frame it fills all of it.
  if (auto r = measure_pad_rect(c.outline)) {
    c.width = r->width;
    c.height = r->height;
    c.rotation_deg = r->rotation_deg;
  }
  const PadMeasures m = pad_measures(c);
  classify_pad_shape(c, m.round, m.ratio, m.short_side);
  return c.shape;
}

// The rectangle is shrunk by r on each side and grown back by r, which rounds the corners: 2x1
// with r = 0.2 goes through 1.6x0.6. Keep r below half the shorter side, or nothing is left to
// grow.
Ring rounded_rect(double w, double h, double r) {
  return flatten_shapes(
             simplify_shapes(offset_polygons({rect_ring(0, 0, w - 2 * r, h - 2 * r)}, r, true)))
      .front();
}

TEST(ClassifyPadShape, ByRoundnessFillAndObroundDeviation) {
  // A square with corners of only 0.1 already counts as a circle, whereas the 2x1 needs corners
  // near a full half-circle to stop being a plain rectangle. The L covers 1.75 of its 4 mm²
  // rectangle. The row with the hole must stay seventh, because its hole is reversed by index
  // below.
  struct Case {
    const char* name;
    PadRecord pad;
    PadShape want;
  } cases[] = {
      {"sharp square", candidate(rect_ring(0, 0, 1, 1)), PadShape::Rectangle},
      {"square, corners 0.1", candidate(rounded_rect(1, 1, 0.1)), PadShape::Circle},
      {"circle", candidate(circle_polygon(0, 0, 1)), PadShape::Circle},
      {"2x1 obround", candidate(obround_ring(0, 0, 2, 1)), PadShape::Obround},
      {"2x1 corners 0.2", candidate(rounded_rect(2, 1, 0.2)), PadShape::Rectangle},
      {"2x1 corners 0.45", candidate(rounded_rect(2, 1, 0.45)), PadShape::RoundedRectangle},
      {"square with a hole", candidate(rect_ring(0, 0, 1, 1), {circle_polygon(0, 0, 0.3)}),
       PadShape::Custom},
      {"L shape", candidate({{0, 0}, {2, 0}, {2, 0.5}, {0.5, 0.5}, {0.5, 2}, {0, 2}}),
       PadShape::Custom},
      {"turned 2x1 rectangle", candidate(turned(rect_ring(0, 0, 2, 1), 30)), PadShape::Rectangle},
  };
  // Holes run clockwise.
  std::reverse(cases[6].pad.holes[0].begin(), cases[6].pad.holes[0].end());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(classified(c.pad), c.want);
  }
}

// Six 0.6 x 3 mm pads 1 mm apart, their ends `gap` mm from a straight outline at y = 0.
std::vector<PadRecord> finger_row(int n, double pitch, double gap = 0.5) {
  std::vector<PadRecord> pads;
  // Half the length is 1.5, so the near end lies at y = gap: with 0.5 the pad runs from 0.5 to
  // 3.5.
  for (int i = 0; i < n; ++i) pads.push_back(candidate(rect_ring(i * pitch, gap + 1.5, 0.6, 3)));
  return pads;
}

TEST(GoldFingers, RowsOfFiveOrMoreAtTheEdgeAreRemoved) {
  // The edge is an open line of two points. It is long enough for six pads at a 3 mm pitch (x from
  // 0 to 15), so that row is refused for its spacing, not for running past the edge.
  const PolygonSet edge{{{-5, 0}, {20, 0}}};
  const BBox box{-5, 0, 20, 20};
  EXPECT_EQ(find_gold_fingers(finger_row(6, 1.0), edge, box).size(), 6u);
  EXPECT_TRUE(find_gold_fingers(finger_row(4, 1.0), edge, box).empty());
  EXPECT_TRUE(find_gold_fingers(finger_row(6, 3.0), edge, box).empty());
  EXPECT_TRUE(find_gold_fingers(finger_row(6, 1.0, 4.0), edge, box).empty());  // too far in
  // No outline segment and no board box: no edge at all.
  EXPECT_TRUE(find_gold_fingers(finger_row(6, 1.0), {{{1, 1}}}, BBox{}).empty());
  // No outline segment: the board box's sides are the edge.
  EXPECT_EQ(find_gold_fingers(finger_row(6, 1.0), {}, box).size(), 6u);
}

// An outline layer often carries notes and dimension lines. Short strokes of text, and lines
// running along the pads, are no board edge: a pin header next to them stays.
TEST(GoldFingers, TextAndParallelLinesOnTheOutlineLayerAreNoEdge) {
  std::vector<PadRecord> header;
  // The pads lie along x with their ends at x = ±1.2 and are stacked upwards in y.
  for (int i = 0; i < 5; ++i) header.push_back(candidate(rect_ring(0, i * 1.27, 2.4, 0.75)));
  PolygonSet outline{{{-30, -20}, {30, -20}}};  // the real edge, far away
  // This line is only about 0.5 mm above the top pad, so its direction, not its distance, must
  // rule it out.
  outline.push_back({{-3, 6.0}, {10, 6.0}});    // a dimension line along the pads
  for (int i = 0; i < 5; ++i)                   // letters 1.5 mm high beside them
    outline.push_back({{2.2, i * 1.27 - 0.75}, {2.2, i * 1.27 + 0.75}});
  EXPECT_TRUE(find_gold_fingers(header, outline, BBox{-30, -20, 30, 20}).empty());
  // The same pads pointing at a long edge are fingers.
  outline.push_back({{2.0, -5}, {2.0, 10}});
  EXPECT_EQ(find_gold_fingers(header, outline, BBox{-30, -20, 30, 20}).size(), 5u);
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

// The minimum rectangle the slow way: the convex hull (monotone chain, as specified), then
// every hull edge against every hull point, the first strictly smallest product winning.
std::optional<PadRect> brute_force_rect(Ring pts) {
  // Sorting by x, then y, is what the chain below relies on, and it fixes the hull's first point
  // and so which edge wins a tie. The input must hold at least one point.
  std::sort(pts.begin(), pts.end(),
            [](Point a, Point b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  Ring uniq;
  // A point is dropped only when both coordinates are within 1e-7 of the last one kept.
  for (const Point& p : pts)
    if (uniq.empty() || std::abs(p.x - uniq.back().x) >= 1e-7 ||
        std::abs(p.y - uniq.back().y) >= 1e-7)
      uniq.push_back(p);
  auto cross = [](Point o, Point a, Point b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
  };
  Ring lo, hi;
  // Lower chain from left to right; popping on a zero cross product also removes collinear points.
  for (const Point& p : uniq) {
    while (lo.size() >= 2 && cross(lo[lo.size() - 2], lo.back(), p) <= 0) lo.pop_back();
    lo.push_back(p);
  }
  for (auto it = uniq.rbegin(); it != uniq.rend(); ++it) {
    while (hi.size() >= 2 && cross(hi[hi.size() - 2], hi.back(), *it) <= 0) hi.pop_back();
    hi.push_back(*it);
  }
  // Each chain ends where the other begins, so both last points go before joining. A single
  // distinct point leaves an empty hull and no result.
  lo.pop_back();
  hi.pop_back();
  lo.insert(lo.end(), hi.begin(), hi.end());
  double best = 1e300;
  std::optional<PadRect> out;
  for (std::size_t j = 0; j < lo.size(); ++j) {
    const Point p = lo[j], q = lo[(j + 1) % lo.size()];
    const double len = std::hypot(q.x - p.x, q.y - p.y);
    // Skipping very short edges avoids dividing by a length near zero.
    if (len < 1e-7) continue;
    const double ux = (q.x - p.x) / len, uy = (q.y - p.y) / len;
    // a0 to a1 is the extent along the edge, b0 to b1 the extent along its normal.
    double a0 = 1e300, a1 = -1e300, b0 = 1e300, b1 = -1e300;
    for (const Point& h : lo) {
      a0 = std::min(a0, ux * h.x + uy * h.y);
      a1 = std::max(a1, ux * h.x + uy * h.y);
      b0 = std::min(b0, ux * h.y - uy * h.x);
      b1 = std::max(b1, ux * h.y - uy * h.x);
    }
    // The floor keeps a flat hull from giving a zero product. The strict comparison lets the
    // earlier edge win when areas are equal.
    const double ea = std::max(a1 - a0, 1e-6), eb = std::max(b1 - b0, 1e-6);
    if (ea * eb < best) {
      best = ea * eb;
      // An edge and its reverse describe the same rectangle, so the angle is folded into (-90,
      // 90]: -160 becomes 20 and 135 becomes -45.
      double d = std::fmod(std::atan2(uy, ux) * 57.29577951308232, 180.0);
      if (d < 0) d += 180;
      if (d > 90) d -= 180;
      // Near 90 degrees the extents swap instead of the angle being kept: an edge at 89.7 with ea
      // = 2 and eb = 1 gives width 1, height 2, rotation 0.
      if (std::abs(d) <= 0.5)
        out = PadRect{ea, eb, 0};
      else if (std::abs(std::abs(d) - 90) <= 0.5)
        out = PadRect{eb, ea, 0};
      else
        out = PadRect{ea, eb, d};
    }
  }
  return out;
}

// Hulls of many points are measured with rotating calipers: the same rectangle, to the
// bit, as every edge against every point.
TEST(MeasurePadRect, ManyPointsGiveTheRectangleOfEveryEdgeAgainstEveryPoint) {
  // The fixed seed repeats the same clouds on every run; their sizes go from 20 to 515 points.
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> unit(-1.0, 1.0), angle(-180.0, 180.0);
  std::vector<Ring> rings;
  for (int k = 0; k < 100; ++k) {
    Ring cloud;
    const int n = 20 + k * 5;
    for (int i = 0; i < n; ++i) cloud.push_back({3 * unit(rng), 1 + unit(rng)});
    rings.push_back(turned(cloud, angle(rng)));
  }
  // Symmetric outlines have many edges with equal or nearly equal areas, which tests that both
  // methods choose the same one.
  rings.push_back(circle_polygon(1, 2, 5));
  rings.push_back(obround_ring(0, 0, 3, 1));
  rings.push_back(turned(obround_ring(0, 0, 3, 1), 33));
  for (std::size_t k = 0; k < rings.size(); ++k) {
    const auto fast = measure_pad_rect(rings[k]);
    const auto slow = brute_force_rect(rings[k]);
    ASSERT_TRUE(fast && slow) << k;
    // Exact equality is intended, so even reordering the arithmetic in the slow version can make
    // this fail through rounding.
    EXPECT_EQ(fast->width, slow->width) << k;
    EXPECT_EQ(fast->height, slow->height) << k;
    EXPECT_EQ(fast->rotation_deg, slow->rotation_deg) << k;
  }
}

}  // namespace
}  // namespace kv
