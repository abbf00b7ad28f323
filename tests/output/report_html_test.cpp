/*
 * Pins the HTML text that build_report_html makes from a ReportInput, as literal markup. A test
 * fills a Fixture, takes an input from it, adjusts that input and then searches the finished
 * string. section() cuts the page from one numbered heading to the next, so an expectation about
 * one table cannot be met by text in another. Labels, number formats, column order and line breaks
 * are part of the expectations, so a change of wording in the report has to be repeated here.
 */
#include "output/report_html.h"

#include <gtest/gtest.h>

#include "core/geometry/kernel.h"
#include "support/aperture_fixtures.h"

namespace kv {
namespace {

// Steps on by one character after a hit, so overlapping matches count too: "aa" is found twice in
// "aaa".
std::size_t count(std::string_view text, std::string_view what) {
  std::size_t n = 0;
  for (auto p = text.find(what); p != std::string_view::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

// The text between two markers (the first marker included).
std::string section(const std::string& html, std::string_view from, std::string_view to) {
  // The search for the end marker starts behind the first marker, so the two may share text.
  // Without a first marker the result is empty; without an end marker it runs to the end of the
  // page.
  const auto a = html.find(from);
  if (a == std::string::npos) return {};
  const auto b = html.find(to, a + from.size());
  return html.substr(a, b == std::string::npos ? std::string::npos : b - a);
}

// Used for presence and for absence. If the report's wording changes and this text does not, the
// absence checks go on passing without testing anything. The span of 6 matches the six columns of
// the details table.
const std::string kAllPassed =
    "<tr><td colspan=\"6\">全部开孔通过 IPC-7525 自动校核，无异常告警。</td></tr>";

// input() hands out the address of outline, so the Fixture must outlive the input. After changing
// top or bottom, call input() again rather than reuse an earlier result.
struct Fixture {
  std::vector<StencilAperture> top, bottom;
  PolygonSet outline{{{0, 0}, {100, 0}, {100, 50}, {0, 50}}};
  ReportInput input() const {
    ReportInput in;
    in.package_name = "PCB-7";
    in.scheme_name = "华东客户";
    in.board_box = BBox{0, 0, 100, 50};
    in.board_outline = &outline;
    in.top = top;
    in.bottom = bottom;
    return in;
  }
};

TEST(ReportHtml, HeadAndParameters) {
  Fixture f;
  auto in = f.input();
  in.spec.shrinkX = 1.0002;
  in.spec.shrinkY = 0.9998;
  const std::string html = build_report_html(in);
  // rfind with position 0 can match only at the very start, so this requires the page to begin
  // with exactly this head.
  EXPECT_EQ(html.rfind("<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<title>钢网开孔确认报告 - PCB-7</title>\n<style>\n",
                       0),
            0u);
  // Only the two shrink factors are set above; the 0.12 mm foil and the limits 0.66 and 1.50 are
  // the defaults of the spec. Sizes print with two decimals, shrink factors with four.
  EXPECT_NE(
      html.find("</style>\n</head>\n<body>\n<h1>SMT 激光钢网开孔确认报告</h1>\n<table>\n"
                "  <tr><th>料号 / 目录</th><td>PCB-7</td><th>工艺方案</th><td>华东客户</td></tr>\n"
                "  <tr><th>板框尺寸</th><td>100.00 × 50.00 mm</td><th>钢片厚度</th><td>0.12 "
                "mm</td></tr>\n"
                "  <tr><th>FPC 胀缩 X / Y</th><td>1.0002 / 0.9998</td><th>IPC-7525 "
                "校核下限</th><td>面积比 ≥ 0.66 · 宽厚比 ≥ 1.50</td></tr>\n</table>\n"),
      std::string::npos);
  EXPECT_NE(html.find("  @media print { body { margin: 10mm; } .svg-tools { display: none; } }\n"),
            std::string::npos);
  EXPECT_NE(html.find("<div class=\"sign\">\n  <div>工程制作：__________________</div>\n"),
            std::string::npos);
  EXPECT_NE(html.find("</script>\n</body>\n</html>\n"), std::string::npos);

  // Inserted texts are escaped; an empty scheme is the default rules; an empty box is 0 x 0.
  in.package_name = "<b>&\"'";
  in.scheme_name = "";
  in.board_box = BBox{};
  const std::string esc = build_report_html(in);
  EXPECT_NE(esc.find("<title>钢网开孔确认报告 - &lt;b&gt;&amp;&quot;&#39;</title>"),
            std::string::npos);
  // The title check covers one place; this one searches the whole page for the raw name.
  EXPECT_EQ(esc.find("<b>&"), std::string::npos);
  EXPECT_NE(esc.find("<td>默认通用规则</td>"), std::string::npos);
  EXPECT_NE(esc.find("<td>0.00 × 0.00 mm</td>"), std::string::npos);
}

TEST(ReportHtml, SummaryPreviewsAndDetails) {
  Fixture f;
  // One opening for each reason to be listed: manual source, a warning, a pending review. The
  // plain one has no reason and must appear in the totals but not in the details.
  auto manual = test::one_to_one(test::rect_pad_at({10, 20}, 1, 1, 3));
  manual.source = ApertureSource::Manual;
  auto warned = test::one_to_one(test::rect_pad_at({12, 20}, 0.3, 0.3, 4));
  warned.warnings = {"面积比 0.62 < 0.66（IPC-7525），脱模风险"};
  auto plain = test::one_to_one(test::rect_pad_at({14, 20}, 1, 1, 5));
  f.top = {manual, warned, plain};
  auto review = test::one_to_one(test::round_pad({30, 30}, 0.5, 9));
  review.needs_review = true;
  f.bottom = {review};
  const std::string html = build_report_html(f.input());

  // Top area is 1 + 0.09 + 1 = 2.090, bottom is pi x 0.25² = 0.196. The manual opening does not
  // count as waiting for confirmation, hence the 0 in the top row.
  EXPECT_EQ(section(html, "<h2>一、", "<h2>二、"),
            "<h2>一、开孔汇总</h2><table><tr><th>面别</th><th>开孔总数</th><th>总开孔面积 "
            "(mm²)</th><th>待人工确认</th><th>IPC-7525 告警</th></tr>"
            "<tr><td>顶层 (Top)</td><td>3</td><td>2.090</td><td class=\"err\">0</td><td "
            "class=\"warn\">1</td></tr>\n"
            "<tr><td>底层 (Bottom)</td><td>1</td><td>0.196</td><td class=\"err\">1</td><td "
            "class=\"warn\">0</td></tr>\n</table>");

  const std::string previews = section(html, "<h2>二、", "<h2>三、");
  EXPECT_EQ(count(previews, "<div class=\"card\">"), 2u);
  EXPECT_NE(previews.find("<strong>顶层 (Top)（3 个开孔）</strong>"), std::string::npos);
  // Board 100 x 50 at the origin: margin 4, outline stroke 0.5 limited to 0.25.
  EXPECT_EQ(
      count(previews, "<div class=\"svg-wrap\"><svg viewBox=\"-4.00 -54.00 108.00 58.00\">\n"), 2u);
  // Y is negated because SVG's y axis points down: the board corner (100, 50) is drawn at 100 -50.
  // This is also why the view box starts at -54, which is -(50 + 4).
  EXPECT_NE(previews.find("<path fill=\"none\" stroke=\"#e0c050\" stroke-width=\"0.250\" "
                          "stroke-linecap=\"round\" stroke-linejoin=\"round\" "
                          "d=\"M0.00 0.00L100.00 0.00L100.00 -50.00L0.00 -50.00\"/>"),
            std::string::npos);
  // The 1 x 1 pad at (10, 20) spans 9.5 to 10.5 and 19.5 to 20.5, the latter negated.
  EXPECT_NE(previews.find("<path fill-rule=\"evenodd\" fill=\"#3b82f6\" d=\"M9.50 -19.50L10.50 "
                          "-19.50L10.50 -20.50L9.50 -20.50Z"),
            std::string::npos);
  EXPECT_NE(previews.find("fill=\"#10b981\""), std::string::npos);

  // Area ratio is opening area over wall area at 0.12 mm: 1 / (4 x 0.12) = 2.08 for #3 and 0.09 /
  // (1.2 x 0.12) = 0.625, shown as 0.62, for #4. Comparing the whole section also proves that #5
  // is left out and that the "<" of the warning is escaped.
  EXPECT_EQ(section(html, "<h2>三、", "<h2>四、"),
            "<h2>三、告警与人工/特殊处理明细（前 40 条）</h2><table><tr><th>面别</th><th>焊盘 "
            "ID</th><th>中心 (mm)</th><th>方式</th><th>面积比</th><th>告警 / 说明</th></tr>"
            "<tr><td>顶层</td><td>#3</td><td>(10.00, 20.00)</td><td>人工</td><td>2.08</td><td>"
            "人工确认/编辑</td></tr>\n"
            "<tr><td>顶层</td><td>#4</td><td>(12.00, 20.00)</td><td>1:1</td><td>0.62</td><td>"
            "面积比 0.62 &lt; 0.66（IPC-7525），脱模风险</td></tr>\n"
            "<tr><td>底层</td><td>#9</td><td>(30.00, 30.00)</td><td>1:1</td><td>1.04</td><td>"
            "人工确认/编辑</td></tr>\n</table>");
}

TEST(ReportHtml, DetailsStopAtFortyRowsOverBothSides) {
  Fixture f;
  for (std::uint32_t i = 1; i <= 30; ++i) {
    auto a = test::one_to_one(test::rect_pad_at({1.0 * i, 1}, 0.5, 0.5, i));
    a.needs_review = true;
    f.top.push_back(a);
    // The top list already holds its own copy, so the new id reaches only the bottom one: ids 101
    // to 130.
    a.pad.id = 100 + i;
    f.bottom.push_back(a);
  }
  const std::string details = section(build_report_html(f.input()), "<h2>三、", "<h2>四、");
  // The limit is shared, not per side: 30 top rows leave room for 10 bottom rows, #101 to #110,
  // and 60 - 40 = 20 remain for the closing note.
  EXPECT_EQ(count(details, "<tr><td>顶层</td>"), 30u);
  EXPECT_EQ(count(details, "<tr><td>底层</td>"), 10u);
  EXPECT_NE(details.find("#110<"), std::string::npos);
  EXPECT_EQ(details.find("#111<"), std::string::npos);
  EXPECT_NE(details.find("<tr><td colspan=\"6\">另有 20 项未列出。</td></tr></table>"),
            std::string::npos);
  EXPECT_EQ(details.find(kAllPassed), std::string::npos);

  // Exactly forty rows leave nothing unlisted.
  f.bottom.resize(10);
  const std::string forty = section(build_report_html(f.input()), "<h2>三、", "<h2>四、");
  EXPECT_EQ(forty.find("未列出"), std::string::npos);
}

// Without a single opening nothing has passed: the report says so instead of the all-passed
// row, and the review found nothing because there was nothing to review.
TEST(ReportHtml, NoOpeningsAreNeverReportedAsPassed) {
  const std::string no_openings =
      "<tr><td colspan=\"6\" class=\"err\">没有任何开孔，未生成钢网。</td></tr>";
  const DfmReport nothing;
  Fixture f;
  auto in = f.input();
  in.board_box = BBox{};
  // An empty report means a review that found nothing; a null pointer means no review was
  // attached, which gives a different text.
  in.top_dfm = in.bottom_dfm = &nothing;
  std::string html = build_report_html(in);
  EXPECT_NE(html.find("<th>IPC-7525 告警</th></tr></table>"), std::string::npos);
  EXPECT_NE(html.find("<div class=\"grid\"></div>"), std::string::npos);
  EXPECT_EQ(html.find(kAllPassed), std::string::npos);
  EXPECT_NE(html.find(no_openings), std::string::npos);
  EXPECT_NE(html.find("没有任何开孔，无可校核内容。"), std::string::npos);
  EXPECT_EQ(html.find("DFM 校核无发现。"), std::string::npos);

  // Pads whose openings were all blocked are no openings either.
  auto blocked = test::one_to_one(test::rect_pad_at({10, 10}, 1, 1, 1));
  // The entry stays in the list with an empty outline, so the verdict cannot rest on the list's
  // size.
  blocked.outline.clear();
  f.top = {blocked};
  in = f.input();
  html = build_report_html(in);
  EXPECT_NE(html.find(no_openings), std::string::npos);
  EXPECT_EQ(html.find(kAllPassed), std::string::npos);

  // One real opening: the all-passed row again.
  f.top.push_back(test::one_to_one(test::rect_pad_at({20, 10}, 1, 1, 2)));
  // The blocked entry is still in the list; one opening with an outline is enough for the verdict.
  html = build_report_html(f.input());
  EXPECT_NE(html.find(kAllPassed), std::string::npos);
  EXPECT_EQ(html.find(no_openings), std::string::npos);
}

// The verdict includes the review findings: never "all passed" while DFM errors remain.
TEST(ReportHtml, VerdictAndFindingsIncludeTheDfmReview) {
  Fixture f;
  // Neither opening carries a warning, so only the findings pushed below can withhold the
  // all-passed row. The findings are written by hand; the 0.02 mm spacing merely fits their text.
  f.top = {test::one_to_one(test::rect_pad_at({10, 20}, 1, 1, 3)),
           test::one_to_one(test::rect_pad_at({10.02, 20}, 1, 1, 4))};
  DfmReport top;
  push_dfm_issue(top, DfmIssue{3,
                               DfmSeverity::Error,
                               DfmIssueKind::Duplicate,
                               "#3↔#4 疑似重孔/重叠 (中心距 0.020mm)",
                               "两个开孔几乎完全重合",
                               {10, 20}});
  push_dfm_issue(top, DfmIssue{3,
                               DfmSeverity::Hint,
                               DfmIssueKind::BoardEdge,
                               "#3 距板边 0.30mm < 0.50mm",
                               "靠近板边/传送边",
                               {10, 20}});
  DfmReport bottom;
  auto in = f.input();
  in.top_dfm = &top;
  in.bottom_dfm = &bottom;
  const std::string html = build_report_html(in);
  EXPECT_EQ(html.find(kAllPassed), std::string::npos);
  // The verdict counts errors and warnings only; the hint shows up in the heading of section four.
  EXPECT_NE(html.find("DFM 校核有 1 项错误、0 项警告"), std::string::npos);
  const std::string dfm = section(html, "<h2>四、", "<div class=\"sign\">");
  EXPECT_NE(dfm.find("<h2>四、DFM 校核（错误 1 · 警告 0 · 提示 1）</h2>"), std::string::npos);
  EXPECT_NE(dfm.find("<tr><td>顶层</td><td class=\"err\">错误</td><td>重孔/重叠</td><td>#3↔#4 "
                     "疑似重孔/重叠 (中心距 0.020mm)</td><td>两个开孔几乎完全重合</td></tr>"),
            std::string::npos);
  // The closing tag keeps the heading's own severity words from matching, so table cells are
  // compared.
  EXPECT_LT(dfm.find("错误</td>"), dfm.find("提示</td>"));

  // Hints alone keep the all-passed verdict; no findings at all say so.
  DfmReport hints;
  push_dfm_issue(hints, DfmIssue{3, DfmSeverity::Hint, DfmIssueKind::BoardEdge, "#3", "", {}});
  in.top_dfm = &hints;
  EXPECT_NE(build_report_html(in).find(kAllPassed), std::string::npos);
  // Both sides now point to the same empty report.
  in.top_dfm = &bottom;
  EXPECT_NE(build_report_html(in).find("DFM 校核无发现。"), std::string::npos);
  in.top_dfm = in.bottom_dfm = nullptr;
  EXPECT_NE(build_report_html(in).find("本次导出未附 DFM 校核结果。"), std::string::npos);
}

TEST(ReportHtml, ListsTheBoardsMergedOntoTheFoil) {
  Fixture f;
  auto in = f.input();
  EXPECT_EQ(build_report_html(in).find("多板合并"), std::string::npos);
  // Covers a name that needs escaping, an empty name that gets a placeholder, a negative offset
  // and a count of 0, which still keeps its row.
  const std::vector<ReportPanelBoard> boards{{"B<2>", {120, 0}, 12, 3}, {"", {0, -60.5}, 0, 7}};
  in.panel_boards = boards;
  const std::string html = build_report_html(in);
  const std::string merged = section(html, "<h2>五、多板合并</h2>", "<div class=\"sign\">");
  EXPECT_NE(merged.find("Gerber、DXF 与 CSV 含以下合并板的开孔"), std::string::npos);
  EXPECT_NE(merged.find("<tr><td>B&lt;2&gt;</td><td>(120.00, 0.00)</td><td>12</td><td>3</td></tr>"),
            std::string::npos);
  EXPECT_NE(merged.find("<tr><td>（未命名）</td><td>(0.00, -60.50)</td><td>0</td><td>7</td></tr>"),
            std::string::npos);
}

}  // namespace
}  // namespace kv
