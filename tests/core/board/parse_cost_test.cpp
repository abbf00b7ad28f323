#include "core/board/parse_cost.h"

#include <string>

#include <gtest/gtest.h>

namespace kv {
namespace {

std::string repeated(const std::string& text, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

// What a parse costs: eleven bytes' worth for each draw or flash, beside the bytes; no cost
// passes the bound for a file not yet read.
TEST(EstimatedParseCost, BytesAndElevenForEachObjectUpToTheBound) {
  struct Case {
    const char* what;
    std::string text;
    std::uint64_t objects;
  } cases[] = {
      {"nothing", "", 0},
      {"strokes", repeated("X100Y200D02*X300Y400D01*", 50), 50},
      {"regions", repeated("G36*X1Y1D02*X9Y1D01*X9Y9D01*X1Y9D01*G37*", 20), 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(estimated_parse_cost(c.text), c.text.size() + 11 * c.objects) << c.what;
  }
  const std::string dense = repeated("X1Y1D03*", 30);
  EXPECT_EQ(estimated_parse_cost(dense), max_parse_cost(dense.size()));
}

}  // namespace
}  // namespace kv
