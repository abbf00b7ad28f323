// The parts of a project that decide its openings: an older file has none and writes back to
// its own bytes; every part reads back to what was written, in a stable order; bad values are
// refused with their place.
#include <gtest/gtest.h>

#include "core/geometry/kernel.h"
#include "rules/stencil.h"
#include "store/project.h"
#include "support/test_paths.h"

namespace kv {
namespace {

// The comparison is on bytes, not on values, so a writer that added a null or empty key for the
// absent openings would fail here. The fields checked in between show that the rest of the file
// was really read.
TEST(ProjectOpenings, AFileWrittenBeforeTheyWereKeptReadsWithoutThemAndWritesBackTheSame) {
  const auto path = test::fixtures_dir() / "project" / "before_openings.ovproj";
  const std::string bytes = test::read_file(path);
  auto p = load_project_json(path);
  ASSERT_TRUE(p) << p.error();
  EXPECT_EQ(p->openings, ProjectOpenings{});
  EXPECT_EQ(p->gerberFolder, "simplefoc-easyeda");
  EXPECT_EQ(p->spec.thickness, 0.13);
  EXPECT_EQ(p->edits.top_overrides.size(), 2u);
  EXPECT_EQ(p->edits.top_confirmed, (PadIdSet{3, 5}));
  auto again = project_to_json(*p);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, bytes);
}

// Gives a pad with a wide spread of fields set, so that one lost in writing or reading shows up
// when whole projects are compared. The sizes agree with each other: 1.2 x 0.6 gives the area
// 0.72, and twice their sum gives the perimeter 3.6.
PadRecord merged_pad() {
  PadRecord pad;
  pad.outline = rect_ring(1, 2, 1.2, 0.6);
  pad.holes = {{{1, 2}, {1.1, 2}, {1, 2.1}}};
  pad.component = "R7";
  pad.net = "GND";
  pad.center = {1, 2};
  pad.width = 1.2;
  pad.height = 0.6;
  pad.rotation_deg = 90;
  pad.area = 0.72;
  pad.perimeter = 3.6;
  pad.corner_radius = 0.05;
  pad.object_count = 2;
  pad.id = 4000000000u;  // ids are unsigned 32-bit
  pad.side = LayerSide::Bottom;
  pad.source = PadSource::MergedFlash;
  pad.shape = PadShape::RoundedRectangle;
  return pad;
}

// Fills each part of the openings for the round trip. A part that is present but holds defaults is
// a different state from an absent one, so the optional parts are assigned before their members
// are set.
StencilProject full_project() {
  StencilProject p;
  p.gerberFolder = "/boards/a";
  p.edits.top_overrides[10] = {rect_ring(0, 0, 1, 1)};
  p.edits.top_confirmed = {2};
  ProjectOpenings& o = p.openings;
  // The list has to be assigned before (*o.rules)[0] is touched, and the default list must have at
  // least one rule.
  o.rules = default_rules();
  (*o.rules)[0].disabled = false;
  (*o.rules)[0].maxArea = 2.5;
  o.padSources = ProjectPadSources{
      PadSourceRecord{
          PadSourceRecord::Kind::CopperMask, "", "a.gts", "a.gtl", {true, false, true, true}},
      PadSourceRecord{PadSourceRecord::Kind::Layer, "a.gbp", "", "", {}}};
  // Alternating values make a swap of two neighbouring flags visible.
  o.padFilters = PadFilterFlags{false, true, false, true};
  StepRegion region;
  region.name = "STEP-1";
  region.pad_ids = {7, 3, 4000000000u};
  // The largest unsigned 64-bit value. A double holds integers exactly only up to 2^53, so a
  // number that passed through one on the way would come back changed.
  region.number = 18446744073709551615ull;
  region.side = LayerSide::Bottom;
  region.bbox = BBox{-1, -2, 3, 4};
  region.thickness = 0.1;
  region.margin = 1.0;
  StepRegion empty_box = region;
  // A default box is written as null and has to come back as the same default, next to a region
  // whose four numbers are kept.
  empty_box.bbox = BBox{};
  o.stepRegions = {region, empty_box};
  o.glueSettings = GlueSettings{};
  o.glueSettings->enabled = true;
  o.glueSettings->dot_ratio = 0.6;
  PanelBoard board;
  board.name = "第二块";
  board.offset = {105, 0};
  board.bbox = BBox{5, 0, 60, 40};
  board.outline = {rect_ring(30, 20, 55, 40)};
  StencilAperture a;
  a.pad = merged_pad();
  a.outline = {rect_ring(1, 2, 1.1, 0.5)};
  a.base_outline = {rect_ring(1, 2, 1.2, 0.6)};
  a.warnings = {"面积比 0.55 < 0.66（IPC-7525），脱模风险"};
  a.rule_id = "细间距引脚缩宽";
  a.area = 0.55;
  a.area_ratio = 0.61;
  a.aspect_ratio = 3.5;
  a.needs_review = true;
  a.source = ApertureSource::Experience;
  a.action = 3;
  // Apart from the pad outline this opening keeps its defaults, so a nearly empty record makes the
  // trip beside a full one.
  StencilAperture plain;
  plain.pad.outline = rect_ring(0, 0, 1, 1);
  board.bottom_apertures = {a, plain};
  o.mergedBoards = {board};
  o.padSignatures = ProjectPadSignatures{};
  // Pad 10 is added before pad 2, yet the text must list 2 first. The order is by number: sorted
  // as strings, "10" would come before "2".
  o.padSignatures->top[10] = PadSignature{{4.5, -3}, 1.0, 0.5, PadShape::Rectangle};
  o.padSignatures->top[2] = PadSignature{{1, 1}, 0.3, 0.3, PadShape::Circle};
  return p;
}

TEST(ProjectOpenings, EveryPartReadsBackAndWritesTheSameBytes) {
  const StencilProject p = full_project();
  auto text = project_to_json(p);
  ASSERT_TRUE(text) << text.error();
  auto back = project_from_json(*text);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, p);
  // Equal values are not enough for stable files: the second writing must also give the same order
  // and the same number forms.
  EXPECT_EQ(project_to_json(*back).value(), *text);

  // After `edits`, in this order.
  std::size_t at = text->find("\n  \"edits\"");
  // Each key has to lie after the one before it. The line break and two spaces in the pattern tie
  // the match to the top level, so a deeper key of the same name is passed over. If "edits" were
  // not found, `at` would be npos and the first comparison would fail.
  for (std::string_view key : kProjectOpeningKeys) {
    const std::size_t k = text->find("\n  \"" + std::string(key) + "\"");
    ASSERT_NE(k, std::string::npos) << key;
    EXPECT_GT(k, at) << key;
    at = k;
  }
  // Signatures by ascending pad id; sources, filters and boxes as written here.
  EXPECT_NE(text->find(R"("padSignatures": {
    "top": {
      "2": {
        "center": [
          1.0,
          1.0
        ],
        "width": 0.3,
        "height": 0.3,
        "shape": "Circle"
      },
      "10": {)"),
            std::string::npos);
  EXPECT_NE(text->find(R"("bottom": {
      "kind": "Layer",
      "layer": "a.gbp",
      "mask": "",
      "copper": "",
      "filters": {
        "vias": false,
        "marks": false,
        "goldFingers": false,
        "testPoints": false
      }
    })"),
            std::string::npos);
  EXPECT_NE(text->find(R"("bbox": null)"), std::string::npos);
  EXPECT_NE(text->find(R"("number": 18446744073709551615)"), std::string::npos);
}

TEST(ProjectOpenings, BadValuesAreRefusedWithTheirPlace) {
  // Once `edits` is present its four members are required, so each case supplies them and the part
  // under test is the only fault.
  const std::string edits =
      R"("edits": {"top_overrides": {}, "bot_overrides": {}, "top_confirmed": [], "bot_confirmed": []})";
  struct Case {
    std::string part;
    std::string error;  // the start of the message
  };
  // The numbers sit just outside their ranges: 4294967296 is 2^32, one more than a u32 holds, and
  // 256 is one more than a u8 holds. A negative id fails in two ways: as an object key it is not a
  // pad id at all, as a list element it is an integer out of range.
  const Case cases[] = {
      {R"("padSignatures": {"top": {"-1": {"center": [0, 0], "width": 1, "height": 1, "shape": "Circle"}}})",
       "invalid value: expected key to be a pad id in quotes"},
      {R"("padSignatures": {"top": {"4294967296": {"center": [0, 0], "width": 1, "height": 1, "shape": "Circle"}}})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"("padSignatures": {"bottom": {"1": {"center": [0, 0], "width": 1, "height": 1}}})",
       "missing field `shape`"},
      {R"("stepRegions": [{"padIds": [-1]}])", "invalid value: integer `-1`, expected u32"},
      {R"("stepRegions": [{"bbox": [0, 0, 1]}])", "invalid length 3, expected a box of 4 numbers"},
      {R"("padSources": {"top": {"kind": "Paste"}})", "unknown variant `Paste`"},
      {R"("mergedBoards": [{"topOpenings": [{"action": 256}]}])",
       "invalid value: integer `256`, expected u8"},
      {R"("rules": {})", "invalid type: map, expected a sequence"},
      {R"("glueSettings": [1, 2, 3, 4, 5, true, 7])", "trailing characters"},
  };
  for (const Case& c : cases) {
    const std::string text = "{" + edits + ", " + c.part + "}";
    auto res = project_from_json(text);
    ASSERT_FALSE(res) << c.part;
    // rfind with start position 0 can match only at the very beginning, so a result of 0 means
    // that the message starts with the expected text.
    EXPECT_EQ(res.error().rfind(c.error, 0), 0u) << res.error();
    EXPECT_NE(res.error().find(" at line 1 column "), std::string::npos) << res.error();
  }
  // Absent keys inside a part take their defaults.
  auto p =
      project_from_json("{" + edits + R"(, "glueSettings": {"enabled": true}, "padSources": {}})");
  ASSERT_TRUE(p) << p.error();
  EXPECT_EQ(p->openings.glueSettings->paste_clearance, GlueSettings{}.paste_clearance);
  // An empty object makes the part present with default members, while `rules`, which has no key
  // in the text, stays absent.
  EXPECT_EQ(p->openings.padSources, ProjectPadSources{});
  EXPECT_FALSE(p->openings.rules);
}

}  // namespace
}  // namespace kv
