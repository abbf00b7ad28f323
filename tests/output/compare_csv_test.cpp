/*
 * Checks the comparison CSV as text and on disk, both from one shared list of findings. The text
 * from compare_csv_text is matched against a literal, byte for byte. write_compare_csv is then
 * held to that same text and to the row count it returns, so a format change shows up in the first
 * test and a writing fault in the second.
 */
#include "output/compare_csv.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_paths.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

const std::string kHead =
    "\xEF\xBB\xBF"
    "类型,焊盘ID,中心X(mm),中心Y(mm),本软件面积(mm²),参考面积(mm²),面积差(%),说明,参考文件\n";

// Four findings of different kinds. The consistent one must stay last, because the file test
// slices it off by position. The first has no pad number, which has to come out as an empty
// column.
std::vector<CompareFinding> sample_findings() {
  std::vector<CompareFinding> f(4);
  f[0] = {CompareKind::MissingHere,
          std::nullopt,
          2,
          {1.5, -2.25},
          0.0,
          0.5,
          -100.0,
          "参考漏开孔 (1.50, -2.25) · 0.500mm²"};
  f[1] = {CompareKind::OnlyOurs,     4, std::nullopt, {3, 4}, 0.25, 0.0, 100.0,
          "#4 仅本软件有 (0.250mm²)"};
  f[2] = {CompareKind::AreaDiff, 5, 0, {0.123456, 7}, 1.1, 1.0, 10.0, "#5 a,b \"x\""};
  f[3] = {CompareKind::Consistent, 6, 1, {0, 0}, 1, 1, 0, "#6 一致 (1.000 vs 1.000mm²)"};
  return f;
}

TEST(CompareCsv, RowsSkipConsistentFindingsAndQuoteTextFields) {
  const std::string text = compare_csv_text("ref,v2 \"old\".gtp", sample_findings());
  // Commas in the description turn into spaces, so "1.50, -2.25" comes out with two, while the
  // file name keeps its comma and is quoted instead. 0.123456 is rounded to 0.1235.
  EXPECT_EQ(text, kHead +
                      "参考漏开孔,,1.5000,-2.2500,0.0000,0.5000,-100.00,"
                      "参考漏开孔 (1.50  -2.25) · 0.500mm²,\"ref,v2 \"\"old\"\".gtp\"\n"
                      "仅本软件多开,4,3.0000,4.0000,0.2500,0.0000,+100.00,#4 仅本软件有 (0.250mm²),"
                      "\"ref,v2 \"\"old\"\".gtp\"\n"
                      "面积差异,5,0.1235,7.0000,1.1000,1.0000,+10.00,\"#5 a b \"\"x\"\"\","
                      "\"ref,v2 \"\"old\"\".gtp\"\n");
  // A plain file name stays as it is.
  EXPECT_NE(compare_csv_text("top.gtp", sample_findings()).find(",top.gtp\n"), std::string::npos);
}

TEST(CompareCsv, WritesTheFileAndCountsRows) {
  const fs::path dir = fs::temp_directory_path() / "kv_compare_csv_test";
  // The directory name is fixed, so leftovers of an aborted run have to go first.
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path file = dir / compare_csv_file_name("板A");
  EXPECT_EQ(file.filename().string(), "板A_compare_diff.csv");

  const auto all = sample_findings();
  const auto rows = write_compare_csv(file, "r.gtp", all);
  ASSERT_TRUE(rows) << rows.error();
  EXPECT_EQ(*rows, 3u);
  EXPECT_EQ(test::read_file(file), compare_csv_text("r.gtp", all));

  // Only consistent findings: the mark and the header, nothing else, over the old file.
  const std::vector<CompareFinding> consistent(all.begin() + 3, all.end());
  const auto none = write_compare_csv(file, "r.gtp", consistent);
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, 0u);
  EXPECT_EQ(test::read_file(file), kHead);

  // The parent directory does not exist and the writer must report that, not create it.
  const auto bad = write_compare_csv(dir / "missing" / "x.csv", "r.gtp", all);
  ASSERT_FALSE(bad);
  EXPECT_FALSE(bad.error().empty());
  fs::remove_all(dir);
}

}  // namespace
}  // namespace kv
