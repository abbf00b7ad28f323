#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "store/experience_file.h"
#include "store_test_util.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

ExperienceEntry entry(double sx, double sy, PadShape shape, std::string note, bool enabled = true) {
  return {sx, sy, shape, {{{-0.5, -0.25}, {0.5, -0.25}, {0.5, 0.25}}}, std::move(note), enabled};
}

TEST(ExperienceLibraryJson, WriterOutputAndReaderRules) {
  auto text = experience_library_to_json({entry(1.0, 0.5, PadShape::RoundedRectangle, "人工录入")});
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, R"({
  "entries": [
    {
      "sizeX": 1.0,
      "sizeY": 0.5,
      "shape": "RoundedRectangle",
      "localOutline": [
        [
          [
            -0.5,
            -0.25
          ],
          [
            0.5,
            -0.25
          ],
          [
            0.5,
            0.25
          ]
        ]
      ],
      "note": "人工录入",
      "enabled": true
    }
  ]
})");
  EXPECT_EQ(*experience_library_to_json({}), "{\n  \"entries\": []\n}");

  const std::string e = R"("sizeX": 1, "sizeY": 0.5, "shape": "Circle", "localOutline": [])";
  struct Case {
    std::string text;
    std::string error;  // empty: loads
  };
  const Case cases[] = {
      {"{\"entries\": [{" + e + R"(, "note": "", "colour": [1, {}]}]})", ""},
      {"{\"entries\": [{" + e + R"(, "note": "a", "note": "b"}]})",
       "duplicate field `note` at line 1 column 98"},
      {"{\"entries\": [{" + e + "}]}", "missing field `note` at line 1 column 78"},
      {R"({"entries": [[1, 0.5, "Circle", [], "n"]]})", ""},
      {R"({"entries": [[1, 0.5, "Circle", []]]})",
       "invalid length 4, expected struct ExperienceEntry with 6 elements at line 1 column 35"},
      {R"({"entries": {}})", "invalid type: map, expected a sequence at line 1 column 13"},
      {R"({"entrys": []})", "missing field `entries` at line 1 column 14"},
      {R"({"entries": [{"sizeX": 1, "sizeY": 0.5, "shape": "circle", "localOutline": [], "note": ""}]})",
       "unknown variant `circle`, expected one of `Circle`, `Rectangle`, `RoundedRectangle`, "
       "`Obround`, `Polygon`, `Custom` at line 1 column 57"},
      {"[]",
       "invalid length 0, expected struct ExperienceLibrary with 1 elements at line 1 column 2"},
  };
  for (const Case& c : cases) {
    auto res = experience_library_from_json(c.text);
    if (c.error.empty()) {
      ASSERT_TRUE(res) << c.text << "\n" << res.error();
      ASSERT_EQ(res->size(), 1u);
      EXPECT_TRUE(res->front().enabled);  // absent: enabled
    } else {
      ASSERT_FALSE(res) << c.text;
      EXPECT_EQ(res.error(), c.error);
    }
  }
}

TEST(ExperienceLibraryFile, LoadSaveAndReportedFailures) {
  test::ScratchDataDir data;
  auto missing = load_experience_library();
  EXPECT_TRUE(missing.value.empty());
  EXPECT_TRUE(missing.warning.empty());

  const std::vector<ExperienceEntry> lib = {entry(1.0, 0.5, PadShape::Rectangle, "a"),
                                            entry(0.3, 0.3, PadShape::Circle, "b", false)};
  ASSERT_TRUE(save_experience_library(lib));  // creates the data directory
  EXPECT_EQ(experience_library_path(), data.path() / "experience_vtwo.json");
  auto back = load_experience_library();
  EXPECT_TRUE(back.warning.empty());
  EXPECT_EQ(back.value, lib);

  // An unreadable library is kept aside, so the save after the next change cannot destroy it.
  const std::string broken = R"({"entries": [{"sizeX": 1}]})";
  test::write_text(experience_library_path(), broken);
  auto bad = load_experience_library();
  EXPECT_TRUE(bad.value.empty());
  EXPECT_NE(bad.warning.find("experience_vtwo.json"), std::string::npos);
  EXPECT_NE(bad.warning.find("missing field `sizeY`"), std::string::npos) << bad.warning;
  ASSERT_TRUE(save_experience_library({}));
  EXPECT_EQ(test::count_files_starting(data.path(), "experience_vtwo.json.bad-"), 1);

  // An export goes anywhere, its folder created; a failed write is reported.
  test::TempDir out;
  const auto exported = out / "sub" / kExperienceExportFileName;
  ASSERT_TRUE(write_experience_library(exported, lib));
  EXPECT_EQ(*experience_library_from_json(test::read_text(exported)), lib);
  test::write_text(out / "file", "x");
  auto blocked = write_experience_library(out / "file" / "lib.json", lib);
  ASSERT_FALSE(blocked);
  EXPECT_NE(blocked.error().find("file"), std::string::npos);
  auto folder = write_experience_library(out / "sub", lib);  // a folder in the way
  EXPECT_FALSE(folder);
}

TEST(ExperienceLibraryFile, ImportMergesAndCounts) {
  test::TempDir dir;
  const auto file = dir / "in.json";
  const auto import_into = [&](std::vector<ExperienceEntry>& lib, const std::string& text) {
    test::write_text(file, text);
    return import_experience_library(lib, file);
  };

  // The same entry twice into an empty library: added, then updated.
  std::vector<ExperienceEntry> lib;
  test::write_text(
      file, *experience_library_to_json({entry(1.0, 0.5, PadShape::Rectangle, "first"),
                                         entry(1.01, 0.49, PadShape::Rectangle, "second", false)}));
  auto counts = import_experience_library(lib, file);
  ASSERT_TRUE(counts) << counts.error();
  EXPECT_EQ(*counts, (ExperienceImportCounts{1, 1}));
  ASSERT_EQ(lib.size(), 1u);
  EXPECT_EQ(lib[0].sizeX, 1.0);  // sizes and shape stay
  EXPECT_EQ(lib[0].note, "second");
  EXPECT_FALSE(lib[0].enabled);

  // A disabled entry is updated; an absent `enabled` imports as enabled; sizes compare
  // width with width only; another shape is another entry.
  counts = import_into(lib, R"({"entries": [
      {"sizeX": 1.005, "sizeY": 0.5, "shape": "Rectangle", "localOutline": [], "note": "u"},
      {"sizeX": 0.5, "sizeY": 1.0, "shape": "Rectangle", "localOutline": [], "note": "turned"},
      {"sizeX": 1.0, "sizeY": 0.5, "shape": "Obround", "localOutline": [], "note": "o"}]})");
  ASSERT_TRUE(counts) << counts.error();
  EXPECT_EQ(*counts, (ExperienceImportCounts{2, 1}));
  ASSERT_EQ(lib.size(), 3u);
  EXPECT_TRUE(lib[0].enabled);
  EXPECT_TRUE(lib[0].localOutline.empty());
  EXPECT_EQ(lib[1].note, "turned");
  EXPECT_EQ(lib[2].shape, PadShape::Obround);

  // Bad files change nothing.
  const auto before = lib;
  auto bad = import_into(lib, R"({"entries": 5})");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(),
            "JSON 格式无效: invalid type: integer `5`, expected a sequence at line 1 column 13");
  bad = import_into(
      lib,
      R"({"entries": [{"sizeX": 1, "sizeY": 1, "shape": "Circle", "localOutline": [], "note": ""}, 3]})");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().starts_with("JSON 格式无效: invalid type: integer `3`")) << bad.error();
  auto gone = import_experience_library(lib, dir / "nothing.json");
  ASSERT_FALSE(gone);
  EXPECT_NE(gone.error().find("nothing.json"), std::string::npos);
  EXPECT_EQ(lib, before);
}

// Two windows, each with its own copy: every change applies to what the file holds, names
// entries by value, and leaves the window with the file's entries.
TEST(ExperienceLibraryFile, ChangesApplyToTheFileNotToAStaleCopy) {
  test::ScratchDataDir data;
  const auto pad = [](double w, double h) {
    PadRecord p;
    p.width = w;
    p.height = h;
    return p;
  };
  const PolygonSet square = {{{-0.1, -0.1}, {0.1, -0.1}, {0.1, 0.1}, {-0.1, 0.1}}};
  std::vector<ExperienceEntry> a, b;
  auto stored = store_experience_pads(a, {{pad(1.0, 0.5), square}}, "甲");
  ASSERT_TRUE(stored) << stored.error();
  EXPECT_EQ(stored->result, 1u);
  ASSERT_TRUE(store_experience_pads(b, {{pad(2.0, 0.5), square}, {pad(3.0, 0.5), square}}, "乙"));
  ASSERT_EQ(b.size(), 3u);  // a's entry was not lost
  EXPECT_EQ(b[0].note, "甲");

  // a changes its (stale) entry 0; b deletes what it sees as entry 1.
  const ExperienceEntry original = a[0];
  ExperienceEntry edited = original;
  edited.note = "甲（改）";
  edited.enabled = false;
  ASSERT_TRUE(replace_experience_entry(a, original, edited));
  ASSERT_EQ(a.size(), 3u);
  auto deleted = delete_experience_entry(b, b[1]);
  ASSERT_TRUE(deleted);
  EXPECT_TRUE(deleted->result);
  EXPECT_EQ(b.size(), 2u);
  EXPECT_EQ(b[0], edited);  // b now shows a's edit

  // A stale edit is refused, a stale delete finds nothing; both leave the file's entries.
  auto stale = replace_experience_entry(b, original, entry(1, 1, PadShape::Circle, "x"));
  ASSERT_FALSE(stale);
  EXPECT_EQ(stale.error(), "这条经验已在另一个窗口中被修改或删除，未保存此修改");
  EXPECT_EQ(b.size(), 2u);
  deleted = delete_experience_entry(a, a[1]);
  ASSERT_TRUE(deleted);
  EXPECT_FALSE(deleted->result);
  EXPECT_EQ(a, b);

  // An import merges into the file's entries; storing nothing does not rewrite the file.
  const fs::path file = data.path() / "import.json";
  ASSERT_TRUE(write_experience_library(
      file, {entry(1.0, 0.5, PadRecord{}.shape, "导入"), entry(9.0, 9.0, PadShape::Circle, "新")}));
  auto merged = merge_experience_library_file(a, file);
  ASSERT_TRUE(merged) << merged.error();
  EXPECT_EQ(merged->result, (ExperienceImportCounts{1, 1}));
  EXPECT_EQ(a.size(), 3u);
  EXPECT_EQ(a[0].note, "导入");
  struct stat before {};
  ::stat(experience_library_path().c_str(), &before);
  stored = store_experience_pads(a, {}, "空");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->result, 0u);
  struct stat after {};
  ::stat(experience_library_path().c_str(), &after);
  EXPECT_EQ(after.st_ino, before.st_ino);

  // Clearing counts what the file held, not what the stale copy shows.
  auto cleared = clear_experience_library(b);
  ASSERT_TRUE(cleared);
  EXPECT_EQ(cleared->result, 3u);
  EXPECT_TRUE(b.empty());
  EXPECT_EQ(test::read_text(experience_library_path()), "{\n  \"entries\": []\n}");

  // A bad file is kept aside first, with the warning; the change then starts from nothing.
  test::write_text(experience_library_path(), "{broken");
  stored = store_experience_pads(a, {{pad(1.0, 0.5), square}}, "甲");
  ASSERT_TRUE(stored) << stored.error();
  EXPECT_NE(stored->warning.find("已改名保存为“experience_vtwo.json.bad-"), std::string::npos)
      << stored->warning;
  EXPECT_EQ(a.size(), 1u);
  EXPECT_EQ(test::count_files_starting(data.path(), "experience_vtwo.json.bad-"), 1);
}

}  // namespace
}  // namespace kv
