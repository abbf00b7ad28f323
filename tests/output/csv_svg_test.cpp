/*
 * Pins the exact output of the aperture CSV and SVG builders. The CSV tests share sample_list,
 * whose two openings are chosen to reach quoting, empty columns and joined warnings; one test
 * compares the bytes, the other sends the written file through Python's csv module, so a mistake
 * made alike in builder and literal would still show. The SVG tests build their own openings and
 * check the frame arithmetic, the flipped y axis and the cases with no box, outline or openings.
 */
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>

#include "core/geometry/kernel.h"
#include "output/aperture_csv.h"
#include "output/aperture_svg.h"
#include "output/csv.h"
#include "support/aperture_fixtures.h"
#include "support/external_tools.h"
#include "support/temp_dir.h"

namespace kv {
namespace {

const std::string kBom = "\xEF\xBB\xBF";
const std::string kHeader =
    "id,x,y,size_x,size_y,rotation,shape,area,source,dcode,component,pin,net,method,rule,"
    "aperture_area,area_ratio,aspect_ratio,needs_review,warnings\n";

TEST(CsvEscape, QuotesCommasQuotesAndLineBreaks) {
  // A field is quoted for an ASCII comma, a quote, LF or CR, and inner quotes are doubled. The
  // last case has a full-width comma, which is a different character from the separator and needs
  // no quotes.
  const std::pair<const char*, const char*> cases[] = {
      {"R12", "R12"},
      {"", ""},
      {"R1,R2", "\"R1,R2\""},
      {"6\" pad", "\"6\"\" pad\""},
      {"line\nbreak", "\"line\nbreak\""},
      {"cr\rhere", "\"cr\rhere\""},
      {"面积比 0.62 < 0.66（IPC-7525），脱模风险", "面积比 0.62 < 0.66（IPC-7525），脱模风险"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(csv_escape(in), out) << in;
}

// The first opening puts a comma, a quote and a line break into component, pin and net, and
// carries two warnings. Both tests index the result by row, so the order matters.
std::vector<StencilAperture> sample_list() {
  auto flashed = test::rect_pad_at({1.5, -2.25}, 1.0, 0.5, 7);
  auto ap = std::make_shared<GerberAperture>();
  ap->d_code = 12;
  flashed.aperture = ap;
  flashed.component = "R1,R2";
  flashed.pin = "1\"";
  flashed.net = "GND\nAGND";
  flashed.rotation_deg = 90;
  auto a = test::one_to_one(flashed);
  a.rule_id = "大焊盘,内缩";
  a.action = RuleAction::Offset;
  a.warnings = {"面积比 0.62 < 0.66（IPC-7525），脱模风险", "宽厚比 1.25 < 1.50（IPC-7525）"};
  a.needs_review = true;

  // A region pad has no aperture and no component data here, so those columns must be empty and
  // not zero. The manual source replaces the rule in the method column.
  auto region = test::make_pad(PadShape::Custom, {3, 4}, 0.6, 0.6, rect_ring(3, 4, 0.6, 0.6), 8);
  region.source = PadSource::Region;
  auto b = test::opening(region, {region.outline}, ApertureSource::Manual);
  return {a, b};
}

TEST(ApertureCsv, RowsFollowTheColumnTable) {
  const std::string csv = build_aperture_csv(sample_list());
  // The ratios fit a foil 0.12 mm thick. Area ratio is area over wall area: 0.5 / (3.0 * 0.12) =
  // 1.389 and 0.36 / (2.4 * 0.12) = 1.250. Aspect ratio is the short side over thickness: 0.5 /
  // 0.12 = 4.17. The 90° rotation is printed but does not swap size_x and size_y.
  const std::string rows =
      "7,1.5000,-2.2500,1.0000,0.5000,90.00,Rectangle,0.50000,Flash,12,\"R1,R2\",\"1\"\"\","
      "\"GND\nAGND\",\"大焊盘,内缩 · Offset\",\"大焊盘,内缩\",0.50000,1.389,4.17,true,"
      "面积比 0.62 < 0.66（IPC-7525），脱模风险; 宽厚比 1.25 < 1.50（IPC-7525）\n"
      "8,3.0000,4.0000,0.6000,0.6000,0.00,Custom,0.36000,Region,,,,,人工,,0.36000,1.250,5.00,"
      "false,\n";
  EXPECT_EQ(csv, kBom + kHeader + rows);
  EXPECT_EQ(build_aperture_csv({}), kBom + kHeader);
}

TEST(ApertureCsv, AnIndependentCsvReaderGetsTheFieldsBack) {
  const std::filesystem::path python = "/usr/bin/python3";
  if (!test::have_program(python)) GTEST_SKIP() << "Debian python3 missing";
  test::TempDir dir;
  const auto path = dir.path() / "top_pads.csv";
  ASSERT_TRUE(write_aperture_csv(path, sample_list()));
  // utf-8-sig drops the byte order mark, without which the first header would not equal "id".
  // newline='' leaves the line break inside the quoted net name untouched.
  const auto run =
      test::run_program({python.string(), "-c",
                         "import csv, json, sys\n"
                         "with open(sys.argv[1], encoding='utf-8-sig', newline='') as f:\n"
                         "    print(json.dumps(list(csv.reader(f))))\n",
                         path.string()});
  ASSERT_EQ(run.exit_code, 0);
  const auto rows = nlohmann::json::parse(run.output);
  ASSERT_EQ(rows.size(), 3u);
  for (const auto& r : rows) EXPECT_EQ(r.size(), 20u);
  EXPECT_EQ(rows[0][0], "id");
  EXPECT_EQ(rows[1][10], "R1,R2");
  EXPECT_EQ(rows[1][11], "1\"");
  EXPECT_EQ(rows[1][12], "GND\nAGND");
  EXPECT_EQ(rows[1][14], "大焊盘,内缩");
  EXPECT_EQ(rows[2][9], "");
  EXPECT_EQ(rows[2][13], "人工");
}

TEST(ApertureSvg, FrameOutlineAndOpenings) {
  const auto a = test::one_to_one(test::rect_pad_at({10, 20}, 2, 1));
  const PolygonSet outline{{{0, 0}, {100, 0}, {100, 50}, {0, 50}}};
  const std::string svg = build_aperture_svg({a}, outline, BBox{0, 0, 100, 50});
  // The margin is 0.02 * 100 + 0.5 = 2.5 mm on each side, so the frame is 105 x 55 mm, drawn at 8
  // pixels per mm (840 x 440). SVG's y axis points down, so y is negated and the top edge lies at
  // -(50 + 2.5) = -52.5.
  const std::string expected =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"840.00\" height=\"440.00\" "
      "viewBox=\"-2.5000 -52.5000 105.0000 55.0000\">\n"
      "<rect x=\"-2.5000\" y=\"-52.5000\" width=\"105.0000\" height=\"55.0000\" "
      "fill=\"#101418\"/>\n"
      "<g id=\"outline\"><path fill=\"none\" stroke=\"#e0c050\" stroke-width=\"0.15\" "
      "d=\"M0.0000 0.0000L100.0000 0.0000L100.0000 -50.0000L0.0000 -50.0000\"/></g>\n"
      "<g id=\"pads\"><path fill-rule=\"evenodd\" fill=\"#c8ccd0\" "
      "d=\"M9.0000 -19.5000L11.0000 -19.5000L11.0000 -20.5000L9.0000 -20.5000Z\"/></g>\n"
      "</svg>\n";
  EXPECT_EQ(svg, expected);
}

TEST(ApertureSvg, EmptyListsAndBoxes) {
  // No openings: background, outline and an empty openings path.
  const std::string none = build_aperture_svg({}, {rect_ring(5, 5, 10, 10)}, BBox{0, 0, 10, 10});
  EXPECT_NE(none.find("<g id=\"outline\">"), std::string::npos);
  EXPECT_NE(none.find("<g id=\"pads\"><path fill-rule=\"evenodd\" fill=\"#c8ccd0\" d=\"\"/></g>\n"),
            std::string::npos);
  // No outline: no outline group.
  EXPECT_EQ(build_aperture_svg({}, {}, BBox{0, 0, 10, 10}).find("outline"), std::string::npos);
  // Neither a box nor openings: a 1 x 1 mm frame about the origin, never "inf" or "nan".
  const std::string bare = build_aperture_svg({}, {}, BBox{});
  EXPECT_NE(bare.find("viewBox=\"-0.5000 -0.5000 1.0000 1.0000\""), std::string::npos) << bare;
  // No box but openings: the frame holds the openings (margin 0.02 * 2 + 0.5).
  const auto a = test::one_to_one(test::rect_pad_at({10, 20}, 2, 1));
  const std::string framed = build_aperture_svg({a}, {}, BBox{});
  // The opening spans 9 to 11 and 19.5 to 20.5. With the 0.54 margin the left edge is 8.46, the
  // top is -(20.5 + 0.54) = -21.04, and the size is 3.08 x 2.08.
  EXPECT_NE(framed.find("viewBox=\"8.4600 -21.0400 3.0800 2.0800\""), std::string::npos) << framed;
}

}  // namespace
}  // namespace kv
