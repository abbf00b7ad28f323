#include "core/board/parse_cost.h"

#include <string>

#include <gtest/gtest.h>

namespace kv {
namespace {

// What a parse costs: eleven bytes' worth for each draw or flash, beside the bytes; no cost
// passes the bound for a file not yet read.
TEST(EstimatedParseCost, BytesAndElevenForEachObjectUpToTheBound) {
  struct Case {
    const char* what;
    std::string text;
    std::uint64_t objects;
  } cases[] = {
      {"nothing", "", 0},
      {"a stroke", "X100Y200D02*X300Y400D01*", 1},
      {"a region", "G36*X1Y1D02*X9Y1D01*X9Y9D01*X1Y9D01*G37*", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(estimated_parse_cost(c.text), c.text.size() + 11 * c.objects) << c.what;
  }
  const std::string dense = "X1Y1D03*";  // 8 bytes and an object: more than 12
  EXPECT_EQ(estimated_parse_cost(dense), max_parse_cost(dense.size()));
}

}  // namespace
}  // namespace kv
