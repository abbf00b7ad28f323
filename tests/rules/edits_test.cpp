/*
 * Runs the outline edits for single openings and for pairs on small shapes whose results can be
 * worked out by hand. The helpers build a pad, a ring or an opening, a test hands them to the
 * edit, and the result is compared within a small tolerance, or exactly where the input must come
 * back untouched. Pad and outline are passed separately: the pad gives the frame and the outline
 * the shape, so a test can turn one without the other. Outer rings with an area run
 * counter-clockwise, holes clockwise.
 */
#include "rules/edits.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "compare_support.h"
#include "core/geometry/kernel.h"
#include "ring_match.h"

namespace kv {
namespace {

using test::rings_near;
using test::square_pad;

// The rotation is set before the outline is rebuilt, because pad_rect_outline reads it; in the
// other order the pad would carry an upright ring under a turned frame.
PadRecord turned_pad(Point c, double w, double h, double deg) {
  PadRecord p = square_pad(1, c, w, h);
  p.rotation_deg = deg;
  p.outline = pad_rect_outline(p)[0];
  return p;
}

// Corners run counter-clockwise from the lower left, which holds only for x0 < x1 and y0 < y1;
// swapping one pair would give the ring the winding of a hole.
Ring rect(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// Only pad and outline are filled in; area and base_outline keep their defaults, so tests using
// this helper can rely on geometry alone.
StencilAperture aperture_of(const PadRecord& pad, PolygonSet outline) {
  StencilAperture a;
  a.pad = pad;
  a.outline = std::move(outline);
  return a;
}

TEST(PadRectOutline, CornersFollowTheRotation) {
  EXPECT_TRUE(rings_near(pad_rect_outline(square_pad(1, {2, 3}, 2, 1)), {rect(1, 2.5, 3, 3.5)}));
  // 90°: the pad's width runs along board y.
  PadRecord p = square_pad(1, {0, 0}, 2, 1);
  p.rotation_deg = 90;
  // The turn maps a local (x, y) to (-y, x), so the lower left corner (-1, -0.5) lands on (0.5,
  // -1), where the expected ring begins.
  EXPECT_TRUE(
      rings_near(pad_rect_outline(p), {{{0.5, -1}, {0.5, 1}, {-0.5, 1}, {-0.5, -1}}}, 1e-12));
}

struct ScaleCase {
  const char* what;
  double rotation;
  double target_w, target_h;
  PolygonSet expected;
};

TEST(ScaleOutlineInPadFrame, TargetsAndFactorLimits) {
  // The pad is 1 x 1 at (2, 3), so a target in mm equals its factor. A width factor of 0.05 spans
  // 1.975 to 2.025; a target of 50 is held to 20 and spans -8 to 12.
  const std::vector<ScaleCase> cases = {
      {"to 0.8 x 1.2", 0, 0.8, 1.2, {rect(1.6, 2.4, 2.4, 3.6)}},
      {"zero target: factor 0.02, raised to 0.05", 0, 0, 0, {rect(1.975, 2.975, 2.025, 3.025)}},
      {"not a number counts as the smallest", 0, std::nan(""), 1, {rect(1.975, 2.5, 2.025, 3.5)}},
      {"huge target: factor 20", 0, 50, 1, {rect(-8, 2.5, 12, 3.5)}},
      // At 90° the width target runs along the board's y axis.
      {"turned pad", 90, 0.5, 2, {rect(1, 2.75, 3, 3.25)}},
  };
  for (const ScaleCase& c : cases) {
    SCOPED_TRACE(c.what);
    const PadRecord pad = turned_pad({2, 3}, 1, 1, c.rotation);
    const PolygonSet out = scale_outline_in_pad_frame(pad, {pad.outline}, c.target_w, c.target_h);
    EXPECT_TRUE(rings_near(out, c.expected, 1e-9));
  }
}

TEST(ScaleOutlineInPadFrame, HolesAndOffCentreOutlinesScaleAboutTheirBox) {
  const PadRecord pad = square_pad(1, {0, 0}, 4, 4);
  // Box 2 x 2 centred at (1, 1) with a hole; doubling keeps the centre at (1, 1).
  const PolygonSet in = {rect(0, 0, 2, 2), {{0.5, 0.5}, {0.5, 1.5}, {1.5, 1.5}, {1.5, 0.5}}};
  // The factor comes from the outline's box, not from the pad: 4 / 2 = 2, although the pad is
  // already 4 wide. Scaling about the pad centre would give (0, 0) to (4, 4) instead. The hole
  // grows about the same point, leaving 16 - 4 = 12.
  const PolygonSet out = scale_outline_in_pad_frame(pad, in, 4, 4);
  EXPECT_TRUE(rings_near(out, {rect(-1, -1, 3, 3), {{0, 0}, {0, 2}, {2, 2}, {2, 0}}}));
  EXPECT_NEAR(polygons_area(out), 12.0, 1e-9);
}

TEST(ScaleOutlineInPadFrame, DegenerateOutlinesComeBackUnchanged) {
  const PadRecord pad = square_pad(1, {0, 0}, 1, 1);
  // All three points lie on y = 0, so the box has no height to divide the target by.
  const PolygonSet line = {{{0, 0}, {1, 0}, {0.5, 0}}};
  EXPECT_EQ(scale_outline_in_pad_frame(pad, line, 2, 2), line);
  EXPECT_EQ(scale_outline_in_pad_frame(pad, {}, 2, 2), PolygonSet{});
  // Only the ring count is compared: NaN is unequal to itself, so comparing the rings would fail
  // even for an untouched copy.
  const PolygonSet nan_ring = {{{0, 0}, {1, std::nan("")}, {1, 1}}};
  EXPECT_EQ(scale_outline_in_pad_frame(pad, nan_ring, 2, 2).size(), 1u);
}

// The length factor is the square root of the area ratio: sqrt(1 / 4) = 0.5 shrinks the 2 mm sides
// to 1 mm about (2, 2), which is not the pad centre.
TEST(ScaleOutlineToArea, KeepsTheShapeAndItsCentre) {
  const PadRecord pad = square_pad(1, {0, 0}, 2, 2);
  const PolygonSet sq = {rect(1, 1, 3, 3)};
  EXPECT_TRUE(rings_near(scale_outline_to_area(pad, sq, 1.0), {rect(1.5, 1.5, 2.5, 2.5)}, 1e-12));
  // Factor limits: sqrt(0.001 / 4) is raised to 0.05, sqrt(1e6 / 4) lowered to 20.
  EXPECT_NEAR(polygons_area(scale_outline_to_area(pad, sq, 0)), 4 * 0.05 * 0.05, 1e-12);
  EXPECT_NEAR(polygons_area(scale_outline_to_area(pad, sq, 1e6)), 4 * 400.0, 1e-9);
  // A turned pad frame gives the same result for a shape about its own centre.
  PadRecord turned = pad;
  // Only the frame turns; sq stays as it is. With one factor for both axes, turning into the frame
  // and back cancels out, which separate width and height targets would not allow.
  turned.rotation_deg = 30;
  EXPECT_TRUE(
      rings_near(scale_outline_to_area(turned, sq, 1.0), {rect(1.5, 1.5, 2.5, 2.5)}, 1e-12));
  const PolygonSet flat = {{{0, 0}, {1, 0}, {2, 0}}};
  EXPECT_EQ(scale_outline_to_area(pad, flat, 1.0), flat);
  EXPECT_EQ(scale_outline_to_area(pad, {}, 1.0), PolygonSet{});
}

TEST(MirrorOutlineInPadFrame, ReflectsThroughThePadCentreAndKeepsWinding) {
  const PadRecord pad = square_pad(1, {1, 1}, 2, 2);
  const PolygonSet tri = {{{1.2, 1.2}, {1.8, 1.2}, {1.8, 1.6}}};  // counter-clockwise
  // Reflecting about x = 1 sends 1.2 to 0.8 and 1.8 to 0.2. That alone would reverse the winding,
  // so the points come back in reverse order: the last one, (1.8, 1.6), now leads as (0.2, 1.6).
  const PolygonSet h = mirror_outline_in_pad_frame(pad, tri, true);
  EXPECT_TRUE(rings_near(h, {{{0.2, 1.6}, {0.2, 1.2}, {0.8, 1.2}}}, 1e-12));
  EXPECT_GT(ring_signed_area(h[0]), 0.0);
  const PolygonSet v = mirror_outline_in_pad_frame(pad, tri, false);
  EXPECT_TRUE(rings_near(v, {{{1.8, 0.4}, {1.8, 0.8}, {1.2, 0.8}}}, 1e-12));
  EXPECT_GT(ring_signed_area(v[0]), 0.0);
  // On a pad turned by 90° the "horizontal" mirror flips board y.
  PadRecord turned = pad;
  turned.rotation_deg = 90;
  EXPECT_TRUE(rings_near(mirror_outline_in_pad_frame(turned, tri, true),
                         {{{1.8, 0.4}, {1.8, 0.8}, {1.2, 0.8}}}, 1e-12));
  // Twice is the identity.
  EXPECT_TRUE(rings_near(mirror_outline_in_pad_frame(pad, h, true), tri, 1e-12));
}

TEST(TranslatePolygonSet, MovesEveryPointKeepingOrder) {
  const PolygonSet in = {rect(0, 0, 1, 1), {{5, 5}}};
  const PolygonSet out = translate_polygon_set(in, 0.5, -2);
  EXPECT_EQ(out, (PolygonSet{rect(0.5, -2, 1.5, -1), {{5.5, 3}}}));
  EXPECT_EQ(translate_polygon_set({}, 1, 1), PolygonSet{});
}

TEST(ApplyGridBridge, CutsTheGridOfThePadNotOfTheOutline) {
  const PadRecord big = square_pad(1, {0, 0}, 5, 5);
  const PolygonSet out = apply_grid_bridge(big, {big.outline}, 2, 0.3);
  EXPECT_EQ(out.size(), 9u);  // 2 + 2 bridges leave nine windows
  // Four strips of 5 x 0.3 remove 6.0, but their four crossings are then counted twice, so 4 x
  // 0.09 is added back: 19.36.
  EXPECT_NEAR(polygons_area(out), 25.0 - 4 * 5 * 0.3 + 4 * 0.3 * 0.3, 1e-6);
  const PadRecord small = square_pad(2, {0, 0}, 1.5, 1.5);
  EXPECT_EQ(apply_grid_bridge(small, {small.outline}, 2, 0.3), PolygonSet{small.outline});
  EXPECT_EQ(apply_grid_bridge(big, {}, 2, 0.3), PolygonSet{});
}

TEST(PairGap, MeasuresAlongTheLineOfCentres) {
  const PadRecord a = square_pad(1, {0, 0}, 1, 1);
  const PadRecord b = square_pad(2, {3, 0}, 1, 1);
  // Both squares reach 0.5 from their centres along x: the gap is 3 - 0.5 - 0.5 = 2, and the span
  // between the outer edges is 3 + 0.5 + 0.5 = 4.
  const PairGap g = measure_pair_gap(aperture_of(a, {a.outline}), aperture_of(b, {b.outline}));
  EXPECT_EQ(g.direction, (Point{1, 0}));
  EXPECT_DOUBLE_EQ(g.centre_distance, 3);
  EXPECT_DOUBLE_EQ(g.inner_gap, 2);
  EXPECT_DOUBLE_EQ(g.span, 4);
  // Diagonal pair: the gap is measured along the diagonal.
  const PadRecord c = square_pad(3, {3, 3}, 1, 1);
  const PairGap d = measure_pair_gap(aperture_of(a, {a.outline}), aperture_of(c, {c.outline}));
  EXPECT_NEAR(d.inner_gap, 3 * std::sqrt(2.0) - std::sqrt(2.0), 1e-12);
  // Overlap gives 0; an empty outline is measured by the pad ring; equal centres use (1, 0).
  const PadRecord near = square_pad(4, {0.5, 0}, 1, 1);
  EXPECT_EQ(
      measure_pair_gap(aperture_of(a, {a.outline}), aperture_of(near, {near.outline})).inner_gap,
      0);
  EXPECT_DOUBLE_EQ(measure_pair_gap(aperture_of(a, {}), aperture_of(b, {})).inner_gap, 2);
  // Both openings use pad a, so the pad centres coincide although the outlines do not. Along x
  // they cover -0.5 to 0.5 and -2 to -1, which leaves 0.5 between them even though the second lies
  // on the negative side.
  const PairGap same =
      measure_pair_gap(aperture_of(a, {a.outline}), aperture_of(a, {rect(-2, 0, -1, 1)}));
  EXPECT_EQ(same.direction, (Point{1, 0}));
  EXPECT_DOUBLE_EQ(same.inner_gap, 0.5);
  // Neither outline nor pad ring: both openings sit at their centres.
  PadRecord bare_a = a, bare_b = b;
  bare_a.outline.clear();
  bare_b.outline.clear();
  const PairGap bare = measure_pair_gap(aperture_of(bare_a, {}), aperture_of(bare_b, {}));
  EXPECT_DOUBLE_EQ(bare.inner_gap, 3);
  EXPECT_DOUBLE_EQ(bare.span, 3);
}

struct GapCase {
  const char* what;
  double target;
  bool move;
  Ring first, second;
};

TEST(SetPairInnerGap, MoveOrResizeTowardsTheTarget) {
  const PadRecord a = square_pad(1, {0, 0}, 1, 1);
  const PadRecord b = square_pad(2, {3, 0}, 1, 1);
  // The gap starts at 2 and both openings take half of the change. For a target of 1 they move 0.5
  // inwards, or their inner edges do while the outer edges stay at -0.5 and 3.5. For 10 the inner
  // edges would have to retreat 4 mm through openings 1 mm long, hence the floor.
  const std::vector<GapCase> cases = {
      {"move closer", 1, true, rect(0, -0.5, 1, 0.5), rect(2, -0.5, 3, 0.5)},
      {"resize inner edges", 1, false, rect(-0.5, -0.5, 1.0, 0.5), rect(2.0, -0.5, 3.5, 0.5)},
      {"already there", 2, true, rect(-0.5, -0.5, 0.5, 0.5), rect(2.5, -0.5, 3.5, 0.5)},
      {"negative is 0", -1, true, rect(0.5, -0.5, 1.5, 0.5), rect(1.5, -0.5, 2.5, 0.5)},
      {"move apart", 4, true, rect(-1.5, -0.5, -0.5, 0.5), rect(3.5, -0.5, 4.5, 0.5)},
      // Far more gap than length: each opening keeps 0.05 mm at its outer edge.
      {"resize floor", 10, false, rect(-0.5, -0.5, -0.45, 0.5), rect(3.45, -0.5, 3.5, 0.5)},
  };
  for (const GapCase& c : cases) {
    SCOPED_TRACE(c.what);
    const auto [first, second] = set_pair_inner_gap(aperture_of(a, {a.outline}),
                                                    aperture_of(b, {b.outline}), c.target, c.move);
    EXPECT_TRUE(rings_near(first, {c.first}, 1e-12));
    EXPECT_TRUE(rings_near(second, {c.second}, 1e-12));
  }
}

TEST(SetPairInnerGap, WorksAlongATurnedLine) {
  const PadRecord a = square_pad(1, {0, 0}, 1, 1);
  const PadRecord b = square_pad(2, {0, 3}, 1, 1);
  // The second opening has no outline, so its pad ring is the shape that gets moved and returned.
  // Measuring the results again checks that both functions agree on what the gap is.
  const auto [first, second] =
      set_pair_inner_gap(aperture_of(a, {a.outline}), aperture_of(b, {}), 1, true);
  EXPECT_TRUE(rings_near(first, {rect(-0.5, 0, 0.5, 1)}, 1e-12));
  EXPECT_TRUE(rings_near(second, {rect(-0.5, 2, 0.5, 3)}, 1e-12));
  const PairGap after = measure_pair_gap(aperture_of(a, first), aperture_of(b, second));
  EXPECT_NEAR(after.inner_gap, 1.0, 1e-12);
}

}  // namespace
}  // namespace kv
