/*
 * Pins down how a Gerber file gets its layer kind, side, deciding reason and label from its X2
 * attribute, its name, an extension report and the layer names in its header. The tests are mostly
 * tables of rows passed through identify_layer and compared field by field in check, so a row
 * fixes which rule decided as well as the answer. Read together they set the precedence: the X2
 * function first, then the extension, then name keywords and CAD naming habits, with header names
 * or the report filling in where those leave room. Some tests fill a GerberLayer by hand, others
 * run header text through parse_gerber first, which also covers what the parser collects. The last
 * test covers read_extrep, which builds the report that identify_layer takes as its third
 * argument.
 */
#include "core/identify/identify.h"

#include <gtest/gtest.h>

#include <string>

#include "core/gerber/parser.h"

namespace kv {
namespace {

struct Expect {
  LayerKind kind;
  LayerSide side;
  const char* reason;
  // A row that gives three values demands an empty label, not just any label: the default is
  // compared like the other fields. Rows therefore also prove that no text from the report or the
  // header slipped into the result.
  const char* label = "";
};

// Uses EXPECT rather than ASSERT so that one wrong row shows all its wrong fields and the loop
// goes on to the next row. The text in what is needed to find the row, since a failure is reported
// at a line in here and not at the table.
void check(const LayerClass& got, const Expect& want, std::string_view what) {
  EXPECT_EQ(got.kind, want.kind) << what;
  EXPECT_EQ(got.side, want.side) << what;
  EXPECT_EQ(got.reason, want.reason) << what;
  EXPECT_EQ(got.label, want.label) << what;
}

// Every row uses the name board.gtl, which by extension alone is top copper. A result such as
// bottom paste can therefore only come from the attribute, and a row that ends as top copper with
// the .GTL reason shows that the attribute was passed over.
TEST(IdentifyLayer, X2FileFunctionDecidesFirst) {
  struct Case {
    const char* value;
    Expect want;
  };
  // The label is the attribute value exactly as written. Copper without a side word takes its side
  // from the layer number, so "Copper,L1" is top. A function without a side stays at None: "Paste"
  // does not borrow the top side that .gtl would suggest.
  const Case cases[] = {
      {"Copper,L2,Inr", {LayerKind::Copper, LayerSide::Inner, "X2 FileFunction", "Copper,L2,Inr"}},
      {"Copper,L1", {LayerKind::Copper, LayerSide::Top, "X2 FileFunction", "Copper,L1"}},
      {"Copper,L4,Bot", {LayerKind::Copper, LayerSide::Bottom, "X2 FileFunction", "Copper,L4,Bot"}},
      {"Paste,Bot", {LayerKind::Paste, LayerSide::Bottom, "X2 FileFunction", "Paste,Bot"}},
      {"Paste", {LayerKind::Paste, LayerSide::None, "X2 FileFunction", "Paste"}},
      {"Soldermask,Top",
       {LayerKind::SolderMask, LayerSide::Top, "X2 FileFunction", "Soldermask,Top"}},
      {"Legend,Bot", {LayerKind::Silkscreen, LayerSide::Bottom, "X2 FileFunction", "Legend,Bot"}},
      {"Profile,NP", {LayerKind::Outline, LayerSide::None, "X2 FileFunction", "Profile,NP"}},
      {"NonPlated,1,2,NPTH",
       {LayerKind::Drill, LayerSide::None, "X2 FileFunction", "NonPlated,1,2,NPTH"}},
      // Unknown functions fall through to the extension: the file is named board.gtl.
      {"Other,Top", {LayerKind::Copper, LayerSide::Top, ".GTL 扩展名"}},
      // Fields are compared as written: "bot" is not "Bot".
      {"Paste,bot", {LayerKind::Paste, LayerSide::None, "X2 FileFunction", "Paste,bot"}},
  };
  for (const Case& c : cases) {
    // A new layer for each row keeps the attribute of one row from deciding the next. The map is
    // filled directly, so this test does not depend on how the parser reads attributes.
    GerberLayer layer;
    layer.file_attributes[".FileFunction"] = c.value;
    check(identify_layer("board.gtl", &layer, {}), c.want, c.value);
  }
  // The attribute name is case-sensitive.
  GerberLayer lower;
  // The value would make this a paste layer if the key were matched without regard to case; the
  // expected copper result shows that it was not found.
  lower.file_attributes[".filefunction"] = "Paste,Top";
  check(identify_layer("board.gtl", &lower, {}), {LayerKind::Copper, LayerSide::Top, ".GTL 扩展名"},
        "lower-case name");
}

// Covers the steps after the attribute: extension table, numbered extension patterns, keywords,
// then the fallback. The reason string tells which step answered, so moving a rule to another step
// fails here even when kind and side stay the same.
TEST(IdentifyLayer, ExtensionNameAndFallbackRules) {
  // Has no attributes and no names inside, so the file name alone decides. Passing its address
  // still matters: with a layer the fallback is Unknown, with a null pointer it is Report.
  const GerberLayer parsed;
  struct Case {
    const char* name;
    Expect want;
  };
  // Extensions match in either case and the reason shows them in upper case: "board.crs" gives
  // ".CRS". Among keywords, top wins when both sides are named. Paste and mask names with no side
  // default to top, which is why "pcb_paste.gbr" is top, while drill and outline names keep None.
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
      {"board.g1a", {LayerKind::Unknown, LayerSide::None, "无匹配规则"}},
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
      {"board_drill.gbr", {LayerKind::Drill, LayerSide::None, "文件名关键字"}},
      // A drill map or drill drawing shows the holes but is no drill file.
      {"drill_map.gbr", {LayerKind::DrillDrawing, LayerSide::None, "文件名关键字"}},
      {"DrillDrawingThrough.gdo", {LayerKind::DrillDrawing, LayerSide::None, "文件名关键字"}},
      {"Drill Drawing.pho", {LayerKind::DrillDrawing, LayerSide::None, "文件名关键字"}},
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
  // The empty third argument is an extension report without entries, so labels stay empty and no
  // description can influence the kind.
  for (const Case& c : cases) check(identify_layer(c.name, &parsed, {}), c.want, c.name);

  // Without a parsed layer the fallback is a report.
  check(identify_layer("readme.txt", nullptr, {}),
        {LayerKind::Report, LayerSide::None, "无匹配规则"}, "readme");
  // The extension rule needs no parsed layer, so a drill file is recognised even when the layer
  // pointer is null.
  check(identify_layer("a.drl", nullptr, {}), {LayerKind::Drill, LayerSide::None, ".DRL 扩展名"},
        "a.drl");
  // Only the part after the last dot is the extension. Here that is txt, so the xln in the middle
  // does not make this a drill file.
  check(identify_layer("a.xln.txt", nullptr, {}),
        {LayerKind::Report, LayerSide::None, "无匹配规则"}, "xln inside");
}

// The report has two effects: its description becomes the label of an extension that is already
// known, and for mechanical extensions it can also replace the kind and side. An extension known
// only to the report becomes a mechanical layer with the reason EXTREP.
TEST(IdentifyLayer, ExtensionReportLabelsAndDecidesMechanicalLayers) {
  const GerberLayer parsed;
  // The descriptions are chosen to hit different outcomes. "Board Outline" and its Chinese
  // counterpart turn GM layers into outlines, "Assembly Bottom" sets both kind and side, and "ASM
  // TOP" is not understood, so .GM14 stays mechanical with no side and only gains the label.
  const ExtensionReport report = read_extrep(
      ".GTL Top Layer\n.GM1 Board Outline\n.GM13 Assembly Bottom\n.GM14 ASM TOP\n"
      ".GM15 Courtyard\n.GM16 板框\n.ART Fab notes\n");
  struct Case {
    const char* name;
    Expect want;
  };
  // "Courtyard" names no side and comes out as top. .GM2 is absent from the report and keeps the
  // plain mechanical result with an empty label. The last row has an .ART entry available, yet its
  // label is empty: when a keyword decides, the description is not attached either.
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

TEST(IdentifyLayer, X2PadsFunctionIsThePadMaster) {
  GerberLayer layer;
  layer.file_attributes[".FileFunction"] = "Pads,Bot";
  check(identify_layer("board.gbr", &layer, {}),
        {LayerKind::PadMaster, LayerSide::Bottom, "X2 FileFunction", "Pads,Bot"}, "Pads,Bot");
}

// Separates two rule sets by their reason: names with a clear keyword such as paste, mask or silk,
// and names understood only through the habits of a CAD tool. A new keyword that catches one of
// the latter names changes the reason and fails the row.
TEST(IdentifyLayer, CadToolNamingConventions) {
  const GerberLayer parsed;  // no names inside
  struct Case {
    const char* name;
    Expect want;
  };
  const char* cad = kCadReason;
  const char* kw = kKeywordReason;
  // Layer numbers are read with the side words. Number 1 is top, as in "lyr1"; a higher number
  // without a side is inner, as in "lyr2" or "l3_sig", because the name does not tell how many
  // layers the board has. A side word overrides that, so "l6_secondary" and "EtchLayer2Bottom" are
  // bottom. A bare side word means copper only where it ends the name or is the extension, which
  // keeps "top_notes" and "desktop" unknown.
  const Case cases[] = {
      // Allegro films: prm / primary is the top side, sec / secondary the bottom side.
      {"paste_prm.art", {LayerKind::Paste, LayerSide::Top, kw}},
      {"paste_sec.art", {LayerKind::Paste, LayerSide::Bottom, kw}},
      {"mask_sec.art", {LayerKind::SolderMask, LayerSide::Bottom, kw}},
      {"silk_secondary.art", {LayerKind::Silkscreen, LayerSide::Bottom, kw}},
      {"l1_primary.art", {LayerKind::Copper, LayerSide::Top, cad}},
      {"l6_secondary.art", {LayerKind::Copper, LayerSide::Bottom, cad}},
      {"l3_sig.art", {LayerKind::Copper, LayerSide::Inner, cad}},
      {"lyr1.art", {LayerKind::Copper, LayerSide::Top, cad}},
      {"lyr2.art", {LayerKind::Copper, LayerSide::Inner, cad}},
      {"L01_Top.gbr", {LayerKind::Copper, LayerSide::Top, cad}},
      {"L12_Bottom.gbr", {LayerKind::Copper, LayerSide::Bottom, cad}},
      {"spc.art", {LayerKind::Paste, LayerSide::Top, cad}},
      {"sps.art", {LayerKind::Paste, LayerSide::Bottom, cad}},
      {"smc.art", {LayerKind::SolderMask, LayerSide::Top, cad}},
      {"sms.art", {LayerKind::SolderMask, LayerSide::Bottom, cad}},
      {"tslk.art", {LayerKind::Silkscreen, LayerSide::Top, cad}},
      {"bslk.art", {LayerKind::Silkscreen, LayerSide::Bottom, cad}},
      {"soldermask_bottom.art", {LayerKind::SolderMask, LayerSide::Bottom, kw}},
      {"pastemask_top.art", {LayerKind::Paste, LayerSide::Top, kw}},
      {"assy1.art", {LayerKind::Assembly, LayerSide::Top, cad}},
      {"assy_bottom.art", {LayerKind::Assembly, LayerSide::Bottom, cad}},
      {"fab1.art", {LayerKind::DrillDrawing, LayerSide::None, cad}},
      {"outline.art", {LayerKind::Outline, LayerSide::None, kw}},
      {"drill.art", {LayerKind::Drill, LayerSide::None, kw}},
      // PADS photo-plot files named by layer.
      {"Top.pho", {LayerKind::Copper, LayerSide::Top, cad}},
      {"Bottom.pho", {LayerKind::Copper, LayerSide::Bottom, cad}},
      {"Solder Mask Top.pho", {LayerKind::SolderMask, LayerSide::Top, kw}},
      {"Paste Mask Bottom.pho", {LayerKind::Paste, LayerSide::Bottom, kw}},
      {"Silkscreen Top.pho", {LayerKind::Silkscreen, LayerSide::Top, kw}},
      {"Assembly Drawing Bottom.pho", {LayerKind::Assembly, LayerSide::Bottom, cad}},
      // TARGET extensions.
      {"board.Top", {LayerKind::Copper, LayerSide::Top, cad}},
      {"board.Bot", {LayerKind::Copper, LayerSide::Bottom, cad}},
      {"board.StopTop", {LayerKind::SolderMask, LayerSide::Top, cad}},
      {"board.StopBot", {LayerKind::SolderMask, LayerSide::Bottom, cad}},
      {"board.PosiTop", {LayerKind::Silkscreen, LayerSide::Top, cad}},
      {"board.PosiBot", {LayerKind::Silkscreen, LayerSide::Bottom, cad}},
      {"board.PasteTop", {LayerKind::Paste, LayerSide::Top, kw}},
      {"board.PasteBot", {LayerKind::Paste, LayerSide::Bottom, kw}},
      // Mentor / Xpedition etch, gEDA pcb groups and sides.
      {"EtchLayerTop.gdo", {LayerKind::Copper, LayerSide::Top, cad}},
      {"EtchLayer2Bottom.gdo", {LayerKind::Copper, LayerSide::Bottom, cad}},
      {"EtchLayer3.gdo", {LayerKind::Copper, LayerSide::Inner, cad}},
      {"BoardOutlline.gdo", {LayerKind::Outline, LayerSide::None, cad}},
      {"controller.top.gbr", {LayerKind::Copper, LayerSide::Top, cad}},
      {"controller.bottom.gbr", {LayerKind::Copper, LayerSide::Bottom, cad}},
      {"controller.group3.gbr", {LayerKind::Copper, LayerSide::Inner, cad}},
      {"design_Top.gbr", {LayerKind::Copper, LayerSide::Top, cad}},
      {"Top Layer.gbr", {LayerKind::Copper, LayerSide::Top, cad}},
      // pcb-rnd / gEDA assembly and fabrication drawings; a KiCad drill map.
      {"board.ast", {LayerKind::Assembly, LayerSide::Top, cad}},
      {"board.asb", {LayerKind::Assembly, LayerSide::Bottom, cad}},
      {"board.fab", {LayerKind::DrillDrawing, LayerSide::None, cad}},
      {"board-drl_map.gbr", {LayerKind::DrillDrawing, LayerSide::None, cad}},
      // A job file is a report.
      {"board.gbrjob", {LayerKind::Report, LayerSide::None, ".GBRJOB 扩展名"}},
      // A side that is not the last word, or words that are part of others, name no copper.
      {"top_notes.gbr", {LayerKind::Unknown, LayerSide::None, "无匹配规则"}},
      {"desktop.gbr", {LayerKind::Unknown, LayerSide::None, "无匹配规则"}},
      {"assyrian.gbr", {LayerKind::Unknown, LayerSide::None, "无匹配规则"}},
      {"adapter-fab-5-cu.gbl.o", {LayerKind::Unknown, LayerSide::None, "无匹配规则"}},
  };
  for (const Case& c : cases) check(identify_layer(c.name, &parsed, {}), c.want, c.name);
}

// The parsed header says bottom copper in three ways, while most rows expect the top side. If
// names inside the file were consulted too early, the side would flip. The drill row shows too
// that a kind without a side does not pick one up from the header.
TEST(IdentifyLayer, RulesOfTheTablesStillWinWhereTheyDecide) {
  // Names inside these files say otherwise; the attribute, extension and keyword rules
  // decide as before.
  const GerberLayer inside =
      parse_gerber("%LNBOTTOM*%G04 Film Name: l4_secondary*\nG04 Layer:  ETCH/BOTTOM*\n", "x");
  struct Case {
    const char* name;
    Expect want;
  };
  const Case cases[] = {
      {"board.gtl", {LayerKind::Copper, LayerSide::Top, ".GTL 扩展名"}},
      {"board.gts", {LayerKind::SolderMask, LayerSide::Top, ".GTS 扩展名"}},
      {"Board-F_Cu.gbr", {LayerKind::Copper, LayerSide::Top, kKeywordReason}},
      {"top_paste.art", {LayerKind::Paste, LayerSide::Top, kKeywordReason}},
      // Both sides named: the keyword rule's top side holds.
      {"bot_top_mask.art", {LayerKind::SolderMask, LayerSide::Top, kKeywordReason}},
      {"board.drl", {LayerKind::Drill, LayerSide::None, ".DRL 扩展名"}},
  };
  // The rows give no label, so this also checks that a name found inside does not become the label
  // when another rule has decided.
  for (const Case& c : cases) check(identify_layer(c.name, &inside, {}), c.want, c.name);
  // Works on a copy so that the conflicting names stay in place when the attribute is added. File
  // name and header then both say bottom, and only the attribute can give top.
  GerberLayer x2 = inside;
  x2.file_attributes[".FileFunction"] = "Copper,L1,Top";
  check(identify_layer("l4_secondary.art", &x2, {}),
        {LayerKind::Copper, LayerSide::Top, "X2 FileFunction", "Copper,L1,Top"}, "X2");
}

// Covers the last source of information: names in LN and IN commands and in G04 comments. The
// label is the very text that decided, which shows which of several entries was chosen.
TEST(IdentifyLayer, LayerNamesInsideTheFile) {
  struct Case {
    const char* what;
    const char* text;  // the file's header
    Expect want;
  };
  const char* in = kFileNamesReason;
  // The label is trimmed, and for a title only the part after the comma counts: "driver, bottom "
  // gives "bottom". In class lists the order of lines is not enough to decide. The assembly film
  // starts with BOARD GEOMETRY/OUTLINE, yet the REF DES entry wins; an outline entry counts only
  // when nothing better is listed. Keep-out entries are passed over, so VIA KEEPOUT/TOP does not
  // turn the bottom etch film into a top one.
  const Case cases[] = {
      {"LN", "%LNBOTTOMMASK*%", {LayerKind::SolderMask, LayerSide::Bottom, in, "BOTTOMMASK"}},
      {"IN", "%INTop Copper*%", {LayerKind::Copper, LayerSide::Top, in, "Top Copper"}},
      {"first LN that names a layer",
       "%LNgroup_a*%%LNtop paste_traces*%",
       {LayerKind::Paste, LayerSide::Top, in, "top paste_traces"}},
      {"Layer comment",
       "G04 Layer : EtchLayerBottom.gdo*",
       {LayerKind::Copper, LayerSide::Bottom, in, "EtchLayerBottom.gdo"}},
      {"Layer_Name comment",
       "G04 Layer_Name = Solder Mask Top*",
       {LayerKind::SolderMask, LayerSide::Top, in, "Solder Mask Top"}},
      {"Layer_Name without separator",
       "G04 Layer_Name Paste Bottom*",
       {LayerKind::Paste, LayerSide::Bottom, in, "Paste Bottom"}},
      {"film name",
       "G04 Film Name:    paste_sec*",
       {LayerKind::Paste, LayerSide::Bottom, in, "paste_sec"}},
      {"gEDA title names the group after the board",
       "G04 Title: driver, bottom *",
       {LayerKind::Copper, LayerSide::Bottom, in, "bottom"}},
      // Allegro class lists: the class and subclass of every item on the film.
      {"etch film",
       "G04 Layer:  VIA CLASS/L2_GND*\nG04 Layer:  PIN/L2_GND*\nG04 Layer:  ETCH/L2_GND*\n"
       "G04 Layer:  BOARD GEOMETRY/OUTLINE*",
       {LayerKind::Copper, LayerSide::Inner, in, "VIA CLASS/L2_GND"}},
      {"etch film of the bottom",
       "G04 Layer:  VIA KEEPOUT/TOP*\nG04 Layer:  PIN/FILMMASKBOTTOM*\nG04 Layer:  ETCH/BOTTOM*\n"
       "G04 Layer:  PIN/BOTTOM*",
       {LayerKind::Copper, LayerSide::Bottom, in, "ETCH/BOTTOM"}},
      {"paste film",
       "G04 Layer:  PIN/PASTEMASK_BOTTOM*\nG04 Layer:  BOARD GEOMETRY/PASTEMASK_BOTTOM*\n"
       "G04 Layer:  BOARD GEOMETRY/TOOLING_CORNERS*",
       {LayerKind::Paste, LayerSide::Bottom, in, "PIN/PASTEMASK_BOTTOM"}},
      {"mask film",
       "G04 Layer:  VIA CLASS/SOLDERMASK_TOP*\nG04 Layer:  PIN/SOLDERMASK_TOP*\n"
       "G04 Layer:  BOARD GEOMETRY/OUTLINE*",
       {LayerKind::SolderMask, LayerSide::Top, in, "VIA CLASS/SOLDERMASK_TOP"}},
      {"assembly film",
       "G04 Layer:  BOARD GEOMETRY/OUTLINE*\nG04 Layer:  REF DES/ASSEMBLY_BOTTOM*\n"
       "G04 Layer:  PACKAGE GEOMETRY/ASSEMBLY_BOTTOM*",
       {LayerKind::Assembly, LayerSide::Bottom, in, "REF DES/ASSEMBLY_BOTTOM"}},
      {"outline only",
       "G04 Layer:  BOARD GEOMETRY/OUTLINE*",
       {LayerKind::Outline, LayerSide::None, in, "BOARD GEOMETRY/OUTLINE"}},
      {"keep-outs name nothing",
       "G04 Layer:  ROUTE KEEPOUT/TOP*\nG04 Layer:  VIA KEEPOUT/ALL*",
       {LayerKind::Unknown, LayerSide::None, "无匹配规则"}},
      {"other comments name nothing",
       "G04 Mirror: Yes*\nG04 Title of the job*",
       {LayerKind::Unknown, LayerSide::None, "无匹配规则"}},
  };
  for (const Case& c : cases) {
    // The name art001.pho matches no rule by itself, as the two rows that expect Unknown confirm,
    // so any other result has to come from the header text. The units command is added after each
    // header to give the parser something beyond comments.
    const GerberLayer layer = parse_gerber(std::string(c.text) + "\n%MOMM*%", "art001.pho");
    check(identify_layer("art001.pho", &layer, {}), c.want, c.what);
  }
  // A name rule that leaves the side open takes it from the names inside.
  const GerberLayer bottom = parse_gerber(
      "G04 Layer:  REF DES/ASSEMBLY_BOTTOM*\nG04 Layer:  MANUFACTURING/ASSY_DETAIL_BOTTOM*\n",
      "assy2.art");
  // The name supplies the kind and the header only the side, so the reason remains the naming rule
  // and the label stays empty.
  check(identify_layer("assy2.art", &bottom, {}),
        {LayerKind::Assembly, LayerSide::Bottom, kCadReason}, "assy2");
  const GerberLayer paste_bottom = parse_gerber("G04 Layer:  PIN/PASTEMASK_BOTTOM*\n", "paste.art");
  // With nothing inside, the keyword rule would call paste.art top, but only by default. A bottom
  // name in the header replaces that default, and the reason then changes to the names inside the
  // file. A side written in the file name, as in top_paste.art, is not replaced this way.
  check(identify_layer("paste.art", &paste_bottom, {}),
        {LayerKind::Paste, LayerSide::Bottom, kFileNamesReason}, "paste.art");
}

// Tools that avoid X2 commands can put the attribute in a G04 comment, bare or wrapped in percent
// signs. Both forms must give the same result as a real attribute, including the X2 reason and a
// label without the TF prefix.
TEST(IdentifyLayer, AttributeInACommentGivesTheRole) {
  for (const char* header : {"G04 #@! TF.FileFunction,Soldermask,Top*\n",
                             "G04 #@! %TF.FileFunction,Soldermask,Top*%\n"}) {
    const GerberLayer layer = parse_gerber(
        std::string(header) +
            "%FSLAX26Y26*%%MOMM*%%ADD10C,0.5*%D10*X1000000Y1000000D03*X2000000Y0D03*M02*",
        "layer7.gbr");
    // The percent signs inside the comment must not disturb the reading of the commands after it.
    // Both flashes have to survive, and the warning list has to stay empty.
    EXPECT_EQ(layer.objects.size(), 2u) << header;
    EXPECT_TRUE(layer.warnings.empty()) << header;
    check(identify_layer("layer7.gbr", &layer, {}),
          {LayerKind::SolderMask, LayerSide::Top, "X2 FileFunction", "Soldermask,Top"}, header);
  }
}

// An entry needs a leading dot, an extension and a description. The dashes, the heading, ".GTS"
// without text, "GTP" without its dot and the lone dot are therefore dropped without stopping the
// lines after them.
TEST(ReadExtrep, KeepsWellFormedLinesOnly) {
  const ExtensionReport r = read_extrep(
      "----\r\nLayer Extension     Layer Description\r\n.GTO                TopOverlay   \r\n"
      ".gtl Top Layer\n.GTS\nGTP TopPaste\n.\n   .GBL\tBottom  Layer  \n.GTO Replaced\n");
  // Keys lose the dot and are in upper case, so ".gtl" is found as GTL. Leading blanks, a tab as
  // separator and CRLF endings are accepted, and outer blanks are trimmed while the double space
  // in "Bottom  Layer" is kept. When an extension appears twice, the later line wins, so GTO holds
  // "Replaced" and not "TopOverlay".
  const ExtensionReport want{{"GTO", "Replaced"}, {"GTL", "Top Layer"}, {"GBL", "Bottom  Layer"}};
  EXPECT_EQ(r, want);
}

}  // namespace
}  // namespace kv
