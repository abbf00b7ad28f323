#include <gtest/gtest.h>

#include "core/pads/pad_record.h"
#include "core/pads/pad_shape_json.h"

namespace kv {
namespace {

TEST(PadShapeJson, WritesAndReadsEveryNameAndRejectsOthers) {
  for (PadShape s : {PadShape::Circle, PadShape::Rectangle, PadShape::RoundedRectangle,
                     PadShape::Obround, PadShape::Polygon, PadShape::Custom}) {
    const nlohmann::json j = s;
    ASSERT_TRUE(j.is_string());
    EXPECT_EQ(j.get<std::string>(), pad_shape_name(s));
    EXPECT_EQ(j.get<PadShape>(), s);
  }
  EXPECT_EQ(nlohmann::json("RoundedRectangle").get<PadShape>(), PadShape::RoundedRectangle);
  EXPECT_EQ(*pad_shape_from_json(nlohmann::json::parse(R"({"Circle": null})")), PadShape::Circle);

  for (const char* bad : {R"("circle")", R"("")", R"(3)", R"({"Circle": 1})",
                          R"({"Circle": null, "Custom": null})", R"({"Round": null})"}) {
    const auto r = pad_shape_from_json(nlohmann::json::parse(bad));
    ASSERT_FALSE(r) << bad;
    EXPECT_NE(r.error().find("`RoundedRectangle`"), std::string::npos) << r.error();
  }
  EXPECT_THROW(nlohmann::json("circle").get<PadShape>(), nlohmann::json::exception);
}

TEST(PadNames, AreTheVariantNames) {
  EXPECT_EQ(pad_source_name(PadSource::MergedFlash), "MergedFlash");
  EXPECT_EQ(pad_source_name(PadSource::Composite), "Composite");
  EXPECT_EQ(pad_shape_from_name("Obround"), PadShape::Obround);
  EXPECT_EQ(pad_shape_from_name("obround"), std::nullopt);
}

}  // namespace
}  // namespace kv
