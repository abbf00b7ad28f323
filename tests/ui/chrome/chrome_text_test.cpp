// The chrome's texts as plain functions: the frame-rate read-out, the document label, the
// recent list's labels and icons, the about lines and the layer display names.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ui/chrome/chrome_text.h"
#include "ui/chrome/layer_names.h"

namespace kv::ui {
namespace {

// The figure space is as wide as a digit, so padding with it keeps the label from shifting when
// the number of digits changes.
const std::string kFig = "\u2007";

TEST(FpsLabel, KeepsItsWidthAndStaysWithinRange) {
  struct Case {
    float interval_ms;
    std::string label;
  };
  const Case cases[] = {
      {16.7f, kFig + "60fps"},  // 59.88 rounded
      {12.5f, kFig + "80fps"},
      {5.0f, "200fps"},
      {0.5f, "999fps"},
      {0.1f, kFig + kFig + "0fps"},
      {0.0f, kFig + kFig + "0fps"},
      {-3.0f, kFig + kFig + "0fps"},
      {2000.0f, kFig + kFig + "0fps"},
  };
  for (const Case& c : cases) EXPECT_EQ(fps_label(c.interval_ms), c.label) << c.interval_ms;
}

// Frame times carry one decimal and the viewport time two: 1.06 becomes 1.1 and 0.456 becomes
// 0.46.
TEST(FpsLabel, TooltipNamesTheAdapterAndTheTimes) {
  EXPECT_EQ(fps_tooltip("llvmpipe", 3.21f, 1.06f, 16.7f, 0.456f),
            "显卡: llvmpipe\n整帧耗时: 3.2 ms (UI 1.1 ms)\n帧间隔: 16.7 ms · 视口: 0.46 ms");
}

// The project path counts only if it ends in a file name: "/p/" does not, so the source path
// supplies "b.zip". When neither has a usable name the result is empty, as for "/" or for bytes
// that are not UTF-8.
TEST(DocumentLabel, PrefersTheProjectFileAndSaysWhenWorkIsUnsaved) {
  EXPECT_EQ(document_name(std::nullopt, "/jobs/X1"), "X1");
  EXPECT_EQ(document_name(std::filesystem::path("/p/a.ovproj"), "/jobs/X1"), "a.ovproj");
  EXPECT_EQ(document_name(std::filesystem::path("/p/"), "/jobs/b.zip"), "b.zip");
  EXPECT_EQ(document_name(std::nullopt, "/"), "");
  EXPECT_EQ(document_name(std::nullopt, "/jobs/\xff\xfe"), "");  // not text
  EXPECT_EQ(document_label("X1", 812, 3), "X1 · 顶 812 / 底 3");
  // The load time is rounded to whole milliseconds, 1234.6 to 1235, and the last argument adds the
  // line about unsaved work.
  EXPECT_EQ(document_tooltip("/jobs/X1", 1234.6, false), "/jobs/X1\n加载耗时: 1235 ms");
  EXPECT_EQ(document_tooltip("/jobs/X1", 12.0, true),
            "/jobs/X1\n加载耗时: 12 ms\n当前工程有未保存的修改（Ctrl+S 保存）");
}

// An archive is known by its extension in any letter case. A name that is just ".zip" has no
// extension by the filesystem library's rules, and "a.zip.bak" has ".bak". The root has no file
// name, so its label is the whole path, whereas document_name returns an empty text for it.
TEST(RecentList, LabelsAndIconsOfTheEntries) {
  struct Case {
    const char* path;
    const char* label;
    bool zip;
  };
  const Case cases[] = {
      {"/jobs/a.ZIP", "a.ZIP", true}, {"/jobs/b.zip", "b.zip", true},
      {"/jobs/c.Zip", "c.Zip", true}, {"/jobs/X1", "X1", false},
      {"/jobs/.zip", ".zip", false},  {"/jobs/a.zip.bak", "a.zip.bak", false},
      {"/jobs/azip", "azip", false},  {"/", "/", false},
      {"/jobs/\xff.zip", "", true},  // not text: no label, still an archive
  };
  for (const Case& c : cases) {
    EXPECT_EQ(recent_label(c.path), c.label) << c.path;
    EXPECT_EQ(recent_is_zip(c.path), c.zip) << c.path;
    EXPECT_EQ(recent_icon(c.path), c.zip ? "\uE958" : "\uE24A") << c.path;
  }
  // The hover text replaces the bad byte with the replacement character and keeps the rest
  // readable, where the label gives up and stays empty.
  EXPECT_EQ(recent_hover_text("/jobs/\xff.zip"), "/jobs/\uFFFD.zip");
}

TEST(AboutText, CountsTheTwentyTemplates) {
  EXPECT_EQ(about_version_line(kProgramVersion),
            "版本 V0.1.1  ·  Gerber 看图与 SMT 钢网智能开孔系统");
  const std::string features = about_feature_text();
  EXPECT_NE(features.find("20 种模板"), std::string::npos);
  EXPECT_EQ(features.find("16 种"), std::string::npos);
  // Two line breaks and none at the end make exactly three lines.
  EXPECT_EQ(std::count(features.begin(), features.end(), '\n'), 2);
  EXPECT_NE(features.back(), '\n');
}

// The side shows in the paste, copper, silkscreen and pad master rows only; an outline has the
// same name for Top and None. Copper tells Inner from None, while an inner paste layer falls back
// to the general paste name.
TEST(LayerNames, RoleAndSideNames) {
  struct Case {
    LayerKind kind;
    LayerSide side;
    const char* name;
  };
  const Case cases[] = {
      {LayerKind::Paste, LayerSide::Top, "顶层锡膏"},
      {LayerKind::Paste, LayerSide::Inner, "锡膏层"},
      {LayerKind::Copper, LayerSide::Bottom, "底层线路"},
      {LayerKind::Copper, LayerSide::Inner, "内层线路"},
      {LayerKind::Copper, LayerSide::None, "线路层"},
      {LayerKind::SolderMask, LayerSide::None, "阻焊层"},
      {LayerKind::Silkscreen, LayerSide::Bottom, "底层丝印"},
      {LayerKind::Outline, LayerSide::Top, "板框"},
      {LayerKind::Outline, LayerSide::None, "板框"},
      {LayerKind::PadMaster, LayerSide::Top, "顶层焊盘主层"},
      {LayerKind::Mechanical, LayerSide::Bottom, "机械层"},
      {LayerKind::Assembly, LayerSide::Inner, "装配层"},
      {LayerKind::Courtyard, LayerSide::Top, "封装边界"},
      {LayerKind::Drill, LayerSide::None, "钻孔"},
      {LayerKind::DrillDrawing, LayerSide::Top, "钻孔图"},
      {LayerKind::DrillGuide, LayerSide::None, "钻孔引导"},
      {LayerKind::Report, LayerSide::None, "报告/非图形"},
      {LayerKind::Unknown, LayerSide::Top, "未知层"},
  };
  for (const Case& c : cases) {
    LayerClass lc;
    lc.kind = c.kind;
    lc.side = c.side;
    EXPECT_EQ(layer_role_name(lc), c.name)
        << static_cast<int>(c.kind) << "/" << static_cast<int>(c.side);
  }
}

// The label is the role name with the file name in brackets, and the index passed in comes back
// beside it.
TEST(LayerNames, DisplayNamesOnlyForParsedGerberLayers) {
  LayerRecord drawing;
  drawing.name = "钻孔 图 v2.gbr";
  drawing.file_kind = FileKind::Gerber;
  drawing.layer_class.kind = LayerKind::DrillDrawing;
  drawing.gerber_layer = std::make_shared<GerberLayer>();
  const auto named = layer_display_name(4, drawing);
  ASSERT_TRUE(named);
  EXPECT_EQ(named->first, "钻孔图 (钻孔 图 v2.gbr)");
  EXPECT_EQ(named->second, 4u);

  LayerRecord drill;  // Excellon
  drill.name = "board.drl";
  drill.file_kind = FileKind::Excellon;
  drill.layer_class.kind = LayerKind::Drill;
  // A drill file has a role name too, but it holds no parsed Gerber layer and so gets no display
  // name.
  EXPECT_FALSE(layer_display_name(0, drill));
  // The copy shares the parsed layer with the first record; the reset below drops only the copy's
  // pointer.
  LayerRecord failed = drawing;  // a Gerber file that did not parse
  failed.gerber_layer.reset();
  failed.parse_error = "bad";
  EXPECT_FALSE(layer_display_name(1, failed));
}

}  // namespace
}  // namespace kv::ui
