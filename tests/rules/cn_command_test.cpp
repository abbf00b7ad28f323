/*
 * Checks how free Chinese requirement text is turned into a plan of stencil settings. A table
 * pairs each text with the complete expected plan, so a setting picked up by mistake fails as
 * surely as one that is missed. Two smaller tests cover the trimming of the source text and the
 * search for a number behind a keyword, whose stop words and clause ends keep a value from being
 * credited to the wrong setting.
 */
#include "rules/cn_command.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kv {
namespace {

// An unset optional means that the text does not mention the setting, which differs from a value
// of false or 0. Approval has no such third state. The changes are listed in a fixed order (mode,
// mirroring, thickness, spacing, layout), whatever the order in the text.
struct PlanCase {
  const char* text;
  std::optional<OpenMode> open_mode;
  std::optional<bool> mirror_bottom;
  bool approve_all;
  std::optional<double> thickness;
  std::optional<double> panel_spacing;
  std::optional<unsigned> cols;
  std::optional<unsigned> rows;
  std::vector<std::string> changes;
};

// Converts to each of the optional types in the table, so one name serves all columns.
constexpr auto kNone = std::nullopt;

// Sides of a layout are single digits: 12x2 gives nothing, not even 2 × 2 from its tail, yet the
// search goes on and finds 2x5 behind it.
TEST(CnCommand, RequirementTextsGiveTheirPlans) {
  const std::vector<PlanCase> cases = {
      {"拼 2x2，间隔 10mm，反面镜像，厚 0.10，按标准规则开",
       OpenMode::CompanyStandard,
       true,
       false,
       0.10,
       10.0,
       2u,
       2u,
       {"开孔模式 → 标准规则开孔", "底层钢网 → 开启镜像输出", "钢片厚度 → 0.10 mm",
        "拼板边到边间距 → 10.0 mm", "拼板排版 → 2 × 2"}},
      // The first group whose keyword occurs wins.
      {"原图合拼 1:1",
       OpenMode::MergeOnly,
       kNone,
       false,
       kNone,
       kNone,
       kNone,
       kNone,
       {"开孔模式 → 1:1 原图合拼"}},
      {"1：1 露铜开",
       OpenMode::OneToOneExposed,
       kNone,
       false,
       kNone,
       kNone,
       kNone,
       kNone,
       {"开孔模式 → 1:1 露铜开孔"}},
      {"只拼不改孔",
       OpenMode::MergeOnly,
       kNone,
       false,
       kNone,
       kNone,
       kNone,
       kNone,
       {"开孔模式 → 1:1 原图合拼"}},
      // Negations cancel the request they stand before.
      {"取消底层镜像", kNone, false, false, kNone, kNone, kNone, kNone, {"底层钢网 → 关闭镜像"}},
      {"底层不镜像", kNone, false, false, kNone, kNone, kNone, kNone, {"底层钢网 → 关闭镜像"}},
      {"背面镜像：否", kNone, false, false, kNone, kNone, kNone, kNone, {"底层钢网 → 关闭镜像"}},
      {"不镜像", kNone, false, false, kNone, kNone, kNone, kNone, {"底层钢网 → 关闭镜像"}},
      {"顶层不镜像，底层镜像",
       kNone,
       true,
       false,
       kNone,
       kNone,
       kNone,
       kNone,
       {"底层钢网 → 开启镜像输出"}},
      {"不改孔反面镜像",
       OpenMode::MergeOnly,
       true,
       false,
       kNone,
       kNone,
       kNone,
       kNone,
       {"开孔模式 → 1:1 原图合拼", "底层钢网 → 开启镜像输出"}},
      {"一键批准",
       kNone,
       kNone,
       true,
       kNone,
       kNone,
       kNone,
       kNone,
       {"校核动作 → 批准全部待确认开孔"}},
      {"暂不全部批准", kNone, kNone, false, kNone, kNone, kNone, kNone, {}},
      {"不按标准规则开，1:1",
       OpenMode::OneToOneExposed,
       kNone,
       false,
       kNone,
       kNone,
       kNone,
       kNone,
       {"开孔模式 → 1:1 露铜开孔"}},
      // Thickness and spacing: out-of-range values are dropped, a number never crosses into
      // another clause or past another value keyword.
      {"厚度0.5", kNone, kNone, false, kNone, kNone, kNone, kNone, {}},
      {"T=0.12", kNone, kNone, false, 0.12, kNone, kNone, kNone, {"钢片厚度 → 0.12 mm"}},
      {"厚度要求为 0.15mm", kNone, kNone, false, 0.15, kNone, kNone, kNone, {"钢片厚度 → 0.15 mm"}},
      {"厚度未定，间隔0.2",
       kNone,
       kNone,
       false,
       kNone,
       0.2,
       kNone,
       kNone,
       {"拼板边到边间距 → 0.2 mm"}},
      {"厚度未定 间隔8",
       kNone,
       kNone,
       false,
       kNone,
       8.0,
       kNone,
       kNone,
       {"拼板边到边间距 → 8.0 mm"}},
      {"厚度未定，厚度 0.13",
       kNone,
       kNone,
       false,
       0.13,
       kNone,
       kNone,
       kNone,
       {"钢片厚度 → 0.13 mm"}},
      {"板距 60", kNone, kNone, false, kNone, kNone, kNone, kNone, {}},
      {"间距0", kNone, kNone, false, kNone, 0.0, kNone, kNone, {"拼板边到边间距 → 0.0 mm"}},
      // Layouts.
      {"拼板 3*4", kNone, kNone, false, kNone, kNone, 3u, 4u, {"拼板排版 → 3 × 4"}},
      {"3X4", kNone, kNone, false, kNone, kNone, 3u, 4u, {"拼板排版 → 3 × 4"}},
      {"3×4", kNone, kNone, false, kNone, kNone, 3u, 4u, {"拼板排版 → 3 × 4"}},
      {"3 x 4", kNone, kNone, false, kNone, kNone, kNone, kNone, {}},
      {"12x2", kNone, kNone, false, kNone, kNone, kNone, kNone, {}},
      {"12x2 2x5", kNone, kNone, false, kNone, kNone, 2u, 5u, {"拼板排版 → 2 × 5"}},
      {"x2", kNone, kNone, false, kNone, kNone, kNone, kNone, {}},
      {"2x", kNone, kNone, false, kNone, kNone, kNone, kNone, {}},
      {"99999999999999999999999x2", kNone, kNone, false, kNone, kNone, kNone, kNone, {}},
      // Nothing to read.
      {"", kNone, kNone, false, kNone, kNone, kNone, kNone, {}},
      {" \t\u3000\u00A0 ", kNone, kNone, false, kNone, kNone, kNone, kNone, {}},
      {"随便写点什么", kNone, kNone, false, kNone, kNone, kNone, kNone, {}},
  };
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(c.text);
    const CnCommandPlan plan = parse_cn_command(c.text);
    EXPECT_EQ(plan.open_mode, c.open_mode);
    // Compares the optionals themselves, so a refused mirroring (false) and an unmentioned one
    // (unset) are told apart.
    EXPECT_EQ(plan.mirror_bottom, c.mirror_bottom);
    EXPECT_EQ(plan.approve_all, c.approve_all);
    // Asserted rather than expected, because the plan's value is dereferenced next. The number is
    // then compared with a few units of rounding allowed, as it was parsed from decimal text.
    ASSERT_EQ(plan.thickness.has_value(), c.thickness.has_value());
    if (c.thickness) {
      EXPECT_DOUBLE_EQ(*plan.thickness, *c.thickness);
    }
    ASSERT_EQ(plan.panel_spacing.has_value(), c.panel_spacing.has_value());
    if (c.panel_spacing) {
      EXPECT_DOUBLE_EQ(*plan.panel_spacing, *c.panel_spacing);
    }
    EXPECT_EQ(plan.panel_cols, c.cols);
    EXPECT_EQ(plan.panel_rows, c.rows);
    // The strings are compared whole, which also fixes the decimals: 0.10 for a thickness, 10.0
    // for a spacing.
    EXPECT_EQ(plan.changes, c.changes);
  }
}

TEST(CnCommand, SourceTextIsTrimmedOfUnicodeSpace) {
  // The ideographic space and the no-break space are multi-byte in UTF-8, so trimming by single
  // ASCII characters would leave them. The space inside the text stays.
  EXPECT_EQ(parse_cn_command("\u3000 厚 0.1\u00A0\n").source_text, "厚 0.1");
  EXPECT_EQ(parse_cn_command("   ").source_text, "");
}

TEST(CnCommand, NumberAfterKeywordTriesKeywordsInOrder) {
  // The order in this array is the order of preference, not the order in the text.
  constexpr std::array<std::string_view, 2> keys = {"厚度", "t="};
  // An unparsable run passes on to the next keyword.
  EXPECT_EQ(number_after_keyword("厚度0.1.2 t=0.15", keys), 0.15);
  // A lone point is a run without digits and does not parse, so the search moves on to the second
  // keyword.
  EXPECT_EQ(number_after_keyword("厚度. t=0.15", keys), 0.15);
  // The first keyword that has a number wins, even when another comes earlier in the text.
  EXPECT_EQ(number_after_keyword("t=0.2 厚度0.1", keys), 0.1);
  // A leading point is accepted once digits follow it.
  EXPECT_EQ(number_after_keyword("厚度 .5", keys), 0.5);
  EXPECT_EQ(number_after_keyword("没有关键字 0.1", keys), std::nullopt);
  // Clause ends and stop words bound the search.
  EXPECT_EQ(number_after_keyword("厚度；0.1", keys), std::nullopt);
  // The stop word lies between the keyword and the 8, so the search ends before the number. The
  // call without stop words reads on and returns 8.
  constexpr std::array<std::string_view, 1> stops = {"间隔"};
  EXPECT_EQ(number_after_keyword("厚度 间隔8", keys, stops), std::nullopt);
  EXPECT_EQ(number_after_keyword("厚度 间隔8", keys), 8.0);
}

}  // namespace
}  // namespace kv
