#include <cmath>
#include <limits>
#include <optional>

#include <gtest/gtest.h>

#include "rules/experience.h"
#include "support/stencil_builders.h"

namespace kv {
namespace {

PadRecord pad(double w, double h, PadShape shape = PadShape::Rectangle, Point c = {10, 20},
              double rot = 0.0) {
  return test::rect_pad(1, c.x, c.y, w, h, rot, shape);
}

// An asymmetric outline, so that every turn and mirror shows.
const PolygonSet kLocal = {{{0.4, 0.1}, {-0.3, 0.2}, {-0.4, -0.2}}, {}};

ExperienceEntry entry(double sx, double sy, PadShape shape = PadShape::Rectangle,
                      bool enabled = true, PolygonSet outline = kLocal) {
  return {sx, sy, shape, std::move(outline), "", enabled};
}

void expect_near(const PolygonSet& got, const PolygonSet& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    ASSERT_EQ(got[i].size(), want[i].size()) << "ring " << i;
    for (size_t j = 0; j < got[i].size(); ++j) {
      EXPECT_NEAR(got[i][j].x, want[i][j].x, 1e-12) << "ring " << i << " point " << j;
      EXPECT_NEAR(got[i][j].y, want[i][j].y, 1e-12) << "ring " << i << " point " << j;
    }
  }
}

PolygonSet moved(const PolygonSet& s, Point c) {
  PolygonSet out = s;
  for (Ring& r : out)
    for (Point& p : r) p = {p.x + c.x, p.y + c.y};
  return out;
}

PolygonSet turned(const PolygonSet& s, double deg) {
  const double a = deg * std::acos(-1.0) / 180.0;
  PolygonSet out = s;
  for (Ring& r : out)
    for (Point& p : r)
      p = {p.x * std::cos(a) - p.y * std::sin(a), p.x * std::sin(a) + p.y * std::cos(a)};
  return out;
}

TEST(ExperienceMatch, SizeShapeAndOrientationCases) {
  const std::vector<ExperienceEntry> lib = {entry(1.0, 0.5)};
  const Point c{10, 20};
  // The quarter turn counter-clockwise: (x, y) -> (c.x - y, c.y + x).
  const PolygonSet quarter = {{{10 - 0.1, 20 + 0.4}, {10 - 0.2, 20 - 0.3}, {10 + 0.2, 20 - 0.4}},
                              {}};
  struct Case {
    const char* what;
    PadRecord pad;
    std::optional<PolygonSet> want;
  };
  const Case cases[] = {
      {"same size", pad(1.0, 0.5), moved(kLocal, c)},
      {"inside the tolerance", pad(1.014, 0.486), moved(kLocal, c)},
      {"swapped sizes turn a quarter", pad(0.51, 1.0), quarter},
      {"0.02 too wide", pad(1.02, 0.5), std::nullopt},
      {"0.015 off is outside (strict)", pad(0.985, 0.5), std::nullopt},
      {"other shape", pad(1.0, 0.5, PadShape::Circle), std::nullopt},
      {"NaN size", pad(std::nan(""), 0.5), std::nullopt},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const auto got = match_experience_entry(lib, k.pad);
    ASSERT_EQ(got.has_value(), k.want.has_value());
    if (got) expect_near(*got, *k.want);
  }
}

TEST(ExperienceMatch, FirstEnabledEntryWinsAndDisabledAreSkipped) {
  const PolygonSet a = {{{0, 0}, {1, 0}, {0, 1}}};
  const PolygonSet b = {{{0, 0}, {2, 0}, {0, 2}}};
  const PolygonSet d = {{{0, 0}, {3, 0}, {0, 3}}};
  const std::vector<ExperienceEntry> lib = {
      entry(1.0, 0.5, PadShape::Rectangle, /*enabled=*/false, d),
      entry(0.5, 1.0, PadShape::Rectangle, true, a),  // matches turned
      entry(1.0, 0.5, PadShape::Rectangle, true, b),  // matches straight, but comes later
  };
  const auto got = match_experience_entry(lib, pad(1.0, 0.5, PadShape::Rectangle, {0, 0}));
  ASSERT_TRUE(got);
  expect_near(*got, {{{0, 0}, {0, 1}, {-1, 0}}});
  EXPECT_FALSE(match_experience_entry({lib[0]}, pad(1.0, 0.5)));
  EXPECT_FALSE(match_experience_entry({}, pad(1.0, 0.5)));
}

TEST(ExperienceMatch, RotatedPadsGetTheOpeningOfTheirOwnOrientation) {
  // An entry made on an unturned 1.0 x 0.5 pad: an opening wide along the pad's x axis.
  std::vector<ExperienceEntry> lib;
  const Point c0{5, 5};
  ASSERT_TRUE(
      upsert_experience_entry(lib, pad(1.0, 0.5, PadShape::Rectangle, c0), moved(kLocal, c0), "a"));
  ASSERT_EQ(lib.size(), 1u);
  expect_near(lib[0].localOutline, kLocal);  // at 0 degrees the frame is the board's

  for (double rot : {90.0, 45.0, -30.0, 180.0}) {
    SCOPED_TRACE(rot);
    const Point c{-3, 7};
    const auto got = match_experience_entry(lib, pad(1.0, 0.5, PadShape::Rectangle, c, rot));
    ASSERT_TRUE(got);
    expect_near(*got, moved(turned(kLocal, rot), c));
  }
  // A pad turned 90 degrees stands upright on the board; so must its opening.
  const auto up = match_experience_entry(lib, pad(1.0, 0.5, PadShape::Rectangle, {0, 0}, 90.0));
  ASSERT_TRUE(up);
  const BBox box = polygons_bbox(*up);
  EXPECT_GT(box.max_y - box.min_y, box.max_x - box.min_x);

  // Stored from a turned pad, the outline goes back to the pad's frame and comes out the same
  // on an equal pad elsewhere, also when the sizes are swapped.
  std::vector<ExperienceEntry> lib2;
  const Point c1{1, 2};
  const PolygonSet on_board = moved(turned(kLocal, 30.0), c1);
  ASSERT_TRUE(
      upsert_experience_entry(lib2, pad(1.0, 0.5, PadShape::Obround, c1, 30.0), on_board, "b"));
  expect_near(lib2[0].localOutline, kLocal);
  const auto same = match_experience_entry(lib2, pad(1.0, 0.5, PadShape::Obround, c1, 30.0));
  ASSERT_TRUE(same);
  expect_near(*same, on_board);
  const auto swapped = match_experience_entry(lib2, pad(0.5, 1.0, PadShape::Obround, c1, -60.0));
  ASSERT_TRUE(swapped);
  expect_near(*swapped, on_board);  // the same pad described the other way round
}

TEST(ExperienceUpsert, RoundsSizesAndUpdatesTheFirstEntryOfTheSameKey) {
  struct Case {
    double w, expect;
  };
  for (const Case& k : {Case{0.0625, 0.063}, Case{0.12345, 0.123}, Case{-0.0625, -0.063},
                        Case{1.0004999, 1.0}, Case{2.0, 2.0}}) {
    std::vector<ExperienceEntry> lib;
    ASSERT_TRUE(upsert_experience_entry(lib, pad(k.w, 0.5), {}, "n"));
    EXPECT_EQ(lib.at(0).sizeX, k.expect) << k.w;
    EXPECT_EQ(lib.at(0).sizeY, 0.5);
  }

  std::vector<ExperienceEntry> lib = {entry(1.0, 0.5, PadShape::Rectangle, /*enabled=*/false),
                                      entry(1.0, 0.5)};
  const PolygonSet o = {{{10, 20}, {11, 20}, {10, 21}}};
  ASSERT_TRUE(upsert_experience_entry(lib, pad(1.01, 0.49), o, "人工录入"));
  ASSERT_EQ(lib.size(), 2u);
  EXPECT_TRUE(lib[0].enabled);   // the disabled one was first and is switched on again
  EXPECT_EQ(lib[0].sizeX, 1.0);  // sizes and shape stay
  EXPECT_EQ(lib[0].note, "人工录入");
  expect_near(lib[0].localOutline, {{{0, 0}, {1, 0}, {0, 1}}});
  EXPECT_EQ(lib[1].localOutline, kLocal);

  // No swapped orientation when storing, and another shape is another key.
  ASSERT_TRUE(upsert_experience_entry(lib, pad(0.5, 1.0), o, ""));
  ASSERT_TRUE(upsert_experience_entry(lib, pad(1.0, 0.5, PadShape::Obround), o, ""));
  EXPECT_EQ(lib.size(), 4u);
}

TEST(ExperienceUpsert, RefusesNonFiniteNumbers) {
  std::vector<ExperienceEntry> lib;
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(upsert_experience_entry(lib, pad(std::nan(""), 0.5), {}, ""));
  EXPECT_FALSE(upsert_experience_entry(lib, pad(1.0, inf), {}, ""));
  EXPECT_FALSE(upsert_experience_entry(lib, pad(1.0, 0.5), {{{0, 0}, {inf, 0}, {0, 1}}}, ""));
  EXPECT_TRUE(lib.empty());
}

}  // namespace
}  // namespace kv
