/*
 * Pins down the stored form of a project: the exact text of the writer, what the reader accepts or
 * refuses, and the way through a file. project_to_json and project_from_json work in memory;
 * save_project_json and load_project_json do the same work against a path. Failures come back as
 * results with a message in error(), so a result is tested before its value is used. The reader's
 * messages are compared in full, line and column included, so a change of wording or of the
 * position where parsing stops fails the table.
 */
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "store/project.h"
#include "store_test_util.h"

namespace kv {
namespace {

// Covers the odd shapes an edit can have: a negative id, an override with no rings, which is kept
// as an entry and written as [], and a ring without points, which is also written as [].
StencilProject sample_project() {
  StencilProject p;
  p.gerberFolder = "/data/板卡/A-01";
  p.spec.thickness = 0.1;
  p.edits.top_overrides[12] = {{{0, 0}, {1.5, 0}, {1.5, 1}}};
  p.edits.top_overrides[-3] = {};  // no opening
  p.edits.bot_overrides[2] = {{{-1, -1}, {1, -1}, {0, 2}}, {}};
  // Given as 12, 4 and expected in the text as 4, 12: confirmed ids are written in ascending
  // order.
  p.edits.top_confirmed = {12, 4};
  return p;
}

// One literal fixes key order, indentation, the ".0" on whole numbers and the absence of a final
// line break. Override -3 stands before 12 although 12 was added first.
TEST(ProjectJson, WriterOutputIsByteExact) {
  auto text = project_to_json(sample_project());
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text, R"({
  "gerberFolder": "/data/板卡/A-01",
  "spec": {
    "thickness": 0.1,
    "shrinkX": 1.0,
    "shrinkY": 1.0,
    "openMode": "CompanyStandard",
    "fullyAutomatic": false,
    "pinInPaste": false,
    "throughHoleMinDrill": 0.5,
    "maskShrink": 0.0,
    "minAreaRatio": 0.66,
    "minAspectRatio": 1.5
  },
  "edits": {
    "top_overrides": {
      "-3": [],
      "12": [
        [
          [
            0.0,
            0.0
          ],
          [
            1.5,
            0.0
          ],
          [
            1.5,
            1.0
          ]
        ]
      ]
    },
    "bot_overrides": {
      "2": [
        [
          [
            -1.0,
            -1.0
          ],
          [
            1.0,
            -1.0
          ],
          [
            0.0,
            2.0
          ]
        ],
        []
      ]
    },
    "top_confirmed": [
      4,
      12
    ],
    "bot_confirmed": []
  }
})");

  // The four edit members are written even when empty. The reader refuses an `edits` object that
  // lacks one, so leaving out empty lists would give files that cannot be loaded.
  auto empty = project_to_json(StencilProject{});
  ASSERT_TRUE(empty);
  EXPECT_NE(empty->find(R"("edits": {
    "top_overrides": {},
    "bot_overrides": {},
    "top_confirmed": [],
    "bot_confirmed": []
  })"),
            std::string::npos);
}

TEST(ProjectJson, RoundTripsThroughTheFile) {
  test::TempDir dir;
  const auto path = dir / "job.ovproj";
  const StencilProject p = sample_project();
  ASSERT_TRUE(save_project_json(p, path));
  auto back = load_project_json(path);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, p);
  // The extension is not looked at.
  ASSERT_TRUE(save_project_json(p, dir / "job.txt"));
  EXPECT_TRUE(load_project_json(dir / "job.txt"));
  // Folders are not created.
  EXPECT_FALSE(save_project_json(p, dir / "missing" / "job.ovproj"));
  // A file that is not there is an error naming the path, not an empty project.
  auto none = load_project_json(dir / "nothing.ovproj");
  ASSERT_FALSE(none);
  EXPECT_NE(none.error().find("nothing.ovproj"), std::string::npos);
}

TEST(ProjectJson, ReadingRulesForKeysAndSnapshots) {
  const std::string empty_edits =
      R"("top_overrides": {}, "bot_overrides": {}, "top_confirmed": [], "bot_confirmed": [])";
  struct Case {
    std::string text;
    std::string error;  // empty: loads
  };
  // Columns count from 1 and a missing field is reported at the closing brace: in {"edits": {}}
  // the inner one is character 12. With several fields missing, the first is named: bot_overrides,
  // not top_confirmed. A duplicate is reported at the closing quote of the repeated key, which is
  // column 36 for the second gerberFolder.
  const Case cases[] = {
      {R"({"gerberFolder": "x"})", ""},
      {R"({"edits": {}})", "missing field `top_overrides` at line 1 column 12"},
      {R"({"edits": {"top_overrides": {}, "bot_confirmed": []}})",
       "missing field `bot_overrides` at line 1 column 52"},
      {R"({"edits": {)" + empty_edits + R"(, "top_confirmed": []}})",
       "duplicate field `top_confirmed` at line 1 column 110"},
      {R"({"gerberFolder": "a", "gerberFolder": "b"})",
       "duplicate field `gerberFolder` at line 1 column 36"},
      {R"({"edits": {"top_overrides": {"-3": []}, "bot_overrides": {}, "top_confirmed": [], "bot_confirmed": []}})",
       ""},
      {R"({"edits": {"top_overrides": {"1.5": []}, "bot_overrides": {}, "top_confirmed": [], "bot_confirmed": []}})",
       "invalid number at line 1 column 34"},
      {R"({"edits": {"top_overrides": {" 1": []}, "bot_overrides": {}, "top_confirmed": [], "bot_confirmed": []}})",
       "invalid value: expected key to be a number in quotes at line 1 column 33"},
      {R"({"edits": {"top_overrides": {"1": [[[0, 0], [1]]]}, "bot_overrides": {}, "top_confirmed": [], "bot_confirmed": []}})",
       "invalid length 1, expected an array of length 2 at line 1 column 47"},
      {R"({"edits": {"top_overrides": {}, "bot_overrides": {}, "top_confirmed": [1.0], "bot_confirmed": []}})",
       "invalid type: floating point `1.0`, expected i32 at line 1 column 74"},
      {R"({"spec": null})", "invalid type: null, expected struct StencilSpec at line 1 column 13"},
      {R"([])", ""},
      {R"("x")", "invalid type: string \"x\", expected struct StencilProject at line 1 column 3"},
      {R"({"edits": null})",
       "invalid type: null, expected struct ManualEditSnapshot at line 1 column 14"},
  };
  for (const Case& c : cases) {
    auto res = project_from_json(c.text);
    if (c.error.empty()) {
      EXPECT_TRUE(res) << c.text << "\n" << res.error();
    } else {
      ASSERT_FALSE(res) << c.text;
      EXPECT_EQ(res.error(), c.error);
    }
  }

  // A repeated override key keeps its later outline; a repeated confirmed id counts once.
  auto p = project_from_json(R"({"gerberFolder": "g", "edits": {
    "top_overrides": {"-3": [], "7": [[[0, 0], [1, 0], [0, 1]]], "7": []},
    "bot_overrides": {}, "top_confirmed": [5, 5, -1], "bot_confirmed": [2]}})");
  ASSERT_TRUE(p) << p.error();
  EXPECT_EQ(p->spec, StencilSpec{});
  // Three keys leave two entries. Repeats are accepted for ids only; a repeated field name such as
  // gerberFolder is refused in the table above.
  EXPECT_EQ(p->edits.top_overrides.size(), 2u);
  EXPECT_TRUE(p->edits.top_overrides.at(-3).empty());
  EXPECT_TRUE(p->edits.top_overrides.at(7).empty());
  EXPECT_EQ(p->edits.top_confirmed, (PadIdSet{5, -1}));
  EXPECT_EQ(p->edits.bot_confirmed, (PadIdSet{2}));
}

TEST(ProjectJson, NonFiniteCoordinateRefusesTheSaveAndKeepsTheOldFile) {
  test::TempDir dir;
  const auto path = dir / "job.ovproj";
  ASSERT_TRUE(save_project_json(sample_project(), path));
  const std::string before = test::read_text(path);

  StencilProject bad = sample_project();
  // This is the y of the second point in the first ring of override 12. A point is written as [x,
  // y], so y adds a last index of 1 and the place reads 12[0][1][1].
  bad.edits.top_overrides[12][0][1].y = std::numeric_limits<double>::quiet_NaN();
  auto res = save_project_json(bad, path);
  ASSERT_FALSE(res);
  EXPECT_NE(res.error().find("edits.top_overrides.12[0][1][1]"), std::string::npos) << res.error();
  StencilProject bad_spec;
  bad_spec.spec.thickness = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(save_project_json(bad_spec, path));
  // Read after both refused saves: neither may leave the earlier file emptied, cut short or
  // replaced.
  EXPECT_EQ(test::read_text(path), before);
  EXPECT_TRUE(load_project_json(path));
}

// Nothing is created at these paths, so the answer rests on the path text. Letter case does not
// matter, .kvcm counts as well, and a bare "ovproj" without a dot has no extension.
TEST(ProjectJson, ExtensionsOfProjectFiles) {
  EXPECT_TRUE(is_project_file_path("a/b.ovproj"));
  EXPECT_TRUE(is_project_file_path("B.OVPROJ"));
  EXPECT_TRUE(is_project_file_path("old.kvcm"));
  EXPECT_FALSE(is_project_file_path("board.zip"));
  EXPECT_FALSE(is_project_file_path("ovproj"));
}

}  // namespace
}  // namespace kv
