#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "core/geometry/kernel.h"
#include "core/pads/pad_geometry.h"
#include "core/pads/paste_pads.h"
#include "gerber_text.h"

namespace kv {
namespace {

using test::draw_path;
using test::flash_at;
using test::gerber_layer;
using test::rect_region;

std::vector<PadRecord> paste(std::string_view body) {
  const GerberLayer layer = gerber_layer(body);
  EXPECT_TRUE(layer.warnings.empty()) << layer.warnings.front();
  return extract_pads_from_regions(layer, LayerSide::Top);
}

TEST(PastePads, SeparateFlashesAreOnePadEachInRows) {
  const auto pads = paste(
      "%ADD10R,1X2*%\n%ADD11C,0.5*%\n%ADD12O,1X0.5*%\n"
      "D12*\n" +
      flash_at(0, 5) + "D11*\n" + flash_at(5, 0) + "D10*\n" + flash_at(0, 0));
  ASSERT_EQ(pads.size(), 3u);
  struct Want {
    double x, y, w, h;
    PadShape shape;
    std::uint32_t d;
  } want[] = {{0, 0, 1, 2, PadShape::Rectangle, 10},
              {5, 0, 0.5, 0.5, PadShape::Circle, 11},
              {0, 5, 1, 0.5, PadShape::Obround, 12}};
  for (std::size_t i = 0; i < 3; ++i) {
    const PadRecord& p = pads[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(p.id, i + 1);
    EXPECT_EQ(p.side, LayerSide::Top);
    EXPECT_EQ(p.source, PadSource::Flash);
    EXPECT_EQ(p.shape, want[i].shape);
    EXPECT_EQ(p.object_count, 1u);
    ASSERT_TRUE(p.aperture);
    EXPECT_EQ(p.aperture->d_code, want[i].d);
    EXPECT_NEAR(p.center.x, want[i].x, 1e-6);
    EXPECT_NEAR(p.center.y, want[i].y, 1e-6);
    EXPECT_NEAR(p.width, want[i].w, 1e-3);
    EXPECT_NEAR(p.height, want[i].h, 1e-3);
    EXPECT_EQ(p.rotation_deg, 0.0);
    EXPECT_GT(ring_signed_area(p.outline), 0.0);
  }
  EXPECT_NEAR(pads[0].area, 2.0, 1e-9);
  EXPECT_NEAR(pads[0].perimeter, 6.0, 1e-9);
}

TEST(PastePads, OverlappingFlashesMergeIntoOnePad) {
  const auto pads = paste("%ADD10C,1*%\n%ADD11C,0.8*%\nD10*\n" + flash_at(0, 0) + "D11*\n" +
                          flash_at(0.6, 0) + "D10*\n" + flash_at(10, 0));
  ASSERT_EQ(pads.size(), 2u);
  EXPECT_EQ(pads[0].source, PadSource::MergedFlash);
  EXPECT_EQ(pads[0].shape, PadShape::Custom);
  EXPECT_EQ(pads[0].object_count, 2u);
  ASSERT_TRUE(pads[0].aperture);
  EXPECT_EQ(pads[0].aperture->d_code, 10u);
  EXPECT_NEAR(pads[0].width, 0.5 + 0.6 + 0.4, 1e-3);
  EXPECT_EQ(pads[1].source, PadSource::Flash);
}

TEST(PastePads, RegionsDrawsAndMixturesAreClassifiedBySource) {
  const auto pads =
      paste("%ADD10C,0.4*%\n%ADD11R,0.6X0.6*%\n" + rect_region(0, 0, 1.2, 0.8) +  // region only
            "D10*\n" + draw_path({{5, 0}, {6, 0}}) +                              // draw only
            "D11*\n" + flash_at(10, 0) + rect_region(10.5, 0, 0.8, 0.4) +         // flash + region
            "D11*\n" + flash_at(15, 0) + "D10*\n" + draw_path({{15, 0}, {16, 0}}));  // flash + draw
  ASSERT_EQ(pads.size(), 4u);
  EXPECT_EQ(pads[0].source, PadSource::Region);
  EXPECT_FALSE(pads[0].aperture);
  EXPECT_EQ(pads[0].rotation_deg, 0.0);
  EXPECT_EQ(pads[1].source, PadSource::Draw);
  EXPECT_FALSE(pads[1].aperture);
  EXPECT_EQ(pads[2].source, PadSource::Composite);
  EXPECT_EQ(pads[3].source, PadSource::Composite);
  for (const PadRecord& p : pads) EXPECT_EQ(p.shape, PadShape::Custom);
  // With a flash among its objects a pad takes that flash's aperture.
  ASSERT_TRUE(pads[2].aperture);
  EXPECT_EQ(pads[2].aperture->d_code, 11u);
  EXPECT_EQ(pads[2].object_count, 2u);
}

TEST(PastePads, ClearFlashCutsAHole) {
  const auto pads =
      paste("%ADD10C,0.5*%\n" + rect_region(0, 0, 2, 2) + "%LPC*%\nD10*\n" + flash_at(0, 0));
  ASSERT_EQ(pads.size(), 1u);
  const PadRecord& p = pads[0];
  ASSERT_EQ(p.holes.size(), 1u);
  EXPECT_LT(ring_signed_area(p.holes[0]), 0.0);
  const double hole_area = std::abs(ring_signed_area(p.holes[0]));
  EXPECT_NEAR(hole_area, std::numbers::pi * 0.0625, 1e-3);
  EXPECT_NEAR(p.area, 4.0 - hole_area, 1e-9);
  EXPECT_NEAR(p.perimeter, 8.0 + ring_perimeter(p.holes[0]), 1e-9);
  // Only dark objects are matched: the clear flash does not make it a composite.
  EXPECT_EQ(p.source, PadSource::Region);
  EXPECT_EQ(p.object_count, 1u);
}

TEST(PastePads, AttributesComeFromTheFirstMatchedObjectThatHasThem) {
  const auto pads = paste(
      "%ADD10C,1*%\nD10*\n"
      "%TO.C,R1*%\n%TO.P,R1,1*%\n" +
      flash_at(0, 0) + "%TD*%\n%TO.N,GND*%\n" + flash_at(0.5, 0) + "%TD*%\n%TO.C,*%\n" +
      flash_at(5, 0) + "%TD*%\n" + flash_at(10, 0));
  ASSERT_EQ(pads.size(), 3u);
  EXPECT_EQ(pads[0].component, "R1");
  EXPECT_EQ(pads[0].pin, "R1,1");
  EXPECT_EQ(pads[0].net, "GND");     // from the second flash of the merged pad
  EXPECT_EQ(pads[1].component, "");  // present, empty
  EXPECT_FALSE(pads[1].pin);
  EXPECT_FALSE(pads[2].component);
  EXPECT_FALSE(pads[2].net);
}

TEST(PastePads, ObjectsSpanningTooManyCellsMatchNothing) {
  // 500 mm long: 250 cells of 2 mm, more than the index takes.
  const auto pads = paste("%TO.C,U1*%\n" + rect_region(250, 0, 500, 1));
  ASSERT_EQ(pads.size(), 1u);
  EXPECT_EQ(pads[0].source, PadSource::Composite);
  EXPECT_EQ(pads[0].object_count, 0u);
  EXPECT_FALSE(pads[0].component);
  EXPECT_FALSE(pads[0].aperture);
}

TEST(PastePads, RowsAreTakenToAThousandthOfAMillimetre) {
  const auto pads = paste("%ADD10C,0.1*%\nD10*\n" + flash_at(0, 1.0006) + flash_at(5, 1.0004) +
                          flash_at(1, 0.9996));
  ASSERT_EQ(pads.size(), 3u);
  EXPECT_NEAR(pads[0].center.x, 1, 1e-6);
  EXPECT_NEAR(pads[1].center.x, 5, 1e-6);
  EXPECT_NEAR(pads[2].center.x, 0, 1e-6);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(pads[i].id, i + 1);
}

TEST(PastePads, TinyShapesAndEmptyLayersGiveNoPads) {
  EXPECT_TRUE(paste("").empty());
  EXPECT_TRUE(paste("%ADD10C,0.005*%\nD10*\n" + flash_at(0, 0)).empty());  // 2e-5 mm²
}

// Turned pads close together have overlapping boxes but do not touch: each stays a single
// flash with its own pin, measured in its own frame.
TEST(PastePads, TurnedNeighboursStaySeparatePadsWithTheirOwnAttributes) {
  std::string body = "%ADD10R,0.3X1.5*%\nD10*\n%LR45*%\n";
  for (int i = 0; i < 3; ++i)
    body += "%TO.P,U1," + std::to_string(i + 1) + "*%\n" + flash_at(0.6 * i, 0);
  const auto pads = paste(body);
  ASSERT_EQ(pads.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(pads[i].source, PadSource::Flash);
    EXPECT_EQ(pads[i].shape, PadShape::Rectangle);
    EXPECT_EQ(pads[i].object_count, 1u);
    EXPECT_EQ(pads[i].pin, "U1," + std::to_string(i + 1));
    EXPECT_DOUBLE_EQ(pads[i].rotation_deg, 45.0);
    EXPECT_NEAR(pads[i].width, 0.3, 1e-6);
    EXPECT_NEAR(pads[i].height, 1.5, 1e-6);
  }
}

// One flash of a macro that holds thousands of separate primitives (some CAD tools write a
// whole fine-pitch array so): every primitive is a pad of its own, found without testing
// every primitive against every pad.
TEST(PastePads, MacroFlashOfThousandsOfPrimitivesGivesAPadEach) {
  constexpr int kSide = 60;  // 3600 primitives, 0.3 x 0.2 mm at a 0.5 mm pitch
  std::string body = "%AMARRAY*\n";
  for (int i = 0; i < kSide * kSide; ++i)
    body += fmt::format("21,1,0.3,0.2,{:.1f},{:.1f},0*\n", (i % kSide) * 0.5, (i / kSide) * 0.5);
  body += "%\n%ADD10ARRAY*%\nD10*\n" + flash_at(10, 20);
  const auto pads = paste(body);
  ASSERT_EQ(pads.size(), static_cast<std::size_t>(kSide * kSide));
  for (std::size_t i = 0; i < pads.size(); ++i) {
    const PadRecord& p = pads[i];
    SCOPED_TRACE(i);
    ASSERT_EQ(p.object_count, 1u);
    ASSERT_EQ(p.source, PadSource::Flash);
    ASSERT_NEAR(p.center.x, 10 + static_cast<double>(i % kSide) * 0.5, 1e-6);
    ASSERT_NEAR(p.center.y, 20 + static_cast<double>(i / kSide) * 0.5, 1e-6);
    ASSERT_NEAR(p.area, 0.06, 1e-9);
  }
}

// The frame a pad reports must describe it: its outline's extents along the turned axes are
// its width and height.
void expect_frame_fits(const PadRecord& p, double w, double h) {
  const FrameExtent e = ring_extent_in_frame(p.outline, p.rotation_deg);
  EXPECT_NEAR(e.width, p.width, 1e-6);
  EXPECT_NEAR(e.height, p.height, 1e-6);
  const double lo = std::min(p.width, p.height), hi = std::max(p.width, p.height);
  EXPECT_NEAR(lo, std::min(w, h), 1e-3);
  EXPECT_NEAR(hi, std::max(w, h), 1e-3);
}

TEST(PastePads, TurnedAperturesAreMeasuredInThePadFrame) {
  const auto pads = paste(
      "%AMROT30*21,1,2,0.5,0,0,30*%\n%ADD20ROT30*%\n%ADD21R,1X2*%\n"
      "D20*\n" +
      flash_at(0, 0) +                       // turned inside its macro
      "%LR90*%\nD21*\n" + flash_at(10, 0) +  // a quarter turn
      "%LR20*%\nD20*\n" + flash_at(20, 0));  // both: 50 degrees in all
  ASSERT_EQ(pads.size(), 3u);
  EXPECT_NE(pads[0].rotation_deg, 0.0);
  expect_frame_fits(pads[0], 2, 0.5);
  EXPECT_NEAR(std::fmod(pads[0].rotation_deg + 360.0, 90.0), 30.0, 1e-3);

  EXPECT_DOUBLE_EQ(pads[1].rotation_deg, 90.0);
  EXPECT_NEAR(pads[1].width, 1, 1e-6);  // along the turned x axis
  EXPECT_NEAR(pads[1].height, 2, 1e-6);

  expect_frame_fits(pads[2], 2, 0.5);
  EXPECT_NEAR(std::fmod(pads[2].rotation_deg + 360.0, 90.0), 50.0, 1e-3);
}

}  // namespace
}  // namespace kv
