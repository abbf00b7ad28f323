/*
 * Checks how flashes, draws and regions turn into polygons and boxes, and how transform_object
 * copies them. Objects come from the shared builders, so their box is already computed when a test
 * looks at it. Expected shapes are either written out by hand or made by image, a separate
 * calculation of the same mirror, rotation, scale and move. The triangle from wedge has no
 * symmetry, so a wrong mirror or turning direction shows up as different points.
 */
#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "core/geometry/kernel.h"
#include "core/gerber/object_geometry.h"
#include "object_builders.h"

namespace kv {
namespace {

using test::flash;

// An asymmetric outline: a right triangle with its right angle at the origin, tip on +x.
ApertureRef wedge() { return test::outline_aperture({{{0, 0}, {2, 0}, {0, 1}}}); }

// Compares point by point, so the start point and winding of each ring matter as well as its
// shape. A failed ASSERT leaves only this helper, and the calling test goes on.
void expect_rings_near(const PolygonSet& got, const PolygonSet& want, double tol = 1e-12) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    ASSERT_EQ(got[i].size(), want[i].size()) << "ring " << i;
    for (std::size_t j = 0; j < got[i].size(); ++j) {
      EXPECT_NEAR(got[i][j].x, want[i][j].x, tol) << "ring " << i << " point " << j;
      EXPECT_NEAR(got[i][j].y, want[i][j].y, tol) << "ring " << i << " point " << j;
    }
  }
}

// The image of a set under mirror, rotation, scale and move, done independently of the code
// under test; one-axis mirrors reverse the rings back to their original winding.
PolygonSet image(const PolygonSet& s, Mirror m, double rot_deg, double scale, double dx,
                 double dy) {
  // A scale of 0 stands for 1 here too, as the tests expect of the objects.
  const double r = rot_deg * M_PI / 180.0, sc = scale == 0 ? 1 : scale;
  PolygonSet out = s;
  for (Ring& ring : out) {
    for (Point& p : ring) {
      double x = p.x, y = p.y;
      if (m == Mirror::X || m == Mirror::XY) x = -x;
      if (m == Mirror::Y || m == Mirror::XY) y = -y;
      // The mirror is already in x and y; rotation, scale and move follow in that order. For (2,
      // 0) under mirror X, 90 degrees, scale 2 and move (10, 20): (-2, 0), then (0, -2), (0, -4)
      // and finally (10, 16).
      p = {(x * std::cos(r) - y * std::sin(r)) * sc + dx,
           (x * std::sin(r) + y * std::cos(r)) * sc + dy};
    }
    // A mirror on one axis flips the winding. On both axes it equals a half turn, which keeps the
    // winding, so nothing is reversed.
    if (m == Mirror::X || m == Mirror::Y) std::reverse(ring.begin(), ring.end());
  }
  return out;
}

TEST(ObjectPolygons, FlashMirrorRotationScaleAndMove) {
  struct Case {
    const char* what;
    Mirror mirror;
    double rotation, scale;
    PolygonSet expect;  // the wedge flashed at (10, 20)
  };
  const Case cases[] = {
      {"plain", Mirror::None, 0, 1, {{{10, 20}, {12, 20}, {10, 21}}}},
      // Left-right image, ring still counter-clockwise as in the aperture.
      {"mirror X", Mirror::X, 0, 1, {{{10, 21}, {8, 20}, {10, 20}}}},
      {"mirror Y", Mirror::Y, 0, 1, {{{10, 19}, {12, 20}, {10, 20}}}},
      // Both axes: the aperture turned by 180 degrees, nothing reversed.
      {"mirror XY", Mirror::XY, 0, 1, {{{10, 20}, {8, 20}, {10, 19}}}},
      {"rotated 90", Mirror::None, 90, 1, {{{10, 20}, {10, 22}, {9, 20}}}},
      {"scale 0 counts as 1", Mirror::None, 0, 0, {{{10, 20}, {12, 20}, {10, 21}}}},
      // Mirror first, then rotation, then scale.
      {"mirror X, rotated 90, scale 2", Mirror::X, 90, 2, {{{8, 20}, {10, 16}, {10, 20}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const GerberObject o = flash(wedge(), 10, 20, Polarity::Dark, c.rotation, c.scale, c.mirror);
    const PolygonSet got = object_polygons(o);
    expect_rings_near(got, c.expect);
    // A positive signed area means counter-clockwise, which must survive the mirrored cases.
    EXPECT_GT(ring_signed_area(got[0]), 0.0);
    // The box stored by the builder has to match the box of the hand-written points, so
    // object_bbox must apply the same mirror, rotation and scale as object_polygons.
    const BBox want = polygons_bbox(c.expect);
    EXPECT_NEAR(o.bbox.min_x, want.min_x, 1e-12);
    EXPECT_NEAR(o.bbox.min_y, want.min_y, 1e-12);
    EXPECT_NEAR(o.bbox.max_x, want.max_x, 1e-12);
    EXPECT_NEAR(o.bbox.max_y, want.max_y, 1e-12);
  }
}

TEST(ObjectPolygons, DrawStrokeFollowsTheApertureKind) {
  // 0.4 x 0.2, neither a circle nor a rectangle: a round stroke 0.4 wide.
  ApertureRef oval = test::outline_aperture({obround_ring(0, 0, 0.4, 0.2)}, ApertureShape::Obround);
  const GerberObject round = test::draw(oval, {{0, 0}, {2, 0}});
  // A band 2 long and 0.4 wide plus two half discs of radius 0.2, about 0.926 in all. The
  // tolerance is wide because the round ends are made of straight segments.
  EXPECT_NEAR(polygons_area(object_polygons(round)), 2 * 0.4 + M_PI * 0.04, 1e-3);
  EXPECT_EQ(round.bbox, (BBox{-0.2, -0.2, 2.2, 0.2}));

  const GerberObject rect = test::draw(test::rect_aperture(0.4, 0.2), {{0, 0}, {2, 0}});
  const PolygonSet rs = object_polygons(rect);
  ASSERT_EQ(rs.size(), 1u);
  // The rectangle swept along x covers 2 + 0.4 by 0.2, with square ends and no rounding.
  EXPECT_NEAR(polygons_area(rs), 2.4 * 0.2, 1e-12);
  EXPECT_EQ(rect.bbox, (BBox{-0.2, -0.1, 2.2, 0.1}));

  // A path of one point leaves the aperture's own circle at that point.
  const GerberObject circ = test::draw(test::circle_aperture(0.3), {{1, 1}});
  EXPECT_EQ(object_polygons(circ), (PolygonSet{circle_polygon(1, 1, 0.3)}));
  EXPECT_NEAR(circ.bbox.min_x, 0.85, 1e-12);
  EXPECT_NEAR(circ.bbox.max_y, 1.15, 1e-12);

  // A draw with no points has the default box.
  EXPECT_EQ(test::draw(test::circle_aperture(0.3), {}).bbox, BBox{});
}

TEST(ObjectPolygons, RegionContoursAreEachFilled) {
  const Ring a{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const Ring b_cw{{3, 0}, {3, 1}, {4, 1}, {4, 0}};
  const Ring inner_cw{{0.25, 0.25}, {0.25, 0.75}, {0.75, 0.75}, {0.75, 0.25}};
  // The clockwise square adds its area: 1 + 1 = 2. If winding counted, the two would cancel out.
  EXPECT_NEAR(polygons_area(object_polygons(test::region({a, b_cw}))), 2.0, 1e-9);
  // The inner square lies within the outer one and changes nothing. Treated as a hole it would
  // leave 0.75, and counted twice it would give 1.25.
  EXPECT_NEAR(polygons_area(object_polygons(test::region({a, inner_cw}))), 1.0, 1e-9);
  // A single clockwise contour is simplified into a counter-clockwise ring.
  const PolygonSet one = object_polygons(test::region({b_cw}));
  ASSERT_EQ(one.size(), 1u);
  EXPECT_GT(ring_signed_area(one[0]), 0.0);
  EXPECT_EQ(test::region({}).bbox, BBox{});
  EXPECT_EQ(test::region({a, b_cw}).bbox, (BBox{0, 0, 4, 1}));
}

// With no polygons to measure, the larger size 1.0 times scale 2 gives a side of 2, so the box
// reaches 1 to each side of (1, 1). The 45 degree rotation does not widen it.
TEST(ObjectBBox, FlashWithoutOutlineIsASquareOfTheLargerExtent) {
  auto a = std::make_shared<GerberAperture>();
  a->shape = ApertureShape::Macro;
  a->size_x = 0.4;
  a->size_y = 1.0;
  EXPECT_EQ(object_bbox(flash(a, 1, 1, Polarity::Dark, 45, 2)), (BBox{0, 0, 2, 2}));
  EXPECT_EQ(object_bbox(flash(a, 1, 1, Polarity::Dark, 0, 0)), (BBox{0.5, 0.5, 1.5, 1.5}));
  // A negative scale still gives a valid box of the scaled size, not an inverted one.
  EXPECT_EQ(object_bbox(flash(a, 1, 1, Polarity::Dark, 0, -2)), (BBox{0, 0, 2, 2}));
}

TEST(TransformObject, MirroredCopyOfARotatedFlash) {
  const GerberObject f = flash(wedge(), 2, 1, Polarity::Clear, 30);
  const GerberObject g = transform_object(f, ObjectTransform{0, 1, Mirror::X}, 0, 0);
  const Flash& gf = std::get<Flash>(g.kind);
  EXPECT_DOUBLE_EQ(gf.x, -2);
  EXPECT_DOUBLE_EQ(gf.y, 1);
  EXPECT_EQ(gf.mirror, Mirror::X);
  // A mirror reverses the sense of rotation. Since a flash applies its own mirror before its
  // rotation, 30 degrees has to become -30 for the copy to be the mirror image.
  EXPECT_DOUBLE_EQ(gf.rotation, -30);
  EXPECT_EQ(gf.aperture, std::get<Flash>(f.kind).aperture);
  EXPECT_EQ(g.polarity, Polarity::Clear);
  // Compares the pointers: the copy shares the attribute map and does not get its own.
  EXPECT_EQ(g.attributes, f.attributes);
  expect_rings_near(object_polygons(g), image(object_polygons(f), Mirror::X, 0, 1, 0, 0));
}

TEST(TransformObject, CopiesAreTheImageUnderEveryTransform) {
  struct Own {
    Mirror mirror;
    double rotation, scale;
  };
  // Starting states of the flash, including a scale of 0, so that its own mirror, rotation and
  // scale have to be combined with those of each transform.
  const Own owns[] = {
      {Mirror::None, 0, 1}, {Mirror::X, 30, 1}, {Mirror::Y, -15, 0.5}, {Mirror::XY, 200, 0}};
  const ObjectTransform ts[] = {{0, 1, Mirror::None},     {90, 1, Mirror::None},
                                {0, 1, Mirror::Y},        {45, 2, Mirror::X},
                                {-120, 0.25, Mirror::XY}, {10, 0, Mirror::None}};
  for (const Own& own : owns)
    for (const ObjectTransform& t : ts) {
      SCOPED_TRACE(::testing::Message()
                   << "own " << int(own.mirror) << "/" << own.rotation << "/" << own.scale
                   << " transform " << int(t.mirror) << "/" << t.rotation << "/" << t.scale);
      const GerberObject f =
          flash(wedge(), 2, 1, Polarity::Dark, own.rotation, own.scale, own.mirror);
      const GerberObject g = transform_object(f, t, 5, -3);
      // The point order agrees even when both mirrors are on one axis: each reverses the ring
      // once, and the two reversals cancel out, as they do in the combined flash.
      const PolygonSet want = image(object_polygons(f), t.mirror, t.rotation, t.scale, 5, -3);
      expect_rings_near(object_polygons(g), want, 1e-9);
      const BBox wb = polygons_bbox(want);
      EXPECT_NEAR(g.bbox.min_x, wb.min_x, 1e-9);
      EXPECT_NEAR(g.bbox.max_y, wb.max_y, 1e-9);

      const Ring contour{{0, 0}, {3, 0}, {3, 1}, {1, 2}};
      const GerberObject r = transform_object(test::region({contour}), t, 5, -3);
      const Ring moved = std::get<Region>(r.kind).contours[0];
      const PolygonSet direct = image({contour}, t.mirror, t.rotation, t.scale, 5, -3);
      // image reverses the ring for a one-axis mirror, which transform_object does not do to
      // contours, so that step is undone before comparing.
      Ring want_points = direct[0];
      if (t.mirror == Mirror::X || t.mirror == Mirror::Y)
        std::reverse(want_points.begin(), want_points.end());
      expect_rings_near({moved}, {want_points}, 1e-9);  // contours keep their point order
    }
}

TEST(TransformObject, DrawsKeepTheirApertureAndIdentityOnlyMoves) {
  const GerberObject d = test::draw(test::rect_aperture(0.4, 0.2), {{0, 0}, {1, 0}});
  const GerberObject turned = transform_object(d, ObjectTransform{90, 3, Mirror::None}, 0, 0);
  const Draw& td = std::get<Draw>(turned.kind);
  EXPECT_NEAR(td.path[1].x, 0, 1e-12);
  // (1, 0) turned by 90 degrees and scaled by 3 lands on (0, 3).
  EXPECT_NEAR(td.path[1].y, 3, 1e-12);
  EXPECT_EQ(td.aperture, std::get<Draw>(d.kind).aperture);
  // The rectangle stays axis-parallel and unscaled along the turned path.
  EXPECT_NEAR(turned.bbox.min_x, -0.2, 1e-12);
  // Half the unscaled height, 0.1, above the path's end at 3. A turned aperture would reach 3.2
  // instead.
  EXPECT_NEAR(turned.bbox.max_y, 3.1, 1e-12);

  GerberObject arc = d;
  // Set by hand, because the draw builder makes straight draws; the copy must keep the flag.
  std::get<Draw>(arc.kind).is_arc = true;
  EXPECT_TRUE(
      std::get<Draw>(transform_object(arc, ObjectTransform{0, 0, Mirror::None}, 1, 1).kind).is_arc);

  // (None, 0, 1) and scale 0 only move the object and its box.
  const GerberObject f = flash(wedge(), 1, 1, Polarity::Dark, 30, 2, Mirror::X);
  for (double s : {1.0, 0.0}) {
    const GerberObject m = transform_object(f, ObjectTransform{0, s, Mirror::None}, 2, -1);
    const Flash& mf = std::get<Flash>(m.kind);
    EXPECT_EQ(mf.x, 3);
    EXPECT_EQ(mf.y, 0);
    EXPECT_EQ(mf.rotation, 30);
    EXPECT_EQ(mf.scale, 2);
    EXPECT_EQ(mf.mirror, Mirror::X);
    // Compared exactly: the old box with the offsets added must come out, without rounding from
    // sine or cosine.
    EXPECT_EQ(m.bbox,
              (BBox{f.bbox.min_x + 2, f.bbox.min_y - 1, f.bbox.max_x + 2, f.bbox.max_y - 1}));
  }
  // An empty region has nothing to move, so its default box must not be shifted by the offsets,
  // here or under the turning, mirroring transform below.
  const GerberObject empty = transform_object(test::region({}), ObjectTransform{}, 5, 5);
  EXPECT_EQ(empty.bbox, BBox{});
  const GerberObject empty_turned =
      transform_object(test::region({}), ObjectTransform{45, 1, Mirror::X}, 5, 5);
  EXPECT_EQ(empty_turned.bbox, BBox{});
}

}  // namespace
}  // namespace kv
