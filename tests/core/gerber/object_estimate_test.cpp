#include "core/gerber/object_estimate.h"

#include <string>

#include <gtest/gtest.h>

namespace kv {
namespace {

std::string repeated(const std::string& text, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

// Draws and flashes outside regions are objects; the points of a region's outline are not.
TEST(EstimatedObjectCount, CountsDrawsAndFlashesOutsideRegions) {
  const std::string stroke = "X100Y200D02*X300Y400D01*";  // one draw
  const std::string flash = "X1000000Y2000000D03*\r\n";
  const std::string region = "G36*X1Y1D02*X9Y1D01*X9Y9D01*X1Y9D01*G37*";
  struct Case {
    const char* what;
    std::string text;
    std::uint64_t objects;
  } cases[] = {
      {"nothing", "", 0},
      {"strokes", repeated(stroke, 50), 50},
      {"flashes", repeated(flash, 30), 30},
      {"regions", repeated(region, 20), 0},
      {"strokes between regions", repeated(region + stroke, 10), 10},
      {"aperture selects and modes are no objects", repeated("G01*D10*D11*", 20), 0},
      // Coordinates without a D code repeat the last operation.
      {"strokes with D01 written once", "X0Y0D02*X1Y1D01*" + repeated("X5Y5*\n", 40), 41},
      {"flashes with D03 written once", "X0Y0D03*" + repeated("Y7*", 25), 26},
      {"moves repeated", "X0Y0D02*" + repeated("X5Y5*", 25), 0},
      {"repeated points of a region", repeated("G36*X1Y1D02*X9Y1D01*X9Y9*X1Y9*G37*", 20), 0},
      {"coordinates in definitions and comments",
       repeated("X1Y1D03*%ADD10R,1X2*%%TO.C,X1*%G04 X1Y1*", 10), 10},
  };
  for (const Case& c : cases) EXPECT_EQ(estimated_object_count(c.text), c.objects) << c.what;
}

// A large file is judged by samples; a sample inside a long region (a copper pour) counts its
// points as no objects, also when the region's end lies past the sample.
TEST(EstimatedObjectCount, SamplesOfALargeFileTellStrokesFromFilledAreas) {
  const std::string strokes = repeated("X100Y200D02*X300Y400D01*", 20'000);
  std::string areas;
  while (areas.size() < strokes.size()) {
    areas += "G36*X1Y1D02*" + repeated("X100Y200D01*", 2'000) + "G37*";
  }
  EXPECT_NEAR(static_cast<double>(estimated_object_count(strokes)), 20'000.0, 1'000.0);
  EXPECT_LT(estimated_object_count(areas), 500u);
}

}  // namespace
}  // namespace kv
