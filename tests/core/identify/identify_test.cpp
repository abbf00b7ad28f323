#include "core/identify/identify.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

struct Expect {
  LayerKind kind;
  LayerSide side;
  const char* reason;
  const char* label = "";
};

void check(const LayerClass& got, const Expect& want, std::string_view what) {
  EXPECT_EQ(got.kind, want.kind) << what;
  EXPECT_EQ(got.side, want.side) << what;
  EXPECT_EQ(got.reason, want.reason) << what;
  EXPECT_EQ(got.label, want.label) << what;
}

TEST(IdentifyLayer, X2FileFunctionDecidesFirst) {
  struct Case {
    const char* value;
    Expect want;
  };
  const Case cases[] = {
      {"Copper,L2,Inr", {LayerKind::Copper, LayerSide::Inner, "X2 FileFunction", "Copper,L2,Inr"}},
      {"Copper,L1", {LayerKind::Copper, LayerSide::Top, "X2 FileFunction", "Copper,L1"}},
      {"Copper,L4,Bot", {LayerKind::Copper, LayerSide::Bottom, "X2 FileFunction", "Copper,L4,Bot"}},
      {"Paste,Bot", {LayerKind::Paste, LayerSide::Bottom, "X2 FileFunction", "Paste,Bot"}},
      {"Paste", {LayerKind::Paste, LayerSide::None, "X2 FileFunction", "Paste"}},
      {"Soldermask,Top", {LayerKind::SolderMask, LayerSide::Top, "X2 FileFunction", "Soldermask,Top"}},
      {"Legend,Bot", {LayerKind::Silkscreen, LayerSide::Bottom, "X2 FileFunction", "Legend,Bot"}},
      {"Profile,NP", {LayerKind::Outline, LayerSide::None, "X2 FileFunction", "Profile,NP"}},
      {"NonPlated,1,2,NPTH", {LayerKind::Drill, LayerSide::None, "X2 FileFunction", "NonPlated,1,2,NPTH"}},
      // Unknown functions fall through to the extension: the file is named board.gtl.
      {"Other,Top", {LayerKind::Copper, LayerSide::Top, ".GTL 扩展名"}},
      // Fields are compared as written: "bot" is not "Bot".
      {"Paste,bot", {LayerKind::Paste, LayerSide::None, "X2 FileFunction", "Paste,bot"}},
  };
  for (const Case& c : cases) {
    GerberLayer layer;
    layer.file_attributes[".FileFunction"] = c.value;
    check(identify_layer("board.gtl", &layer, {}), c.want, c.value);
  }
  // The attribute name is case-sensitive.
  GerberLayer lower;
  lower.file_attributes[".filefunction"] = "Paste,Top";
  check(identify_layer("board.gtl", &lower, {}), {LayerKind::Copper, LayerSide::Top, ".GTL 扩展名"},
        "lower-case name");
}

TEST(IdentifyLayer, ExtensionNameAndFallbackRules) {
  const GerberLayer parsed;
  struct Case {
    const char* name;
    Expect want;
  };
  const Case cases[] = {
      {"board.GTP", {LayerKind::Paste, LayerSide::Top, ".GTP 扩展名"}},
      {"board.crs", {LayerKind::Paste, LayerSide::Bottom, ".CRS 扩展名"}},
      {"board.sol", {LayerKind::Copper, LayerSide::Bottom, ".SOL 扩展名"}},
      {"board.sts", {LayerKind::SolderMask, LayerSide::Bottom, ".STS 扩展名"}},
      {"board.plc", {LayerKind::Silkscreen, LayerSide::Top, ".PLC 扩展名"}},
      {"board.gko", {LayerKind::Outline, LayerSide::None, ".GKO 扩展名"}},
      {"board.gpb", {LayerKind::PadMaster, LayerSide::Bottom, ".GPB 扩展名"}},
      {"board.d", {LayerKind::Drill, LayerSide::None, ".D 扩展名"}},
      {"board.apr_lib", {LayerKind::Report, LayerSide::None, ".APR_LIB 扩展名"}},
      {"board.G3", {LayerKind::Copper, LayerSide::Inner, ".G3 扩展名"}},
      {"board.gp12", {LayerKind::Copper, LayerSide::Inner, ".GP12 扩展名"}},
      {"board.in2", {LayerKind::Copper, LayerSide::Inner, ".IN2 扩展名"}},
      {"board.gm", {LayerKind::Mechanical, LayerSide::None, ".GM 扩展名"}},
      {"board.gm3", {LayerKind::Mechanical, LayerSide::None, ".GM3 扩展名"}},
      {"board.gd1", {LayerKind::DrillDrawing, LayerSide::None, ".GD1 扩展名"}},
      {"board.gg1", {LayerKind::DrillGuide, LayerSide::None, ".GG1 扩展名"}},
      // Not in the table: a lone G, GL, G1A go on to the keywords and the fallback.
      {"board.g", {LayerKind::Unknown, LayerSide::None, "无匹配规则"}},
      {"board.gl", {LayerKind::Unknown, LayerSide::None, "无匹配规则"}},
      {"top.g1a", {LayerKind::Unknown, LayerSide::None, "无匹配规则"}},
      // Keyword rules.
      {"Board-B_Cu.gbr", {LayerKind::Copper, LayerSide::Bottom, "文件名关键字"}},
      {"Board-F.Mask.gbr", {LayerKind::SolderMask, LayerSide::Top, "文件名关键字"}},
      {"Board-In1_Cu.gbr", {LayerKind::Copper, LayerSide::Inner, "文件名关键字"}},
      {"Board-In2.Cu.gbr", {LayerKind::Copper, LayerSide::Inner, "文件名关键字"}},
      {"bot_and_top_paste.gbr", {LayerKind::Paste, LayerSide::Top, "文件名关键字"}},
      {"Board-Edge_Cuts.gbr", {LayerKind::Outline, LayerSide::None, "文件名关键字"}},
      {"BoardBottomSilk.gbr", {LayerKind::Silkscreen, LayerSide::Bottom, "文件名关键字"}},
      {"底层阻焊.gbr", {LayerKind::SolderMask, LayerSide::Bottom, "文件名关键字"}},
      {"顶层钢网.art", {LayerKind::Paste, LayerSide::Top, "文件名关键字"}},
      {"PCB_BOTTOM_PASTE.GBR", {LayerKind::Paste, LayerSide::Bottom, "文件名关键字"}},
      {"board.txt", {LayerKind::Unknown, LayerSide::None, "无匹配规则"}},
      {"drill_map.gbr", {LayerKind::Drill, LayerSide::None, "文件名关键字"}},
      // Names that must not be misread: "in" inside a word is no inner layer, a "b" inside a
      // word is no bottom side, "stop" holds no "top" side.
      {"Mainboard-F_Cu.gbr", {LayerKind::Copper, LayerSide::Top, "文件名关键字"}},
      {"Interface-B_Cu.gbr", {LayerKind::Copper, LayerSide::Bottom, "文件名关键字"}},
      {"pcb_paste.gbr", {LayerKind::Paste, LayerSide::Top, "文件名关键字"}},
      {"pcb_bottom_paste.gbr", {LayerKind::Paste, LayerSide::Bottom, "文件名关键字"}},
      {"board_bstop_mask.gbr", {LayerKind::SolderMask, LayerSide::Top, "文件名关键字"}},
      {"bstop_b.mask.gbr", {LayerKind::SolderMask, LayerSide::Bottom, "文件名关键字"}},
      // A name that begins with its only dot has no extension.
      {".gbr", {LayerKind::Unknown, LayerSide::None, "无匹配规则"}},
  };
  for (const Case& c : cases) check(identify_layer(c.name, &parsed, {}), c.want, c.name);

  // Without a parsed layer the fallback is a report.
  check(identify_layer("readme.txt", nullptr, {}), {LayerKind::Report, LayerSide::None, "无匹配规则"},
        "readme");
  check(identify_layer("a.drl", nullptr, {}), {LayerKind::Drill, LayerSide::None, ".DRL 扩展名"},
        "a.drl");
  check(identify_layer("a.xln.txt", nullptr, {}), {LayerKind::Report, LayerSide::None, "无匹配规则"},
        "xln inside");
}

TEST(IdentifyLayer, ExtensionReportLabelsAndDecidesMechanicalLayers) {
  const GerberLayer parsed;
  const ExtensionReport report = read_extrep(
      ".GTL Top Layer\n.GM1 Board Outline\n.GM13 Assembly Bottom\n.GM14 ASM TOP\n"
      ".GM15 Courtyard\n.GM16 板框\n.ART Fab notes\n");
  struct Case {
    const char* name;
    Expect want;
  };
  const Case cases[] = {
      {"board.gtl", {LayerKind::Copper, LayerSide::Top, ".GTL 扩展名", "Top Layer"}},
      {"board.gm1", {LayerKind::Outline, LayerSide::None, ".GM1 扩展名", "Board Outline"}},
      {"board.gm13", {LayerKind::Assembly, LayerSide::Bottom, ".GM13 扩展名", "Assembly Bottom"}},
      {"board.gm14", {LayerKind::Mechanical, LayerSide::None, ".GM14 扩展名", "ASM TOP"}},
      {"board.gm15", {LayerKind::Courtyard, LayerSide::Top, ".GM15 扩展名", "Courtyard"}},
      {"board.gm16", {LayerKind::Outline, LayerSide::None, ".GM16 扩展名", "板框"}},
      {"board.gm2", {LayerKind::Mechanical, LayerSide::None, ".GM2 扩展名"}},
      {"board.art", {LayerKind::Mechanical, LayerSide::None, "EXTREP", "Fab notes"}},
      // Keywords come before the report.
      {"paste.art", {LayerKind::Paste, LayerSide::Top, "文件名关键字"}},
  };
  for (const Case& c : cases) check(identify_layer(c.name, &parsed, report), c.want, c.name);
}

TEST(ReadExtrep, KeepsWellFormedLinesOnly) {
  const ExtensionReport r = read_extrep(
      "----\r\nLayer Extension     Layer Description\r\n.GTO                TopOverlay   \r\n"
      ".gtl Top Layer\n.GTS\nGTP TopPaste\n.\n   .GBL\tBottom  Layer  \n.GTO Replaced\n");
  const ExtensionReport want{{"GTO", "Replaced"}, {"GTL", "Top Layer"}, {"GBL", "Bottom  Layer"}};
  EXPECT_EQ(r, want);
}

}  // namespace
}  // namespace kv
