/*
 * Runs the export job on a small board in a temporary folder and compares what it leaves behind:
 * the status lines, the set of files, the summary and, in several tests, the contents of the
 * files. A test starts from one base job, switches outputs on or off and changes single fields,
 * then hands the job over. Status lines are compared by position, so the order in which the job
 * handles its files is part of what is checked. Other tests feed hand-filled results to the
 * summary text and single dots to the glue conversion, with no files involved.
 */
#include "output/export_job.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fstream>
#include <set>

#include "core/geometry/kernel.h"
#include "core/gerber/parser.h"
#include "core/identify/identify.h"
#include "rules/aperture_list.h"
#include "support/aperture_fixtures.h"
#include "support/external_tools.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"

namespace kv {
namespace {

// Subfolders are not searched and the folder part is cut off. The set makes the comparison
// independent of directory order, while a leftover or extra file still breaks equality with the
// expected names.
std::set<std::string> files_in(const std::filesystem::path& dir) {
  std::set<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) out.insert(e.path().filename());
  return out;
}

// With start position 0, rfind can match at index 0 alone, so text further along does not count.
// An empty prefix matches any string.
bool starts_with(const std::string& s, std::string_view p) { return s.rfind(p, 0) == 0; }

// A small board: two openings on top, one on the bottom.
ExportJob base_job(const std::filesystem::path& folder) {
  // rect_ring takes centre and size, so centre (25, 15) with 50 x 30 covers 0..50 by 0..30. The
  // bounding box below has to say the same, because the job places openings relative to it.
  auto board = std::make_shared<Board>();
  board->outline = {rect_ring(25, 15, 50, 30)};
  board->bbox = BBox{0, 0, 50, 30};
  ExportJob job;
  job.folder = folder;
  job.board = board;
  job.package_name = "DEMO";
  // The numbers in the expected lines follow from these pads: two top openings give "2/2" and two
  // CSV rows, and the bottom pad of 0.8 x 0.8 gives the area 0.640 mm².
  job.top_apertures = {test::one_to_one(test::rect_pad_at({10, 10}, 1.0, 0.6, 1)),
                       test::one_to_one(test::round_pad({20, 10}, 0.5, 2))};
  job.bottom_apertures = {test::one_to_one(test::rect_pad_at({30, 20}, 0.8, 0.8, 1))};
  // The foil leaves ample room: the 50 x 30 array is centred with 75 mm free at the sides and 85
  // mm above and below. Tests that need a refusal shrink it.
  job.panel.sheet_width = 200;
  job.panel.sheet_height = 200;
  return job;
}

// The job comes in by value, so the caller's copy stays as it was. All five switches are set,
// which keeps a case independent of the defaults. The glue switches are left alone, so a job with
// five times false can still write a glue stencil.
ExportJob only(ExportJob job, bool dxf, bool gerber, bool csv, bool svg, bool report) {
  job.write_dxf = dxf;
  job.write_gerber = gerber;
  job.write_csv = csv;
  job.write_svg = svg;
  job.write_report = report;
  return job;
}

TEST(ExportJob, StatusLinesAndFilesPerOptionCombination) {
  // One row of the table: a change to the base job and the exact outcome expected from it. The
  // number of lines must match too, so a surplus message fails the case.
  struct Case {
    const char* name;
    // Takes a job and returns the changed one, so cases share no state and can stand in any order.
    std::function<ExportJob(ExportJob)> setup;
    std::vector<std::string> lines;  // each a prefix of the status line
    std::set<std::string> files;
    // Cases that should succeed leave this default. The loop also derives the expected ok() from
    // it, so a failing case has to give its own start.
    std::string summary = "导出完成（";  // its start, before the line count
  };
  // The full case fixes the order of the messages: DXF, Gerber, CSV and SVG for the top, the same
  // four for the bottom, then the report, nine in all. The Gerber lines for the top stop before
  // the area, which is left open there.
  const std::vector<Case> cases{
      {"everything",
       [](ExportJob j) { return j; },
       {"DXF: top_stencil.dxf (2 实体) ✓", "Gerber: top_stencil.gtp：开孔 2/2，面积 ",
        "CSV: top_pads.csv (2 行) ✓", "SVG: top_paste.svg ✓", "DXF: bottom_stencil.dxf (1 实体) ✓",
        "Gerber: bottom_stencil.gbp：开孔 1/1，面积 0.640/0.640 mm² ✓",
        "CSV: bottom_pads.csv (1 行) ✓", "SVG: bottom_paste.svg ✓",
        "确认报告: report.html (可直接打印 PDF) ✓"},
       {"top_stencil.dxf", "top_stencil.gtp", "top_pads.csv", "top_paste.svg", "bottom_stencil.dxf",
        "bottom_stencil.gbp", "bottom_pads.csv", "bottom_paste.svg", "report.html"}},
      {"preview and report only",
       [](ExportJob j) { return only(j, false, false, false, true, true); },
       {"SVG: top_paste.svg ✓", "SVG: bottom_paste.svg ✓",
        "确认报告: report.html (可直接打印 PDF) ✓"},
       {"top_paste.svg", "bottom_paste.svg", "report.html"}},
      {"nothing selected",
       [](ExportJob j) { return only(j, false, false, false, false, false); },
       {"未勾选导出内容或当前面无开孔"},
       {},
       "导出未完成：未写出任何文件（"},
      {"no side selected",
       [](ExportJob j) {
         // The report has to be switched off as well, since it is written even when no side yields
         // a stencil, and then the folder would not stay empty.
         j.export_top = j.export_bottom = false;
         j.write_report = false;
         return j;
       },
       {"未勾选导出内容或当前面无开孔"},
       {},
       "导出未完成：未写出任何文件（"},
      // No opening on the chosen side: the report is written, but no stencil, and that is
      // no success.
      {"top off, bottom empty: report only",
       [](ExportJob j) {
         // The top still holds its two openings but is not selected; the bottom is selected but
         // empty. Openings on an unselected side must not count as exported.
         j.export_top = false;
         j.bottom_apertures.clear();
         return j;
       },
       {"未写出钢网文件：所选面没有任何开孔", "确认报告: report.html (可直接打印 PDF) ✓"},
       {"report.html"},
       "导出未完成：没有任何开孔，未写出钢网文件（"},
      {"only blocked pads: no openings",
       [](ExportJob j) {
         // The list entries stay and lose just their outlines. A pad without an outline is no
         // opening, so three such entries must give the same message as empty lists.
         for (auto* list : {&j.top_apertures, &j.bottom_apertures})
           for (StencilAperture& a : *list) a.outline.clear();
         return only(j, true, true, true, false, false);
       },
       {"未写出钢网文件：所选面没有任何开孔"},
       {},
       "导出未完成：没有任何开孔，未写出钢网文件（"},
      {"gbr extension",
       [](ExportJob j) {
         // Both sides get the same extension here, so the top_ and bottom_ stems alone keep the
         // two files apart.
         j.gbr_extension = true;
         return only(j, false, true, false, false, false);
       },
       {"Gerber: top_stencil.gbr：", "Gerber: bottom_stencil.gbr："},
       {"top_stencil.gbr", "bottom_stencil.gbr"}},
      {"glue dots without the glue stencil",
       [](ExportJob j) {
         // The dots are there and the process is on, but the stencil switch is not: no glue file
         // may appear. The next case turns the two switches round, and the one after that sets
         // both.
         j.glue_process = true;
         j.top_glue_dots = {GlueDot{1, {15, 10}, 0.5, {circle_polygon(15, 10, 0.5)}, {}}};
         return only(j, false, false, false, false, false);
       },
       {"未勾选导出内容或当前面无开孔"},
       {},
       "导出未完成：未写出任何文件（"},
      {"glue stencil without the dual process",
       [](ExportJob j) {
         j.glue_stencil = true;
         j.top_glue_dots = {GlueDot{1, {15, 10}, 0.5, {circle_polygon(15, 10, 0.5)}, {}}};
         return only(j, false, false, false, false, false);
       },
       {"未勾选导出内容或当前面无开孔"},
       {},
       "导出未完成：未写出任何文件（"},
      {"glue stencil of the top side",
       [](ExportJob j) {
         // With both switches on, the glue file is written although the five ordinary outputs are
         // off. The bottom has no dots and therefore gets neither a file nor a message.
         j.glue_process = j.glue_stencil = true;
         j.top_glue_dots = {GlueDot{1, {15, 10}, 0.5, {circle_polygon(15, 10, 0.5)}, {}},
                            GlueDot{2, {15, 14}, 0.4, {circle_polygon(15, 14, 0.4)}, {}}};
         return only(j, false, false, false, false, false);
       },
       {"红胶网 Gerber (top): top_glue_stencil.gbr：开孔 2/2，面积 "},
       {"top_glue_stencil.gbr"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Created inside the loop, so the folder holds the files of this case and nothing from the one
    // before.
    test::TempDir dir;
    const ExportResult r = run_export_job(c.setup(base_job(dir.path())));
    // The loop below indexes the messages by the expected lines, so a shorter list has to stop the
    // test here.
    ASSERT_EQ(r.messages.size(), c.lines.size());
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      EXPECT_TRUE(starts_with(r.messages[i], c.lines[i])) << r.messages[i];
      // The prefix covers just the start of a line. A failure mark behind it, for instance after
      // the area, would otherwise go unnoticed.
      EXPECT_EQ(r.messages[i].find("✗"), std::string::npos) << r.messages[i];
    }
    EXPECT_EQ(files_in(dir.path()), c.files);
    EXPECT_EQ(r.ok(), c.summary == "导出完成（");
    // The count in the summary is the number of status lines, not of files: "nothing selected"
    // writes no file and still reports 1 item. The duration that follows varies from run to run
    // and is left out.
    EXPECT_TRUE(starts_with(r.summary, fmt::format("{}{} 项，", c.summary, c.lines.size())))
        << r.summary;
  }
}

TEST(ExportJob, TitlesAndTheGlueFileFunction) {
  test::TempDir dir;
  // DXF is the sole ordinary output; the glue stencil comes on top of it through its own two
  // switches.
  auto job = only(base_job(dir.path()), true, false, false, false, false);
  job.glue_process = job.glue_stencil = true;
  // Differs from the 0.12 mm expected in the DXF title, so a paste title that picked up the glue
  // thickness would show.
  job.glue_thickness = 0.2;
  job.bottom_glue_dots = {GlueDot{1, {30, 25}, 0.5, {circle_polygon(30, 25, 0.5)}, {}}};
  job.export_top = false;
  run_export_job(job);
  // In DXF, group code 1 introduces a text string. Matching the code line, the title and both line
  // ends makes this the whole text of an entity, not a part of a longer one.
  EXPECT_NE(test::read_file(dir.path() / "bottom_stencil.dxf").find("\n1\nDEMO bottom T=0.12mm\n"),
            std::string::npos);
  const std::string glue = test::read_file(dir.path() / "bottom_glue_stencil.gbr");
  EXPECT_NE(glue.find("%TF.ProjectId,DEMO_GLUE,,*%"), std::string::npos);
  EXPECT_NE(glue.find("%TF.FileFunction,Glue,Bot*%"), std::string::npos);
  // Searches the whole file, comments included, because a stray "Paste" anywhere could mislead a
  // reader of the glue stencil.
  EXPECT_EQ(glue.find("Paste"), std::string::npos);
  // Our own identification takes the glue stencil for no paste layer.
  const auto glue_layer = parse_gerber_file(dir.path() / "bottom_glue_stencil.gbr");
  ASSERT_TRUE(glue_layer);
  EXPECT_NE(identify_layer("bottom_glue_stencil.gbr", &*glue_layer, {}).kind, LayerKind::Paste);

  // A custom title replaces the paste title, never the glue title (which the Gerber file does
  // not carry; its layout does).
  job.custom_title = "CUSTOM 7";
  // The second run writes to the same folder, so it also shows that an existing DXF is replaced.
  run_export_job(job);
  EXPECT_NE(test::read_file(dir.path() / "bottom_stencil.dxf").find("\n1\nCUSTOM 7\n"),
            std::string::npos);
}

TEST(ExportJob, PanelBoardsAreMergedIntoTheFoilFiles) {
  test::TempDir dir;
  auto job = only(base_job(dir.path()), true, true, true, false, true);
  job.export_bottom = false;
  // Without the frame, the cell is made up of the boards alone, which the centring worked out
  // below relies on.
  job.panel.frame = false;
  PanelBoard pb;
  pb.name = "B2";
  pb.top_apertures = {test::one_to_one(test::rect_pad_at({5, 5}, 0.6, 0.6, 1))};
  pb.outline = {rect_ring(10, 10, 20, 20)};
  pb.bbox = BBox{0, 0, 20, 20};
  // Moves the second board from 0..20 to 120..140 mm and its pad from (5, 5) to (125, 5). Both
  // boards have a pad with id 1, so the position is what tells the two apart.
  pb.offset = {120, 0};
  job.panel_boards = {pb};
  const ExportResult r = run_export_job(job);
  ASSERT_TRUE(r.ok()) << r.summary;
  // Two openings of the loaded board plus one of the merged board. All three outputs must agree on
  // 3, or the lists and the foil would describe different stencils.
  EXPECT_EQ(r.messages[0], "DXF: top_stencil.dxf (3 实体) ✓");
  EXPECT_TRUE(starts_with(r.messages[1], "Gerber: top_stencil.gtp：开孔 3/3，")) << r.messages[1];
  EXPECT_EQ(r.messages[2], "CSV: top_pads.csv (3 行) ✓");

  // The panel opening sits 120 mm right of its own place, in the CSV and on the foil: the cell
  // spans both boards (0..140 mm), centred on the 200 mm foil.
  const std::string csv = test::read_file(dir.path() / "top_pads.csv");
  EXPECT_NE(csv.find("\n1,125.0000,5.0000,"), std::string::npos);
  const std::string gerber = test::read_file(dir.path() / "top_stencil.gtp");
  // The shift is (200 - 140) / 2 = 30 in x and (200 - 30) / 2 = 85 in y, where the taller board
  // sets the height. Coordinates have six decimals, so 155 mm is written as 155000000.
  EXPECT_NE(gerber.find("X155000000Y90000000D03*"), std::string::npos);  // (30 + 125, 85 + 5)

  // The report keeps the loaded board's own openings and names the merged board.
  const std::string report = test::read_file(dir.path() / "report.html");
  // Here the count is 2, not the 3 of the foil files. The merged board has a table row of its own,
  // with its offset and its one top and zero bottom openings.
  EXPECT_NE(report.find("<strong>顶层 (Top)（2 个开孔）</strong>"), std::string::npos);
  EXPECT_NE(report.find("<tr><td>B2</td><td>(120.00, 0.00)</td><td>1</td><td>0</td></tr>"),
            std::string::npos);
}

TEST(ExportJob, UnwritableFolderFailsEveryFileAndNeverClaimsSuccess) {
  // A regular file takes the place of a parent folder. No folder can be made beneath it whatever
  // rights the user has, so the failure does not depend on permissions.
  test::TempDir dir;
  { std::ofstream(dir.path() / "plain-file") << "x"; }
  auto job = base_job(dir.path() / "plain-file" / "out");
  job.glue_process = job.glue_stencil = true;
  job.top_glue_dots = {GlueDot{1, {15, 10}, 0.5, {circle_polygon(15, 10, 0.5)}, {}}};
  const ExportResult r = run_export_job(job);
  // Four failures per side, then glue, then the report. All ten must be present, so one failed
  // file does not keep the job from trying the next.
  const std::vector<std::string> prefixes{
      "DXF 失败: ",    "Gerber 失败: ", "CSV 失败: ", "SVG 失败: ",       "DXF 失败: ",
      "Gerber 失败: ", "CSV 失败: ",    "SVG 失败: ", "红胶网导出失败: ", "确认报告失败: "};
  ASSERT_EQ(r.messages.size(), prefixes.size());
  for (std::size_t i = 0; i < prefixes.size(); ++i) {
    EXPECT_TRUE(starts_with(r.messages[i], prefixes[i])) << r.messages[i];
    // The prefix alone would not tell the user why writing failed; there has to be some text
    // behind it.
    EXPECT_GT(r.messages[i].size(), prefixes[i].size());  // with the system's error text
  }
  EXPECT_EQ(r.failed_files, 10u);
  EXPECT_TRUE(r.written.empty());
  EXPECT_EQ(r.summary.find("导出完成"), std::string::npos);
  EXPECT_TRUE(starts_with(r.summary, "导出未完成：10 个文件写入失败（10 项，")) << r.summary;
}

// Openings and fiducials are cut only where the foil can hold them: a side whose layout
// reaches into the margin gets no DXF and no Gerber, and says by how much; the lists and the
// report are still written.
TEST(ExportJob, OpeningsOffTheFoilAreNeverWritten) {
  struct Case {
    const char* name;
    // The array is centred, so the sheet size decides where it lies. On 60 x 40 its corner is at 5
    // mm; a fiducial centred 10 mm outside sits at -5 and its edge at -5.5, which is 10.5 short of
    // the 5 mm margin. On 30 x 30 the leftmost opening edge is at 9.5 - 10 = -0.5, which is 5.5
    // short.
    double sheet_w, sheet_h;
    // On 30 x 30 the fiducials lie off the foil as well, yet the text speaks of openings: when
    // both are outside, the openings are what gets reported.
    std::string refusal;  // empty: everything is written
  };
  // The board box is 50 × 30 mm; the top openings span x 9.5 .. 20.25, y 9.7 .. 10.3 of it.
  const Case cases[] = {
      {"fits", 200, 200, ""},
      // The array's corner is 5 mm from the edge, its fiducials 10 mm further out.
      {"fiducials off the foil", 60, 40,
       "基准点超出钢片范围 10.50 mm（钢片 60×40 mm，四周留边 5 mm）"},
      // The array starts 10 mm left of the foil: the leftmost opening edge is at -0.5 mm.
      {"openings off the foil", 30, 30, "开孔超出钢片范围 5.50 mm（钢片 30×30 mm，四周留边 5 mm）"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    auto job = only(base_job(dir.path()), true, true, true, false, true);
    job.export_bottom = false;
    // The glue stencil has its own layout and must be refused on its own account, not just the
    // paste files.
    job.glue_process = job.glue_stencil = true;
    job.top_glue_dots = {GlueDot{1, {15, 10}, 0.5, {circle_polygon(15, 10, 0.5)}, {}}};
    job.panel.sheet_width = c.sheet_w;
    job.panel.sheet_height = c.sheet_h;
    const ExportResult r = run_export_job(job);
    if (c.refusal.empty()) {
      EXPECT_TRUE(r.ok()) << r.summary;
      EXPECT_EQ(files_in(dir.path()),
                (std::set<std::string>{"top_stencil.dxf", "top_stencil.gtp", "top_pads.csv",
                                       "top_glue_stencil.gbr", "report.html"}));
      continue;
    }
    ASSERT_EQ(r.messages.size(), 5u);
    EXPECT_EQ(r.messages[0], "DXF 失败: " + c.refusal + "，未写出 top_stencil.dxf");
    EXPECT_EQ(r.messages[1], "Gerber 失败: " + c.refusal + "，未写出 top_stencil.gtp");
    EXPECT_TRUE(starts_with(r.messages[2], "CSV: top_pads.csv (2 行) ✓"));
    // The glue stencil has its own openings (the dots), so its amount may differ.
    EXPECT_TRUE(starts_with(r.messages[3], "红胶网导出失败: " + c.refusal.substr(0, 9)))
        << r.messages[3];
    EXPECT_TRUE(r.messages[3].ends_with("，未写出 top_glue_stencil.gbr")) << r.messages[3];
    // DXF, Gerber and glue. Refused files have their own counter, apart from files that could not
    // be written, and the summary words them differently.
    EXPECT_EQ(r.refused_files, 3u);
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(starts_with(r.summary, "导出未完成：3 个生产文件被拒绝输出（5 项，")) << r.summary;
    EXPECT_EQ(files_in(dir.path()), (std::set<std::string>{"top_pads.csv", "report.html"}));
  }
}

// Rings far below any cuttable size (slivers left by boolean operations) are dropped from the
// openings before anything is written; the opening itself stays.
TEST(ExportJob, DegenerateRingsOfOpeningsAreNotWritten) {
  test::TempDir dir;
  auto job = only(base_job(dir.path()), true, true, false, true, false);
  job.export_bottom = false;
  const Ring sliver{{12, 10}, {12.01, 10}, {12.005, 10.00000002}};  // 1e-10 mm²
  // Guards the fixture: base 0.01 times height 0.00000002, halved, is 1e-10 mm². A larger ring
  // would no longer exercise the dropping.
  ASSERT_LT(std::abs(ring_signed_area(sliver)), 1e-9);
  // Added to an opening that is otherwise a plain rectangle, so the test shows whether the extra
  // ring costs it its flash.
  job.top_apertures[0].outline.push_back(sliver);
  // An opening made of nothing but a sliver is no opening.
  job.top_apertures.push_back(test::opening(test::rect_pad_at({40, 20}, 0.01, 0.01, 3),
                                            {{{40, 20}, {40.01, 20}, {40, 20.00000002}}}));
  const ExportResult r = run_export_job(job);
  ASSERT_TRUE(r.ok()) << r.summary;
  // The list now has three entries, but the one made of a sliver alone must not be counted.
  EXPECT_EQ(r.messages[0], "DXF: top_stencil.dxf (2 实体) ✓");
  EXPECT_TRUE(starts_with(r.messages[1], "Gerber: top_stencil.gtp：开孔 2/2，")) << r.messages[1];
  const std::string gerber = test::read_file(dir.path() / "top_stencil.gtp");
  EXPECT_EQ(gerber.find("G36*"), std::string::npos);  // both openings are flashes, no region
  EXPECT_EQ(gerber.find("%LPC*%"), std::string::npos);
  const std::string svg = test::read_file(dir.path() / "top_paste.svg");
  // The x of the sliver's second corner with four decimals. The real openings have no edge there,
  // so the text could come from the sliver alone.
  EXPECT_EQ(svg.find("12.0100"), std::string::npos);
}

TEST(ExportJob, SummaryNamesFailuresAndFailedChecks) {
  // Filled by hand, without a job, so that combinations can be set that are hard to produce with
  // real files.
  ExportResult r;
  r.messages = {"a", "b", "c"};
  // No failure is counted, yet nothing was written, and that alone rules out success. The 3 is the
  // number of messages.
  EXPECT_EQ(export_summary(r, 12.4), "导出未完成：未写出任何文件（3 项，12ms）");
  r.written = {"a.dxf"};
  EXPECT_EQ(export_summary(r, 12.4), "导出完成（3 项，12ms）");
  r.failed_checks = 1;
  // A written file does not outweigh a failed check. The duration is rounded to the nearest
  // millisecond: 12.4 gives 12 and 12.6 gives 13.
  EXPECT_EQ(export_summary(r, 12.6), "导出未完成：1 个 Gerber 回读校验未通过（3 项，13ms）");
  r.failed_files = 2;
  EXPECT_EQ(export_summary(r, 0),
            "导出未完成：2 个文件写入失败，1 个 Gerber 回读校验未通过（3 项，0ms）");
  r = ExportResult{};
  r.messages = {"a"};
  r.no_openings = true;
  r.refused_files = 2;
  // Several reasons are joined in a fixed order: memory, no openings, refused files. The general
  // "no file written" is left out once a more exact reason is named, although the written list is
  // empty.
  r.out_of_memory = true;
  EXPECT_EQ(
      export_summary(r, 1),
      "导出未完成：内存不足，导出中止，没有任何开孔，未写出钢网文件，2 个生产文件被拒绝输出（1 "
      "项，1ms）");
}

TEST(ExportJob, ResultGoesToTheSender) {
  test::TempDir dir;
  auto job = only(base_job(dir.path()), false, false, false, false, false);
  std::vector<ExportResult> got;
  // Captures the local vector by reference, which works because the result is expected before
  // run_export_job returns, as the check right after it shows.
  job.result_sender = [&](ExportResult r) { got.push_back(std::move(r)); };
  run_export_job(job);
  // One result even though nothing was exported: a receiver waiting for the end of a job must hear
  // of it in this case too.
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].messages, std::vector<std::string>{"未勾选导出内容或当前面无开孔"});
}

// The program hands the job copies of its lists without what no file reads (the pads' own
// contours, the rule results before the shrink); the package is the one the full lists write,
// byte for byte, merged boards included.
TEST(ExportJob, ItsCopyOfTheListsWritesTheSamePackage) {
  test::TempDir full_dir, copy_dir;
  ExportJob full = base_job(full_dir.path());
  for (StencilAperture& a : full.top_apertures) {
    // Gives the full lists something to lose. Without a contour and a hole here, the two packages
    // would match even if nothing had been removed.
    a.base_outline = {rect_ring(a.pad.center.x, a.pad.center.y, 2, 2)};
    a.pad.holes = {circle_polygon(a.pad.center.x, a.pad.center.y, 0.1)};
  }
  StencilAperture& reviewed = full.top_apertures[1];
  // These fields must survive the copying, as the equality below demands. They go on the second
  // opening, so the list holds both a plain and a reviewed entry.
  reviewed.warnings = {"面积比 0.55 < 0.66"};
  reviewed.needs_review = true;
  reviewed.rule_id = "R7";
  reviewed.action = RuleAction::Offset;
  reviewed.pad.component = "U3";
  reviewed.pad.pin = "4";
  reviewed.pad.net = "VCC";
  PanelBoard pb;
  pb.name = "B2";
  pb.top_apertures = {test::one_to_one(test::round_pad({5, 5}, 0.6, 1))};
  pb.outline = {rect_ring(10, 10, 20, 20)};
  pb.bbox = BBox{0, 0, 20, 20};
  pb.offset = {120, 0};
  full.panel_boards = {pb};

  // The panel boards are taken over as they are; the folder and the two lists of the loaded board
  // are what differs between the jobs.
  ExportJob copied = full;
  copied.folder = copy_dir.path();
  copied.top_apertures = export_aperture_list(full.top_apertures);
  copied.bottom_apertures = export_aperture_list(full.bottom_apertures);
  ASSERT_EQ(copied.top_apertures.size(), full.top_apertures.size());
  for (std::size_t i = 0; i < full.top_apertures.size(); ++i) {
    // The expectation is the full entry with exactly three fields emptied, so a copy that dropped
    // anything more would fail the comparison.
    StencilAperture expected = full.top_apertures[i];
    expected.pad.outline.clear();
    expected.pad.holes.clear();
    expected.base_outline.clear();
    EXPECT_EQ(copied.top_apertures[i], expected) << i;
  }

  const ExportResult a = run_export_job(full);
  const ExportResult b = run_export_job(copied);
  ASSERT_TRUE(a.ok()) << a.summary;
  ASSERT_TRUE(b.ok()) << b.summary;
  EXPECT_EQ(a.messages, b.messages);
  const std::set<std::string> names = files_in(full_dir.path());
  EXPECT_EQ(names, files_in(copy_dir.path()));
  // Four files per side and the report. The count keeps the comparison from passing on two empty
  // folders.
  EXPECT_EQ(names.size(), 9u);
  for (const std::string& name : names) {
    // Equal bytes from two runs in two folders also mean that no file may carry its folder or the
    // time of the run.
    EXPECT_EQ(test::read_file(full_dir.path() / name), test::read_file(copy_dir.path() / name))
        << name;
  }
}

TEST(GlueDotAperture, IsARoundPadOfTheDot) {
  const GlueDot dot{7, {3, 4}, 0.6, {circle_polygon(3, 4, 0.6)}, {}};
  // The dot itself carries no side or source; the side comes from the argument, and the id, centre
  // and diameter are turned into those of a pad.
  const StencilAperture a = glue_dot_aperture(dot, LayerSide::Bottom, StencilSpec{});
  EXPECT_EQ(a.pad.id, 7u);
  EXPECT_EQ(a.pad.side, LayerSide::Bottom);
  EXPECT_EQ(a.pad.shape, PadShape::Circle);
  EXPECT_EQ(a.pad.width, 0.6);
  // pi x 0.3², the area of the true circle, not that of the polygon in the outline, which is
  // slightly smaller.
  EXPECT_NEAR(a.pad.area, 0.28274333882308139, 1e-15);
  EXPECT_EQ(a.outline, dot.outline);
  EXPECT_EQ(a.source, ApertureSource::Rule);
  EXPECT_EQ(a.action, std::nullopt);
  EXPECT_FALSE(a.needs_review);
  // The layout flashes it as a round aperture.
  const auto layout = step_and_repeat({a}, {}, BBox{0, 0, 10, 10}, PanelSettings{}, LayerSide::Top);
  // Default panel settings give a single copy, and the next line indexes it, so any other count
  // must stop the test.
  ASSERT_EQ(layout.copies.size(), 1u);
  EXPECT_TRUE(layout.copies[0].circle);
}

}  // namespace
}  // namespace kv
