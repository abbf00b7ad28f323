#include "rules/templates.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "compare_support.h"
#include "core/geometry/kernel.h"
#include "ring_match.h"

namespace kv {
namespace {

using test::rings_near;
using test::square_pad;
using T = ApertureTemplate;

// The icon pad: 2 x 1.4 mm at the origin.
PadRecord sample_pad() { return square_pad(1, {0, 0}, 2, 1.4); }

// A pad off the origin, turned by 30°.
PadRecord turned_pad() {
  PadRecord p = square_pad(1, {12.5, -4.25}, 1.6, 0.9);
  p.rotation_deg = 30;
  return p;
}

Ring rect(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

PolygonSet build(T t, TemplateParams p = {}) { return build_template_shape(sample_pad(), t, p); }

constexpr double kTol = 2e-6;  // the polygon library works on a 1-nm grid

struct ShapeCase {
  T t;
  TemplateParams params;
  PolygonSet expected;
};

// Worked by hand on the 2 x 1.4 pad with the preview values (depth 32 %, width 82 %,
// corner 0.28, gap 0.22): W/2 = 1, H/2 = 0.7, notch depth L = 0.64.
TEST(Templates, PolygonTemplatesOnTheSamplePad) {
  const double v = 0.574 * 0.64 / 0.65;     // V edge where it crosses x = 1
  const double bow = 0.82 * 0.224 / 0.234;  // bow-tie edge where it crosses y = ±0.7
  const std::vector<ShapeCase> cases = {
      {T::VNotch, {}, {{{-1, -0.7}, {1, -0.7}, {1, -v}, {0.36, 0}, {1, v}, {1, 0.7}, {-1, 0.7}}}},
      {T::BowTie,
       {},
       {{{-1, -0.7},
         {-bow, -0.7},
         {0, -0.476},
         {bow, -0.7},
         {1, -0.7},
         {1, 0.7},
         {bow, 0.7},
         {0, 0.476},
         {-bow, 0.7},
         {-1, 0.7}}}},
      {T::UNotch,
       {},
       {{{-1, -0.7},
         {1, -0.7},
         {1, -0.4305},
         {0.36, -0.4305},
         {0.36, 0.4305},
         {1, 0.4305},
         {1, 0.7},
         {-1, 0.7}}}},
      {T::ChamferedRect,
       {},
       {{{-0.72, -0.7},
         {0.72, -0.7},
         {1, -0.42},
         {1, 0.42},
         {0.72, 0.7},
         {-0.72, 0.7},
         {-1, 0.42},
         {-1, -0.42}}}},
      {T::Diamond, {}, {{{0, -0.7}, {1, 0}, {0, 0.7}, {-1, 0}}}},
      {T::WindowFrame,
       {},
       {rect(-1, -0.7, 1, 0.7), {{-0.32, -0.224}, {-0.32, 0.224}, {0.32, 0.224}, {0.32, -0.224}}}},
      {T::SplitInTwo, {}, {rect(-1, -0.7, -0.11, 0.7), rect(0.11, -0.7, 1, 0.7)}},
      {T::AntiTombstone, {}, {{{-1.048, -0.7}, {1, -0.5992}, {1, 0.5992}, {-1.048, 0.7}}}},
      {T::DoubleChamfer,
       template_preview_params(T::DoubleChamfer),
       {{{-1, -0.7}, {0.36, -0.7}, {1, -0.252}, {1, 0.252}, {0.36, 0.7}, {-1, 0.7}}}},
      {T::CornerChamfer,
       template_preview_params(T::CornerChamfer),
       {{{-1, -0.7}, {1, -0.7}, {1, 0.112}, {0.36, 0.7}, {-1, 0.7}}}},
      {T::HNotch,
       {},
       {{{-1, -0.7},
         {-0.533, -0.7},
         {-0.533, -0.48496},
         {0.533, -0.48496},
         {0.533, -0.7},
         {1, -0.7},
         {1, 0.7},
         {0.533, 0.7},
         {0.533, 0.48496},
         {-0.533, 0.48496},
         {-0.533, 0.7},
         {-1, 0.7}}}},
      // Curved templates from the kernel's own shapes.
      {T::CircleOpening, {}, {circle_polygon(0, 0, 1.4)}},
      {T::ObroundOpening, {}, {obround_ring(0, 0, 2, 1.4)}},
      {T::RoundedRect, {}, {rounded_rect_ring(0, 0, 2, 1.4, 0.28)}},
      {T::EccentricCircle, {}, {circle_polygon(-0.13632, 0, 1.148)}},
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(template_label(c.t));
    EXPECT_TRUE(rings_near(build(c.t, c.params), c.expected, kTol));
  }
}

TEST(Templates, GridDShapeArchAndCNotchOnTheSamplePad) {
  // 2 x 2 cells of 0.89 x 0.59 with 0.22 gaps and corner radius 0.4 x 0.28, kept apart.
  const PolygonSet grid = build(T::GridArray);
  const PolygonSet cells = {rounded_rect_ring(-0.555, -0.405, 0.89, 0.59, 0.112),
                            rounded_rect_ring(-0.555, 0.405, 0.89, 0.59, 0.112),
                            rounded_rect_ring(0.555, -0.405, 0.89, 0.59, 0.112),
                            rounded_rect_ring(0.555, 0.405, 0.89, 0.59, 0.112)};
  EXPECT_TRUE(rings_near(grid, cells, 1e-12));
  // Column by column, rows inside.
  const BBox first = ring_bbox(grid[0]);
  const BBox second = ring_bbox(grid[1]);
  EXPECT_NEAR((first.min_x + first.max_x) / 2, -0.555, 1e-12);
  EXPECT_NEAR((first.min_y + first.max_y) / 2, -0.405, 1e-12);
  EXPECT_NEAR((second.min_x + second.max_x) / 2, -0.555, 1e-12);
  EXPECT_NEAR((second.min_y + second.max_y) / 2, 0.405, 1e-12);

  // D: the circle of radius 0.7 cut flat at x = -0.476.
  const PolygonSet d = build(T::DShape);
  ASSERT_EQ(d.size(), 1u);
  const BBox db = ring_bbox(d[0]);
  EXPECT_NEAR(db.min_x, -0.476, kTol);
  EXPECT_NEAR(db.max_x, 0.7, kTol);
  const double cap = 0.49 * std::acos(0.476 / 0.7) - 0.476 * std::sqrt(0.49 - 0.476 * 0.476);
  EXPECT_NEAR(polygons_area(d), std::numbers::pi * 0.49 - cap, 2e-3);

  // Arch: flat back, half-ellipse front reaching x = 1 at y = 0, 19 points.
  const PolygonSet arch = build(T::Arch);
  ASSERT_EQ(arch.size(), 1u);
  EXPECT_EQ(arch[0].size(), 19u);
  EXPECT_TRUE(std::any_of(arch[0].begin(), arch[0].end(), [](Point p) {
    return std::fabs(p.x - 1) < kTol && std::fabs(p.y) < kTol;
  }));
  EXPECT_NEAR(polygons_area(arch), 1.3 * 1.4 + 0.5 * 0.49 * 16 * std::sin(std::numbers::pi / 16),
              kTol);

  // C notch: a half ellipse 0.64 deep and 2 x 0.41328 wide out of the front edge.
  const PolygonSet cn = build(T::CNotch);
  ASSERT_EQ(cn.size(), 1u);
  EXPECT_TRUE(std::any_of(cn[0].begin(), cn[0].end(), [](Point p) {
    return std::fabs(p.x - 0.36) < kTol && std::fabs(p.y) < kTol;
  }));
  EXPECT_NEAR(polygons_area(cn), 2.8 - 0.5 * 0.64 * 0.41328 * 24 * std::sin(std::numbers::pi / 24),
              1e-5);
}

TEST(Templates, DiagonalGratingCutsBarsAt45Degrees) {
  TemplateParams p;
  p.columns = 3;
  const PolygonSet g = build(T::DiagonalGrating, p);
  // Three bars 0.22 wide across the whole pad leave four pieces.
  EXPECT_EQ(g.size(), 4u);
  const double delta = std::hypot(2.0, 1.4);
  // Every point of every piece lies outside the bars (v = (y - x)/√2 off each bar's band).
  for (const Ring& r : g) {
    for (const Point& q : r) {
      const double vv = (q.y - q.x) / std::numbers::sqrt2;
      for (int n = 1; n <= 3; ++n) {
        const double z = delta * n / 4 - delta / 2;
        EXPECT_FALSE(std::fabs(vv - z) < 0.11 - kTol) << q.x << ", " << q.y;
      }
    }
  }
}

struct SameCase {
  const char* what;
  T t;
  TemplateParams a, b;
};

TemplateParams with(void (*f)(TemplateParams&)) {
  TemplateParams p;
  f(p);
  return p;
}

TEST(Templates, OutOfRangeParametersActAsTheirLimits) {
  const std::vector<SameCase> cases = {
      {"size 500 % is 200 %", T::VNotch, with([](TemplateParams& p) { p.size_pct = 500; }),
       with([](TemplateParams& p) { p.size_pct = 200; })},
      {"size 5 % is 20 %", T::Diamond, with([](TemplateParams& p) { p.size_pct = 5; }),
       with([](TemplateParams& p) { p.size_pct = 20; })},
      {"depth 0 % is 5 %", T::VNotch, with([](TemplateParams& p) { p.depth_pct = 0; }),
       with([](TemplateParams& p) { p.depth_pct = 5; })},
      {"depth 100 % is 85 %", T::UNotch, with([](TemplateParams& p) { p.depth_pct = 100; }),
       with([](TemplateParams& p) { p.depth_pct = 85; })},
      {"width 10 % is 20 %", T::VNotch, with([](TemplateParams& p) { p.width_pct = 10; }),
       with([](TemplateParams& p) { p.width_pct = 20; })},
      {"mm depth below 0.02 is 0.02", T::VNotch, with([](TemplateParams& p) {
         p.depth_in_mm = true;
         p.depth_mm = -1;
       }),
       with([](TemplateParams& p) {
         p.depth_in_mm = true;
         p.depth_mm = 0.02;
       })},
      {"not-a-number depth is the lower limit", T::VNotch,
       with([](TemplateParams& p) { p.depth_pct = std::nan(""); }),
       with([](TemplateParams& p) { p.depth_pct = 5; })},
      {"rows 12 is 8, columns 0 is 1", T::GridArray, with([](TemplateParams& p) {
         p.columns = 0;
         p.rows = 12;
       }),
       with([](TemplateParams& p) {
         p.columns = 1;
         p.rows = 8;
       })},
  };
  for (const SameCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(rings_near(build(c.t, c.a), build(c.t, c.b), 0.0));
  }
  // The one-sided chamfers take the raw width: 10 % is not 20 %, and 0 % gives a pentagon.
  EXPECT_FALSE(
      rings_near(build(T::DoubleChamfer, with([](TemplateParams& p) { p.width_pct = 10; })),
                 build(T::DoubleChamfer, with([](TemplateParams& p) { p.width_pct = 20; })), kTol));
  EXPECT_TRUE(rings_near(build(T::DoubleChamfer, with([](TemplateParams& p) { p.width_pct = 0; })),
                         {{{-1, -0.7}, {0.36, -0.7}, {1, 0}, {0.36, 0.7}, {-1, 0.7}}}, kTol));
}

TEST(Templates, GridCountsAndPlainCells) {
  TemplateParams p;
  p.columns = 0;
  p.rows = 12;
  p.corner_mm = 0;
  const PolygonSet g = build(T::GridArray, p);
  ASSERT_EQ(g.size(), 8u);
  for (const Ring& r : g) {
    EXPECT_EQ(r.size(), 4u);
    const BBox b = ring_bbox(r);
    EXPECT_NEAR(b.min_x, -1, 1e-12);
    EXPECT_NEAR(b.max_x, 1, 1e-12);
  }
  // One cell only: united like any other template, not left as a loose ring.
  p.rows = 1;
  EXPECT_TRUE(rings_near(build(T::GridArray, p), {rect(-1, -0.7, 1, 0.7)}, kTol));
}

TEST(Templates, DirectionAndRotationPlaceTheFeature) {
  // V notch on a 1 x 0.5 pad facing up: the notch is cut into the top edge.
  TemplateParams up;
  up.direction = TemplateDirection::Up;
  const PolygonSet v = build_template_shape(square_pad(1, {0, 0}, 1, 0.5), T::VNotch, up);
  ASSERT_EQ(v.size(), 1u);
  const BBox b = ring_bbox(v[0]);
  EXPECT_NEAR(b.min_x, -0.5, kTol);
  EXPECT_NEAR(b.max_y, 0.25, kTol);
  EXPECT_TRUE(std::any_of(v[0].begin(), v[0].end(), [](Point p) {
    return std::fabs(p.x) < kTol && std::fabs(p.y - (0.25 - 0.32 * 0.5)) < kTol;
  }));

  // A directional template facing Up on a turned w x h pad is the template facing Right on an
  // upright h x w pad, turned by 90° + the pad's rotation; facing Left on a 30° pad, 210°.
  const PadRecord pad = turned_pad();
  const PadRecord upright = square_pad(1, {0, 0}, pad.height, pad.width);
  for (T t : {T::VNotch, T::Arch, T::EccentricCircle, T::CNotch}) {
    SCOPED_TRACE(template_label(t));
    EXPECT_TRUE(rings_near(build_template_shape(pad, t, up),
                           place_at_pad(build_template_shape(upright, t, {}), 120, pad.center),
                           1e-12));
  }
  TemplateParams left;
  left.direction = TemplateDirection::Left;
  const PadRecord same_dims = square_pad(1, {0, 0}, pad.width, pad.height);
  EXPECT_TRUE(rings_near(
      build_template_shape(pad, T::UNotch, left),
      place_at_pad(build_template_shape(same_dims, T::UNotch, {}), 210, pad.center), 1e-12));
  // Ids 5..12 ignore the direction.
  EXPECT_EQ(build_template_shape(pad, T::ChamferedRect, left),
            build_template_shape(pad, T::ChamferedRect, {}));
}

TEST(Templates, RoundedRectRadiusLimits) {
  TemplateParams p;
  p.corner_mm = 10;
  const PadRecord pad = square_pad(1, {0, 0}, 1, 0.5);
  EXPECT_TRUE(rings_near(build_template_shape(pad, T::RoundedRect, p),
                         {rounded_rect_ring(0, 0, 1, 0.5, 0.225)}, kTol));
  const Ring r = rounded_rect_ring(1, 2, 4, 2, 0.5);
  ASSERT_EQ(r.size(), 24u);
  EXPECT_GT(ring_signed_area(r), 0.0);
  EXPECT_NEAR(r[0].x, 2.5, 1e-12);  // (cx + a, cy - b - ρ)
  EXPECT_NEAR(r[0].y, 1.0, 1e-12);
  EXPECT_NEAR(r[5].x, 3.0, 1e-12);  // end of the first quarter: (cx + a + ρ, cy - b)
  EXPECT_NEAR(r[5].y, 1.5, 1e-12);
  // The radius is held to 0.95 of the half side and to at least 1e-4.
  EXPECT_NEAR(ring_bbox(rounded_rect_ring(0, 0, 4, 2, 5)).max_x, 2.0, 1e-12);
  EXPECT_NEAR(rounded_rect_ring(0, 0, 4, 2, 5)[0].x, 2 - 0.95, 1e-12);
  EXPECT_NEAR(rounded_rect_ring(0, 0, 4, 2, 0)[0].x, 2 - 1e-4, 1e-12);
}

TEST(Templates, TooSmallPadsAreRefused) {
  const PadRecord tiny = square_pad(1, {0, 0}, 0.1, 0.1);
  for (T t : {T::GridArray, T::DiagonalGrating, T::SplitInTwo}) {
    const auto r = try_build_template_shape(tiny, t, {});
    ASSERT_FALSE(r) << template_label(t);
    EXPECT_NE(r.error().find(template_label(t)), std::string::npos);
  }
  TemplateParams mm;
  mm.width_in_mm = true;
  const PadRecord tinier = square_pad(1, {0, 0}, 0.04, 0.04);  // 0.05 after the size floor
  EXPECT_TRUE(try_build_template_shape(tiny, T::EccentricCircle, mm));
  EXPECT_FALSE(try_build_template_shape(tinier, T::EccentricCircle, mm));
  EXPECT_TRUE(try_build_template_shape(tinier, T::EccentricCircle, {}));
  EXPECT_TRUE(try_build_template_shape(tiny, T::VNotch, {}));
  // size_pct shrinks the pad before the check.
  TemplateParams shrunk;
  shrunk.size_pct = 20;
  EXPECT_TRUE(try_build_template_shape(sample_pad(), T::GridArray, {}));
  EXPECT_FALSE(try_build_template_shape(square_pad(1, {0, 0}, 0.5, 0.5), T::GridArray, shrunk));
}

TEST(Templates, PreviewAndPlacement) {
  const std::vector<RingF> d = template_preview(T::Diamond);
  ASSERT_EQ(d.size(), 1u);
  const RingF want = {{0, static_cast<float>(-0.7 / 1.15)},
                      {static_cast<float>(1 / 1.15), 0},
                      {0, static_cast<float>(0.7 / 1.15)},
                      {static_cast<float>(-1 / 1.15), 0}};
  ASSERT_EQ(d[0].size(), 4u);
  bool cyclic = false;
  for (std::size_t s = 0; s < 4 && !cyclic; ++s) {
    cyclic = true;
    for (std::size_t i = 0; i < 4; ++i)
      cyclic = cyclic && std::fabs(d[0][(i + s) % 4].x - want[i].x) < 1e-6f &&
               std::fabs(d[0][(i + s) % 4].y - want[i].y) < 1e-6f;
  }
  EXPECT_TRUE(cyclic);
  for (T t : all_templates()) EXPECT_FALSE(template_preview(t).empty()) << template_label(t);

  EXPECT_EQ(place_at_pad({{{1, 0}}}, 1e-10, {2, 3}), (PolygonSet{{{3, 3}}}));
  const PolygonSet turned = place_at_pad({{{1, 0}, {0, 2}}}, 90, {2, 3});
  EXPECT_NEAR(turned[0][0].x, 2, 1e-12);
  EXPECT_NEAR(turned[0][0].y, 4, 1e-12);
  EXPECT_NEAR(turned[0][1].x, 0, 1e-12);
  EXPECT_NEAR(turned[0][1].y, 3, 1e-12);
}

TEST(Templates, NamesAndIds) {
  EXPECT_EQ(template_label(T::VNotch), "防锡珠 V凹");
  EXPECT_EQ(template_label(T::DoubleChamfer), "单侧切角");
  EXPECT_EQ(template_description(T::HNotch),
            "双侧对称方形内凹（H 形/工字形），适用于大阻容与电感防锡珠");
  EXPECT_EQ(template_from_id(19), T::HNotch);
  EXPECT_EQ(template_from_id(20), std::nullopt);
  for (std::uint8_t i = 0; i < kTemplateCount; ++i) {
    EXPECT_EQ(static_cast<std::uint8_t>(all_templates()[i]), i);
    EXPECT_FALSE(template_label(all_templates()[i]).empty());
  }
  EXPECT_EQ(direction_label(TemplateDirection::Down), "↓");
  EXPECT_EQ(direction_angle_deg(TemplateDirection::Down), 270.0);
}

// What every template must keep, whatever its parameters: a shape that is finite and not
// empty, inside the pad's box (the anti-tombstone shape alone reaches out at its back, by at
// most a fifth of the half width), no more area than the pad, the symmetries of its drawing,
// and turning with the pad.
struct Traits {
  T t;
  bool directional;    // the direction turns it
  bool across_axis;    // mirror image of itself across its direction's axis (y -> -y)
  bool across_normal;  // the same across the normal (x -> -x)
  bool half_turn;      // the same turned by 180°
  bool grows = false;  // reaches out of the pad's box at its back
};

constexpr Traits kTraits[] = {
    {T::VNotch, true, true, false, false},
    {T::BowTie, true, true, true, true},
    {T::UNotch, true, true, false, false},
    {T::Arch, true, true, false, false},
    {T::DShape, true, true, false, false},
    {T::RoundedRect, false, true, true, true},
    {T::ChamferedRect, false, true, true, true},
    {T::Diamond, false, true, true, true},
    {T::CircleOpening, false, true, true, true},
    {T::ObroundOpening, false, true, true, true},
    {T::GridArray, false, true, true, true},
    {T::DiagonalGrating, false, false, false, true},
    {T::WindowFrame, false, true, true, true},
    {T::SplitInTwo, true, true, true, true},
    {T::EccentricCircle, true, true, false, false},
    {T::AntiTombstone, true, true, false, false, true},
    {T::DoubleChamfer, true, true, false, false},
    {T::CornerChamfer, true, false, false, false},
    {T::CNotch, true, true, false, false},
    {T::HNotch, true, true, true, true},
};

// Area covered by one set and not the other, mm².
double xor_area(const PolygonSet& a, const PolygonSet& b) {
  return polygons_area(subtract_polygons(a, b)) + polygons_area(subtract_polygons(b, a));
}

// The set mapped point by point (sx, sy = ±1), each ring kept in its orientation.
PolygonSet mirrored(const PolygonSet& s, double sx, double sy) {
  PolygonSet out;
  for (const Ring& r : s) {
    Ring m;
    for (const Point& q : r) m.push_back({sx * q.x, sy * q.y});
    if (sx * sy < 0) std::reverse(m.begin(), m.end());
    out.push_back(std::move(m));
  }
  return out;
}

TEST(Templates, EveryTemplateKeepsItsShapeProperties) {
  ASSERT_EQ(std::size(kTraits), kTemplateCount);
  TemplateParams in_mm;
  in_mm.depth_in_mm = in_mm.width_in_mm = true;
  in_mm.depth_mm = 0.2;
  in_mm.width_mm = 0.3;
  in_mm.columns = 3;
  const std::pair<double, double> sizes[] = {{2.0, 1.4}, {0.6, 1.6}};
  constexpr double tol = 1e-6;  // mm and mm²: the polygon library works on a 1-nm grid
  for (const Traits& tr : kTraits) {
    for (const TemplateParams& params : {template_preview_params(tr.t), in_mm}) {
      for (const auto& [w, h] : sizes) {
        SCOPED_TRACE(fmt::format("{} on {} x {}{}", template_label(tr.t), w, h,
                                 params.depth_in_mm ? ", sizes in mm" : ""));
        const PolygonSet s = build_template_shape(square_pad(1, {0, 0}, w, h), tr.t, params);
        ASSERT_FALSE(s.empty());
        for (const Ring& r : s) {
          EXPECT_GE(r.size(), 3u);
          for (const Point& q : r) EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y));
        }
        const double area = polygons_area(s);
        EXPECT_GT(area, 0.01 * w * h);
        EXPECT_LE(area, w * h + tol);

        BBox box;
        for (const Ring& r : s) bbox_add(box, ring_bbox(r));
        EXPECT_GE(box.min_x, -w / 2 * (tr.grows ? 1.2 : 1.0) - tol);
        EXPECT_LE(box.max_x, w / 2 + tol);
        EXPECT_GE(box.min_y, -h / 2 - tol);
        EXPECT_LE(box.max_y, h / 2 + tol);

        // Symmetric within what the polygon of a circle leaves (an odd number of points is
        // not its own mirror image); a template that is not differs far more.
        auto symmetric = [&](double sx, double sy) {
          const double d = xor_area(s, mirrored(s, sx, sy));
          EXPECT_FALSE(d > 5e-3 * area && d < 1e-2 * area) << "neither: " << d;
          return d <= 5e-3 * area;
        };
        EXPECT_EQ(symmetric(1, -1), tr.across_axis);
        EXPECT_EQ(symmetric(-1, 1), tr.across_normal);
        EXPECT_EQ(symmetric(-1, -1), tr.half_turn);

        // The pad turned by 30° about another centre turns and moves the shape with it.
        PadRecord turned = square_pad(1, {12.5, -4.25}, w, h);
        turned.rotation_deg = 30;
        EXPECT_LT(xor_area(build_template_shape(turned, tr.t, params),
                           place_at_pad(s, 30, turned.center)),
                  tol);
        // Facing left is facing right turned half round; a template without a direction
        // ignores it.
        TemplateParams left = params;
        left.direction = TemplateDirection::Left;
        const PolygonSet l = build_template_shape(square_pad(1, {0, 0}, w, h), tr.t, left);
        EXPECT_LT(xor_area(l, tr.directional ? mirrored(s, -1, -1) : s), tol);
      }
    }
  }
}

}  // namespace
}  // namespace kv
