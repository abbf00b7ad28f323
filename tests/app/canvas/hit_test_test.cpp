// Hit tests of the canvas on small boards built in code: openings, pads, raw objects of the
// overlay layers, outline vertices, drills with their copper and the gap between two shapes.
#include "app/canvas/hit_test.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/geometry/kernel.h"
#include "core/gerber/parser.h"

namespace kv {
namespace {

// Every ordered comparison with NaN is false, so a NaN coordinate must end in no hit instead of
// slipping through a range check.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Reversing the points flips the winding. rect_ring runs counter-clockwise, so a reversed one
// serves as a hole in the sets below.
Ring reversed(Ring r) {
  std::reverse(r.begin(), r.end());
  return r;
}

// The area comes from the outline, which makes the smallest-area rule depend on the shape given.
// Width and height stay 1 whatever the outline is, and the centre is not derived from it either.
StencilAperture opening(std::uint32_t id, PolygonSet outline, Point centre = {0, 0}) {
  StencilAperture a;
  a.pad.id = id;
  a.pad.center = centre;
  a.pad.width = 1.0;
  a.pad.height = 1.0;
  a.outline = std::move(outline);
  a.area = polygons_area(a.outline);
  a.pad.area = a.area;
  return a;
}

// The rotation is only recorded and the outline stays unturned. A case with rotation therefore
// shows whether the pick works from width, height and angle: the outline of a 2 by 0.5 pad at 90
// degrees still reaches only 0.25 up.
PadRecord pad(double x, double y, double w, double h, double rotation = 0.0) {
  PadRecord p;
  p.outline = rect_ring(x, y, w, h);
  p.center = {x, y};
  p.width = w;
  p.height = h;
  p.rotation_deg = rotation;
  p.area = w * h;
  return p;
}

// Gerber text helpers: mm with six decimals.
std::string xy(double x, double y) {
  // Six decimals match the 46 format of the header below: 0.5 mm becomes X500000. Rounding matters
  // because a product such as 0.29 * 1e6 may fall just under the whole number and truncation would
  // lose a unit.
  return fmt::format("X{}Y{}", std::llround(x * 1e6), std::llround(y * 1e6));
}
// Every body can use three apertures: D10 round 0.5 mm, D11 round 0.2 mm and D12 square 0.2 mm.
// The body must end its own last command, since M02 follows directly.
std::string gerber(const std::string& body) {
  return "%FSLAX46Y46*%\n%MOMM*%\n%ADD10C,0.5*%\n%ADD11C,0.2*%\n%ADD12R,0.2X0.2*%\n" + body +
         "M02*\n";
}
// The contour moves to the lower left corner and draws four edges back to it, so the region is
// closed before G37. Its area is side * side, which the drill test relies on.
std::string square_region(double cx, double cy, double side) {
  const double h = side / 2;
  return "G36*\n" + xy(cx - h, cy - h) + "D02*\n" + xy(cx + h, cy - h) + "D01*\n" +
         xy(cx + h, cy + h) + "D01*\n" + xy(cx - h, cy + h) + "D01*\n" + xy(cx - h, cy - h) +
         "D01*\nG37*\n";
}
// D10 is selected each time, so a flash has the same 0.5 mm size whatever aperture the text before
// it used.
std::string flash(double x, double y) { return "D10*\n" + xy(x, y) + "D03*\n"; }

// The layer is made by the real parser, so object indices in the expectations follow the order of
// the commands in the body.
LayerRecord layer(const std::string& body, LayerKind kind = LayerKind::Copper) {
  LayerRecord r;
  r.name = "layer.gbr";
  r.layer_class.kind = kind;
  r.gerber_layer = std::make_shared<GerberLayer>(parse_gerber(gerber(body), r.name));
  r.file_kind = FileKind::Gerber;
  return r;
}

TEST(PickAperture, ContainmentBySmallestAreaThenNearnessWithinTheTolerance) {
  // Areas 16 and 1: where both contain the point, the second must win by its area and not by its
  // place in the list.
  const StencilAperture big = opening(1, {rect_ring(0, 0, 4, 4)});
  const StencilAperture small = opening(2, {rect_ring(0.5, 0, 1, 1)});
  // Same shape as the one before under another id, so only the list order can tell the two apart.
  const StencilAperture twin = opening(3, {rect_ring(0.5, 0, 1, 1)});
  // A triangle: the corner (0.9, -0.9) of its box lies outside it.
  const StencilAperture triangle = opening(4, {{{-1, -1}, {1, -1}, {-1, 1}}}, {10, 10});
  const StencilAperture shifted_triangle = [&] {
    // The centre given to opening() was already (10, 10) while the outline lay around the origin.
    // The copy moves the outline there too.
    StencilAperture t = triangle;
    for (Point& p : t.outline[0]) p.x += 10, p.y += 10;
    return t;
  }();
  // A ring-shaped opening with a small one in its hole.
  const StencilAperture donut =
      opening(5, {rect_ring(20, 0, 4, 4), reversed(rect_ring(20, 0, 2, 2))});
  // It spans 20.3 to 20.7 in x and 0.3 to 0.7 in y, well inside the hole, which reaches from 19 to
  // 21 and from -1 to 1.
  const StencilAperture islet = opening(6, {rect_ring(20.5, 0.5, 0.4, 0.4)});
  struct Case {
    const char* name;
    std::vector<StencilAperture> list;
    double x, y, tol;
    std::optional<std::uint32_t> expect;
  };
  // The right edge of the big square is at x = 2, so 2.3 is 0.3 away and misses with tolerance
  // 0.2, while 2.15 is 0.15 away and hits. Between the two unit squares, 0.62 lies 0.12 past the
  // edge at 0.5 and 0.18 before the edge at 0.8, so the first wins. An opening is also picked from
  // within its own hole at tolerance 0, unless a smaller opening there contains the point.
  const Case cases[] = {
      {"small inside big", {big, small}, 0.5, 0, 0, 2},
      {"order does not matter", {small, big}, 0.5, 0, 0, 2},
      {"equal keys keep the first", {twin, small}, 0.5, 0, 0, 3},
      {"big alone outside small", {big, small}, -1.5, 0, 0, 1},
      {"box corner outside the outline, tol 0", {shifted_triangle}, 10.9, 9.1, 0, 4},
      {"beyond the box", {big}, 2.3, 0, 0.2, std::nullopt},
      {"within the tolerance", {big}, 2.15, 0, 0.2, 1},
      {"the nearer of two",
       {opening(7, {rect_ring(0, 0, 1, 1)}), opening(8, {rect_ring(1.3, 0, 1, 1)})},
       0.62,
       0,
       0.3,
       7},
      {"in the hole of an opening alone", {donut}, 20, 0, 0, 5},
      {"the opening in the hole wins", {donut, islet}, 20.5, 0.5, 0, 6},
      {"nothing near", {big}, 50, 50, 1, std::nullopt},
      {"NaN point", {big}, kNaN, 0, 1, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pick_aperture_at(c.list, c.x, c.y, c.tol), c.expect) << c.name;
  }
}

TEST(PickAperture, AnOpeningWithoutRingsIsItsPadsOuterRing) {
  // The outline stays empty, so the pick has to fall back to the pad's ring, which ends at x =
  // 3.5. The point at 3.7 is 0.2 beyond it: out of reach at tolerance 0, within reach at 0.25.
  StencilAperture a;
  a.pad = pad(3, 3, 1, 1);
  a.pad.id = 9;
  std::vector<StencilAperture> list = {a};
  EXPECT_EQ(pick_aperture_at(list, 3.2, 3.2, 0), 9u);
  EXPECT_EQ(pick_aperture_at(list, 3.7, 3, 0), std::nullopt);
  EXPECT_EQ(pick_aperture_at(list, 3.7, 3, 0.25), 9u);
}

TEST(PickShape, HolesRotatedBoxesAndLargeSparsePads) {
  // Copper lies between 0.5 and 1 from the centre on each axis. Unlike an opening, a pad is not
  // picked from its hole, not even with a tolerance of 1.
  PadRecord holed = pad(0, 0, 2, 2);
  holed.holes = {reversed(rect_ring(0, 0, 1, 1))};
  // The area is set to a tenth of the box while the outline stays a full square. The point is thus
  // inside the outline at both sizes, and only the side length separates the refused pad from the
  // picked one.
  auto sparse = [](double side) {
    PadRecord p = pad(100, 100, side, side);
    p.area = 0.1 * side * side;
    return p;
  };
  struct Case {
    const char* name;
    std::vector<PadRecord> pads;
    double x, y, tol;
    std::optional<std::size_t> expect;
  };
  // For the unturned 2 by 0.5 pad the upper edge is at 0.25, so a point at 0.9 is 0.65 away:
  // tolerance 0.64 misses and 0.66 hits. Turned by 90 degrees, the box reaches up to 1 and
  // contains the point without any tolerance. The holed pad is missed at 1.05 although its edge is
  // only 0.05 away.
  const Case cases[] = {
      {"inside the ring", {holed}, 0.75, 0, 0, 0},
      {"inside the hole, not even near", {holed}, 0, 0, 1, std::nullopt},
      {"outside a holed pad, no near test", {holed}, 1.05, 0, 0.2, std::nullopt},
      {"60 mm sparse pad never", {sparse(60)}, 100, 100, 0, std::nullopt},
      {"40 mm sparse pad picked", {sparse(40)}, 100, 100, 0, 0},
      {"turned 90: 0.9 above is on the box", {pad(0, 0, 2, 0.5, 90)}, 0, 0.9, 0, 0},
      {"unturned: 0.9 above is 0.65 away", {pad(0, 0, 2, 0.5, 0)}, 0, 0.9, 0.64, std::nullopt},
      {"unturned: within 0.66", {pad(0, 0, 2, 0.5, 0)}, 0, 0.9, 0.66, 0},
      {"smaller containing pad", {pad(0, 0, 4, 4), pad(0, 0, 1, 1)}, 0.2, 0.2, 0, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(pick_shape(c.pads, c.x, c.y, c.tol), c.expect) << c.name;
}

TEST(PointInPolygonSet, HolesCutAndIslandsInHolesCount) {
  // Half sides 5, 3 and 1: probing at x = 4, 2, 0 and 6 lands in the outer ring, the hole, the
  // island and outside. The island has to count although the hole around it cuts the outer ring.
  const PolygonSet with_island = {rect_ring(0, 0, 10, 10), reversed(rect_ring(0, 0, 6, 6)),
                                  rect_ring(0, 0, 2, 2)};
  struct Case {
    const char* name;
    PolygonSet rings;
    double x, y;
    bool inside;
  };
  // A set made only of clockwise rings still counts as filled, so winding alone must not turn a
  // lone ring into a hole.
  const Case cases[] = {
      {"no ring", {}, 0, 0, false},
      {"one ring", {rect_ring(0, 0, 2, 2)}, 0.5, 0.5, true},
      {"in the outer ring", with_island, 4, 0, true},
      {"in the hole", with_island, 2, 0, false},
      {"on the island", with_island, 0, 0, true},
      {"clockwise rings only", {reversed(rect_ring(0, 0, 2, 2))}, 0, 0, true},
      {"outside", with_island, 6, 0, false},
      {"NaN", with_island, kNaN, 0, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(point_in_polygon_set(c.x, c.y, c.rings), c.inside) << c.name;
}

TEST(PickGerberObjects, OrderedByBoxAreaThenHigherLayerThenFileOrder) {
  Board board;
  // An empty body gives a parsed layer with nothing to hit. It pads the list so that the layer
  // indices are not consecutive.
  board.layers.push_back(layer(""));
  board.layers.push_back(layer(flash(0, 0)));  // not an overlay
  board.layers.push_back(layer(flash(0, 0) + flash(0.1, 0)));
  board.layers.push_back(LayerRecord{});  // unparsed
  board.layers.push_back(layer(""));
  // Object 0 is the region, 1 the dark flash and 2 a flash in clear polarity. The clear one covers
  // the point too but must not appear among the hits.
  board.layers.push_back(layer(square_region(0, 0, 4) + flash(0, 0) + "%LPC*%\n" + flash(0, 0)));
  // Layer 3 has no parsed Gerber and 17 is past the end of the six layers. Both must be skipped
  // without failing.
  const std::set<std::size_t> overlays = {2, 3, 5, 17};
  const std::vector<GerberObjectRef> hits = pick_gerber_objects_at(board, overlays, {0.05f, 0}, 0);
  // The flashes have boxes of 0.25 mm² and the region one of 16, so the region comes last. Among
  // the equal flashes layer 5 goes before layer 2, and within layer 2 the file order decides.
  const std::vector<GerberObjectRef> expect = {{5, 1}, {2, 0}, {2, 1}, {5, 0}};
  EXPECT_EQ(hits, expect);
  EXPECT_EQ(pick_gerber_object_at(board, overlays, {0.05f, 0}, 0), GerberObjectRef(5, 1));
  // This point is outside the flashes, whose radius is 0.25, but within the region, whose half
  // side is 2.
  EXPECT_EQ(pick_gerber_object_at(board, overlays, {1.5f, 1.5f}, 0), GerberObjectRef(5, 0));
  EXPECT_TRUE(pick_gerber_objects_at(board, overlays, {9, 9}, 0.5).empty());
  EXPECT_EQ(pick_gerber_object_at(board, overlays, {9, 9}, 0.5), std::nullopt);
}

TEST(PickGerberObjects, DrawsAreHitAlongTheirStrokes) {
  Board board;
  // Object 0 is the round draw along y = 0, object 1 the draw with the square aperture along y =
  // 10, and object 2 a flash at y = 20.
  board.layers.push_back(layer("D11*\n" + xy(0, 0) + "D02*\n" + xy(5, 0) + "D01*\n" + "D12*\n" +
                               xy(0, 10) + "D02*\n" + xy(5, 10) + "D01*\n" + "D11*\n" + xy(0, 20) +
                               "D03*\n"));
  const std::set<std::size_t> overlays = {0};
  struct Case {
    const char* name;
    float x, y;
    double tol;
    std::optional<GerberObjectRef> expect;
  };
  // The round draw has radius 0.1, which with the tolerance of 0.05 gives a reach of 0.15, also
  // around its end: 5.12 is 0.12 past it. The square draw reaches to 10.1. At 10.12 the point is
  // within the box grown to 10.15, yet the stroke itself gets no tolerance, so nothing is hit.
  const Case cases[] = {
      {"round draw, within 0.15 of its line", 2.5f, 0.149f, 0.05, GerberObjectRef{0, 0}},
      {"round draw, beyond 0.15", 2.5f, 0.152f, 0.05, std::nullopt},
      {"round draw, past its end", 5.12f, 0, 0.05, GerberObjectRef{0, 0}},
      {"rectangle draw, inside its stroke", 2.5f, 10.09f, 0.05, GerberObjectRef{0, 1}},
      {"rectangle draw, only the box grows", 2.5f, 10.12f, 0.05, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pick_gerber_object_at(board, overlays, {c.x, c.y}, c.tol), c.expect) << c.name;
}

TEST(OpenRings, RepeatedClosingPointsGoAndShortRingsAreLeftOut) {
  const PolygonSet set = {{{0, 0}, {1, 0}, {1, 1}, {0, 0}, {0, 0}},
                          {{5, 5}, {6, 5}, {5, 5}},
                          {{0, 0}, {2, 0}, {2, 2}, {0, 2}}};
  // The first ring loses both closing points. The second keeps only two points and is dropped, so
  // result index 1 is input index 2: indices into the result are not indices into the set.
  const std::vector<Ring> rings = open_rings(set);
  ASSERT_EQ(rings.size(), 2u);
  EXPECT_EQ(rings[0], (Ring{{0, 0}, {1, 0}, {1, 1}}));
  EXPECT_EQ(rings[1], set[2]);
}

TEST(PickVertexOnScreen, VerticesBeforeMidpointsOnATurnedView) {
  // 10 points per mm, view centre at the origin of a 200 × 200 point rectangle.
  ScreenMapping view{{0, 0, 200, 200}, {0, 0}, 10.0f, 0, false};
  // One millimetre is 10 points and the view centre lies at (100, 100), so board (1, 0) lands at x
  // = 110.
  const std::array<float, 2> s = mapped_board_to_screen(view, {1, 0});
  EXPECT_FLOAT_EQ(s[0], 110);
  EXPECT_FLOAT_EQ(s[1], 100);
  view.quarter_turns = 1;  // board +x points down the screen
  const std::array<float, 2> t = mapped_board_to_screen(view, {1, 0});
  EXPECT_FLOAT_EQ(t[0], 100);
  EXPECT_FLOAT_EQ(t[1], 110);
  view.mirror_x = true;
  view.quarter_turns = 0;
  // Mirrored, the same point goes 10 points to the left of the centre: 100 - 10 = 90.
  EXPECT_FLOAT_EQ(mapped_board_to_screen(view, {1, 0})[0], 90);
  view.mirror_x = false;

  const std::vector<Ring> rings = {{{0, 0}, {2, 0}, {2, 2}}, {{5, 5}, {6, 5}}};
  using K = VertexPick::Kind;
  struct Case {
    const char* name;
    std::array<float, 2> screen;
    std::optional<VertexPick> expect;
  };
  // Screen y runs against board y, so (110, 90) is board (1, 1), the middle of the edge from (2,
  // 2) back to (0, 0). That edge has the index of its starting vertex, 2. The three vertices are
  // about 14.1 points away, beyond the reach of 11, so the midpoint may answer. At (155, 50) both
  // vertices of the short ring are 5 points away and the first is kept; the midpoint exactly there
  // is not offered.
  const Case cases[] = {
      // The midpoint (1, 0) is 1 point away, the vertex (0, 0) 9: the vertex wins.
      {"vertex over a nearer midpoint", {109, 100}, VertexPick{K::Vertex, 0, 0}},
      {"the nearest vertex", {119, 99}, VertexPick{K::Vertex, 0, 1}},
      {"closing edge midpoint", {110, 90}, VertexPick{K::EdgeMidpoint, 0, 2}},
      {"rings of two points give vertices only", {155, 50}, VertexPick{K::Vertex, 1, 0}},
      {"nothing within 11 points", {150, 170}, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pick_vertex_on_screen(rings, c.screen, view, 11.0f), c.expect) << c.name;
}

TEST(HitDrill, TheSmallestCopperAroundTheHoleOfMoreThanEightyPercent) {
  // A 0.6 mm hole: 80 % of its area is 0.2262 mm².
  const double hole_area = 3.14159265358979 * 0.09;
  // A square of this side covers the given share of the hole's area: 0.75 gives about 0.212 mm²
  // and 0.81 about 0.229, on either side of the limit of 0.2262.
  auto side_for = [&](double share) { return std::sqrt(share * hole_area); };
  Board board;
  const auto hole_at = [](double x) {
    Hole h;
    h.x = x;
    h.diameter = 0.6;
    return h;
  };
  board.holes.push_back(hole_at(0));
  board.holes.push_back(hole_at(10));
  board.holes.push_back(hole_at(20));
  // Layer 0 has one square below the limit and one of 9 mm² around the same hole.
  board.layers.push_back(layer(square_region(0, 0, side_for(0.75)) + square_region(0, 0, 3)));
  board.layers.push_back(layer(square_region(0, 0, side_for(0.81)) + square_region(10, 0, 2)));
  // With 0.25 mm² this square would pass the area limit, so only its layer kind keeps it from
  // being taken as copper around the hole at 20.
  board.layers.push_back(layer(square_region(20, 0, 0.5), LayerKind::SolderMask));
  struct Case {
    const char* name;
    std::set<std::size_t> overlays;
    std::array<float, 2> p;
    std::optional<double> region_area;
  };
  // With no overlays the search covers the copper layers of the board and the 0.229 mm² square
  // wins. With layer 0 as overlay its 9 mm² square wins, although layer 1 has a smaller match. The
  // hole at 20 has no copper and falls back to the opening of 1 mm².
  const Case cases[] = {
      {"81 % accepted, 75 % ignored, smaller wins", {}, {0.1f, 0}, side_for(0.81) * side_for(0.81)},
      {"overlay copper first", {0}, {0.1f, 0}, 9.0},
      {"no copper: the opening", {}, {20, 0}, 1.0},
      {"no hole in reach", {}, {5, 0}, std::nullopt},
  };
  const std::vector<StencilAperture> openings = {opening(1, {rect_ring(20, 0, 1, 1)})};
  for (const Case& c : cases) {
    const std::optional<DrillProbe> probe = hit_drill(board, c.overlays, openings, c.p, 0.05);
    ASSERT_EQ(probe.has_value(), c.region_area.has_value()) << c.name;
    if (probe) {
      // The board went through Gerber text with six decimals, so the areas agree only
      // approximately.
      EXPECT_NEAR(polygons_area(probe->region), *c.region_area, 1e-5) << c.name;
    }
  }
  // The 2 mm square has its edges 1 mm from the drill centre and the drill radius is 0.3, so the
  // ring is 0.7 wide. All four sides are equally near, hence the checks on distances from the
  // centre instead of exact points.
  const std::optional<DrillProbe> ring = hit_drill(board, {}, openings, {10, 0.2f}, 0.05);
  ASSERT_TRUE(ring);
  EXPECT_EQ(ring->drill_centre, (Point{10, 0}));
  EXPECT_DOUBLE_EQ(ring->drill_diameter, 0.6);
  EXPECT_NEAR(ring->ring_width, 0.7, 1e-9);
  EXPECT_NEAR(std::hypot(ring->region_point.x - 10, ring->region_point.y), 1.0, 1e-9);
  EXPECT_NEAR(std::hypot(ring->drill_edge_point.x - 10, ring->drill_edge_point.y), 0.3, 1e-9);
}

TEST(PolygonSetGap, OverlapCrossingApartAndHoles) {
  const PolygonSet a = {rect_ring(0, 0, 2, 2)};
  const PolygonSet frame = {rect_ring(0, 0, 10, 10), reversed(rect_ring(0, 0, 6, 6))};
  struct Case {
    const char* name;
    PolygonSet a, b;
    double distance;
    std::optional<Point> point_a, point_b;
  };
  // In the first case b starts with the vertex (0, 0), which lies inside a, and that vertex is
  // reported for both sides. The two crossed bars contain none of each other's corners, so only an
  // edge crossing reveals the overlap. For the shapes apart, the gap runs from x = 1 to x = 4. A
  // ring of one point has no edge to measure, which leaves an infinite distance and points at the
  // origin.
  const Case cases[] = {
      {"first vertex inside", a, {rect_ring(1, 1, 2, 2)}, 0, Point{0, 0}, Point{0, 0}},
      {"edges cross, no vertex inside",
       {rect_ring(0, 0, 4, 1)},
       {rect_ring(0, 0, 1, 4)},
       0,
       Point{0.5, -0.5},
       Point{0.5, -0.5}},
      {"apart", a, {rect_ring(5, 0, 2, 2)}, 3, Point{1, -1}, Point{4, -1}},
      {"in the hole of a frame", a, frame, 2, std::nullopt, std::nullopt},
      {"no edge", a, {{{5, 5}}}, std::numeric_limits<double>::infinity(), Point{0, 0}, Point{0, 0}},
  };
  for (const Case& c : cases) {
    const RingGap g = polygon_set_gap(c.a, c.b);
    EXPECT_DOUBLE_EQ(g.distance, c.distance) << c.name;
    // Inside the frame several places are equally near, 3 - 1 = 2 away, so that case leaves the
    // points open and checks the distance only.
    if (c.point_a) {
      EXPECT_EQ(g.point_a, *c.point_a) << c.name;
    }
    if (c.point_b) {
      EXPECT_EQ(g.point_b, *c.point_b) << c.name;
    }
  }
  // A single point has no edge, the same input for which the gap above is infinite.
  EXPECT_FALSE(has_gap_outline({{{1, 1}}}));
  EXPECT_TRUE(has_gap_outline(a));
}

}  // namespace
}  // namespace kv
