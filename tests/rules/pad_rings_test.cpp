// Turning, carrying and placing rings relative to pads.
#include <gtest/gtest.h>

#include "core/geometry/kernel.h"
#include "ring_match.h"
#include "rules/pad_rings.h"

namespace kv {
namespace {

using test::rings_near;

PadRecord pad_at(double x, double y, double rotation, double w = 1.0, double h = 0.5) {
  PadRecord p;
  p.center = {x, y};
  p.rotation_deg = rotation;
  p.width = w;
  p.height = h;
  return p;
}

TEST(PadRings, RotationAboutThePadCentreIsTheSameTurnAtEveryPadRotation) {
  // A point 1 mm right of the centre turned by 90° lands 1 mm above it, whatever the pad's
  // own rotation; quarter turns are exact, so four of them give the rings back bit for bit.
  const PolygonSet square = {rect_ring(4.0, 3.0, 0.6, 0.2)};
  for (const double pad_rotation : {0.0, 90.0, 37.5, -120.0}) {
    SCOPED_TRACE(pad_rotation);
    const PadRecord pad = pad_at(3.0, 3.0, pad_rotation);
    const PolygonSet turned = rotate_rings_about_pad({{{4.0, 3.0}}}, pad, 90.0);
    EXPECT_NEAR(turned[0][0].x, 3.0, 1e-12);
    EXPECT_NEAR(turned[0][0].y, 4.0, 1e-12);
    PolygonSet r = square;
    for (int i = 0; i < 4; ++i) r = rotate_rings_about_pad(r, pad, 90.0);
    EXPECT_TRUE(rings_near(r, square, pad_rotation == 0.0 || pad_rotation == 90.0 ? 0.0 : 1e-12));
  }
  const PadRecord pad = pad_at(0.0, 0.0, 0.0);
  const PolygonSet thirty = rotate_rings_about_pad({{{2.0, 0.0}}}, pad, 30.0);
  EXPECT_NEAR(thirty[0][0].x, std::sqrt(3.0), 1e-12);
  EXPECT_NEAR(thirty[0][0].y, 1.0, 1e-12);
  EXPECT_EQ(rotate_rings_about_pad(square, pad, 0.0), square);
}

TEST(PadRings, TransferFollowsCentreAndRotation) {
  // An opening 0.3 mm to the right of a pad at 0° arrives 0.3 mm "right" in the target's own
  // frame: above its centre for a pad at 90°.
  const PadRecord source = pad_at(1.0, 1.0, 0.0);
  const PadRecord target = pad_at(10.0, -5.0, 90.0);
  const Ring moved = transfer_ring({{1.3, 1.0}, {1.3, 1.1}}, source, target);
  ASSERT_EQ(moved.size(), 2u);
  EXPECT_NEAR(moved[0].x, 10.0, 1e-12);
  EXPECT_NEAR(moved[0].y, -4.7, 1e-12);
  EXPECT_NEAR(moved[1].x, 9.9, 1e-12);
  EXPECT_NEAR(moved[1].y, -4.7, 1e-12);
  // From a turned pad back to one at 0° undoes the turn.
  const Ring back = transfer_ring(moved, target, source);
  EXPECT_NEAR(back[0].x, 1.3, 1e-12);
  EXPECT_NEAR(back[1].y, 1.1, 1e-12);
}

TEST(PadRings, PlacingLocalRingsTurnsAQuarterOnRequestThenAppliesThePadFrame) {
  const PolygonSet local = {{{0.5, 0.1}}};
  struct Case {
    double rotation;
    bool turn;
    Point expected;
  };
  const Case cases[] = {
      {0.0, false, {2.5, 3.1}},
      {0.0, true, {1.9, 3.5}},    // (x, y) → (−y, x)
      {90.0, false, {1.9, 3.5}},  // the pad's own frame is turned
      {90.0, true, {1.5, 2.9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rotation << " turn " << c.turn);
    const PolygonSet placed = place_local_rings(local, pad_at(2.0, 3.0, c.rotation), c.turn);
    EXPECT_NEAR(placed[0][0].x, c.expected.x, 1e-12);
    EXPECT_NEAR(placed[0][0].y, c.expected.y, 1e-12);
  }
  EXPECT_TRUE(place_local_rings({}, pad_at(1, 1, 0), true).empty());
}

}  // namespace
}  // namespace kv
