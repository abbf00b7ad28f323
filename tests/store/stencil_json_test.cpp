/*
 * Pins the JSON form of stencil settings and of aperture rule lists in both directions: lenient
 * about absent and unknown keys, strict about value types, and exact in the text written and in
 * the error messages. Reading returns either a value or an error text, so the tests check for
 * success before they dereference. Round trips join the two directions: what the writer produces
 * must read back as an equal value.
 */
#include <string>

#include <gtest/gtest.h>

#include "store/stencil_json.h"

namespace kv {
namespace {

// Absent keys are no error: each field starts from its default, which the test checks both as a
// whole and for two literal values, so a changed default shows up here.
TEST(StencilSpecJson, MissingKeysTakeDefaultsAndArraysReadInFieldOrder) {
  auto empty = stencil_spec_from_json("{}");
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_EQ(*empty, StencilSpec{});
  EXPECT_EQ(empty->thickness, 0.12);
  EXPECT_EQ(empty->minAreaRatio, 0.66);

  // An array fills fields by position and may stop early. Here the three numbers land in
  // thickness, shrinkX and shrinkY, and the other seven fields keep their defaults.
  auto arr = stencil_spec_from_json("[0.1, 0.99, 1.01]");
  ASSERT_TRUE(arr) << arr.error();
  StencilSpec want;
  want.thickness = 0.1;
  want.shrinkX = 0.99;
  want.shrinkY = 1.01;
  EXPECT_EQ(*arr, want);

  // Three tolerances at once: an enum value may be a map with one key and a null value, the
  // integer 1 is accepted for a floating-point field, and an unknown key is skipped together with
  // its nested value.
  auto some = stencil_spec_from_json(
      R"({"openMode": {"MergeOnly": null}, "thickness": 1, "extra": [1, {"x": null}]})");
  ASSERT_TRUE(some) << some.error();
  EXPECT_EQ(some->openMode, OpenMode::MergeOnly);
  EXPECT_EQ(some->thickness, 1.0);
}

TEST(StencilSpecJson, WritesEveryKeyInFieldOrder) {
  StencilSpec s;
  s.thickness = 0.1;
  s.openMode = OpenMode::OneToOneExposed;
  s.fullyAutomatic = true;
  auto text = stencil_spec_to_json(s);
  ASSERT_TRUE(text);
  // The text is compared byte for byte, so key order, the two-space indent and the missing final
  // newline are part of the format. Whole numbers in floating-point fields keep a decimal part:
  // 1.0, not 1.
  EXPECT_EQ(*text, R"({
  "thickness": 0.1,
  "shrinkX": 1.0,
  "shrinkY": 1.0,
  "openMode": "OneToOneExposed",
  "fullyAutomatic": true,
  "pinInPaste": false,
  "throughHoleMinDrill": 0.5,
  "maskShrink": 0.0,
  "minAreaRatio": 0.66,
  "minAspectRatio": 1.5
})");
  EXPECT_EQ(*stencil_spec_from_json(*text), s);
}

TEST(StencilSpecJson, BadValuesFailWithTheReaderText) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Columns count from 1 and name the last character of the token that failed: in the second case
  // null fills columns 15 to 18, so the error says 18. A repeated key fails even when both values
  // are equal. In the array case the eleventh element, the 7 at column 57, is one more than the
  // ten fields.
  const Case cases[] = {
      {R"({"openMode": "companyStandard"})",
       "unknown variant `companyStandard`, expected one of `CompanyStandard`, "
       "`OneToOneExposed`, `MergeOnly` at line 1 column 30"},
      {R"({"thickness": null})", "invalid type: null, expected f64 at line 1 column 18"},
      {R"({"pinInPaste": 1})", "invalid type: integer `1`, expected a boolean at line 1 column 16"},
      {R"({"shrinkX": 1, "shrinkX": 1})", "duplicate field `shrinkX` at line 1 column 24"},
      {"null", "invalid type: null, expected struct StencilSpec at line 1 column 4"},
      {"[1, 1, 1, \"MergeOnly\", false, false, 0.5, 0, 0.66, 1.5, 7]",
       "trailing characters at line 1 column 57"},
  };
  for (const Case& c : cases) {
    auto res = stencil_spec_from_json(c.text);
    ASSERT_FALSE(res) << c.text;
    EXPECT_EQ(res.error(), c.error);
  }
}

TEST(ApertureRuleJson, MissingKeysTakeDefaultsAndAreWrittenBackInOrder) {
  // The keys are deliberately out of order, to show that an object is read by name while the
  // output below follows field order. The empty second rule must equal a default one.
  auto rules = rule_list_from_json(R"([
    {"disabled": true, "name": "大焊盘", "unknown": {"a": [1, 2]}, "shapes": [],
     "action": {"Bridge": null}, "scaleX": 100, "maxArea": 9, "priority": -5},
    {}
  ])");
  ASSERT_TRUE(rules) << rules.error();
  ASSERT_EQ(rules->size(), 2u);
  EXPECT_EQ((*rules)[1], ApertureRule{});
  const ApertureRule& r = (*rules)[0];
  EXPECT_EQ(r.action, RuleAction::Bridge);
  // An empty shapes list is kept apart from an absent one: the optional holds a value, and it is
  // written back as [] instead of null.
  ASSERT_TRUE(r.shapes);
  EXPECT_TRUE(r.shapes->empty());
  EXPECT_EQ(r.maxArea, 9.0);
  EXPECT_EQ(r.priority, -5);

  auto text = rule_list_to_json({r});
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, R"([
  {
    "id": "",
    "name": "大焊盘",
    "priority": -5,
    "shapes": [],
    "minLength": null,
    "maxLength": null,
    "minWidth": null,
    "maxWidth": null,
    "maxPitch": null,
    "minArea": null,
    "maxArea": 9.0,
    "action": "Bridge",
    "scaleX": 100.0,
    "scaleY": 100.0,
    "offsetMm": 0.0,
    "cornerRadius": 0.0,
    "notchDepthPct": 20.0,
    "notchWidthPct": 100.0,
    "bridgeCell": 2.0,
    "bridgeWidth": 0.3,
    "requireReview": false,
    "disabled": true
  }
])");

  // Bounds left unset are written as null and must read back as unset. This differs from thickness
  // in the stencil settings, where null is an error.
  ApertureRule with_shapes;
  with_shapes.shapes = std::vector<PadShape>{PadShape::Rectangle, PadShape::RoundedRectangle};
  with_shapes.minLength = 0.8;
  auto back = rule_list_from_json(*rule_list_to_json({with_shapes, ApertureRule{}}));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, (std::vector<ApertureRule>{with_shapes, ApertureRule{}}));
}

TEST(ApertureRuleJson, PadShapesReadByExactNameOrAsASingleKeyMap) {
  const auto ok = rule_list_from_json(
      R"([{"shapes": ["Circle", {"Custom": null}, "RoundedRectangle", "Obround", "Polygon",
          "Rectangle"]}])");
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ((*ok)[0].shapes,
            (std::vector<PadShape>{PadShape::Circle, PadShape::Custom, PadShape::RoundedRectangle,
                                   PadShape::Obround, PadShape::Polygon, PadShape::Rectangle}));
  // Each entry breaks one rule: wrong letter case, empty name, a number for a name, a map value
  // other than null, a map with two keys, and an unknown name in map form.
  for (const char* bad :
       {R"([{"shapes": ["circle"]}])", R"([{"shapes": [""]}])", R"([{"shapes": [3]}])",
        R"([{"shapes": [{"Circle": 1}]}])", R"([{"shapes": [{"Circle": null, "Custom": null}]}])",
        R"([{"shapes": [{"Round": null}]}])"}) {
    EXPECT_FALSE(rule_list_from_json(bad)) << bad;
  }
}

TEST(ApertureRuleJson, OneBadRuleFailsTheList) {
  struct Case {
    const char* text;
    const char* error;
  };
  // No partial list is returned: in the second case the valid first rule is lost along with the
  // bad one. The priority case shows that an integer field refuses 50.0 although its value is
  // whole.
  const Case cases[] = {
      {R"([{"priority": 50.0}])",
       "invalid type: floating point `50.0`, expected i32 at line 1 column 18"},
      {R"([{}, {"action": null}])",
       "invalid type: null, expected enum RuleAction at line 1 column 20"},
      {R"([{"action": {"Bridge": 0}}])",
       "invalid type: integer `0`, expected unit variant at line 1 column 24"},
      {R"([{"shapes": ["Square"]}])",
       "unknown variant `Square`, expected one of `Circle`, `Rectangle`, `RoundedRectangle`, "
       "`Obround`, `Polygon`, `Custom` at line 1 column 21"},
      {R"([{"minArea": "9"}])", "invalid type: string \"9\", expected f64 at line 1 column 16"},
      {"null", "invalid type: null, expected a sequence at line 1 column 4"},
  };
  for (const Case& c : cases) {
    auto res = rule_list_from_json(c.text);
    ASSERT_FALSE(res) << c.text;
    EXPECT_EQ(res.error(), c.error);
  }
}

}  // namespace
}  // namespace kv
