// Every real set of the shared corpus loads; its layers get the roles and sides a stencil
// engineer gives them, and every drill file yields as many holes as it has hits and slots.
#include <algorithm>
#include <map>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/board/loader.h"
#include "platform/text.h"
#include "platform/zip_archive.h"
#include "support/test_paths.h"

namespace kv {
namespace {

// One expected classification: a record of exactly this name must exist with this kind and side.
// Files of a set that have no entry here are not checked for their role.
struct Role {
  const char* file;
  LayerKind kind;
  LayerSide side;
};

// What loading one folder or archive should give. The table below fills it by position, so a new
// member in the middle would shift the braced values.
struct CorpusSet {
  const char* path;  // below the corpus folder
  std::vector<Role> roles;
  // An empty value is an expectation too: the loader must then have chosen no layer for this
  // purpose. To leave the three choices unchecked, is_board has to be false.
  std::optional<const char*> top_paste;
  std::optional<const char*> bottom_paste;
  std::optional<const char*> outline;
  bool is_board = true;  // collections of single-feature files choose no layers worth checking
};

using K = LayerKind;
using S = LayerSide;

// Written from the files: their names, X2 attributes, headers and content.
const std::vector<CorpusSet>& corpus_sets() {
  // Built on the first call and kept for the whole run, so the returned reference stays valid. One
  // folder expects its inner archive as a mere report record, and the entry after it loads that
  // same archive as a board of its own.
  static const std::vector<CorpusSet> sets = {
      {"limesdr-mini-altium-zip/LimeSDR_Mini_1v3_DB_DFMr0.zip",
       {{"LimeSDR_Mini_1v3_Rounded_panel.GTP", K::Paste, S::Top},
        {"LimeSDR_Mini_1v3_Rounded_panel.GBP", K::Paste, S::Bottom},
        {"LimeSDR_Mini_1v3_Rounded_panel.GTL", K::Copper, S::Top},
        {"LimeSDR_Mini_1v3_Rounded_panel.G1", K::Copper, S::Inner},
        {"LimeSDR_Mini_1v3_Rounded_panel.G6", K::Copper, S::Inner},
        {"LimeSDR_Mini_1v3_Rounded_panel.GBL", K::Copper, S::Bottom},
        {"LimeSDR_Mini_1v3_Rounded_panel.GTS", K::SolderMask, S::Top},
        {"LimeSDR_Mini_1v3_Rounded_panel.GBS", K::SolderMask, S::Bottom},
        {"LimeSDR_Mini_1v3_Rounded_panel.GTO", K::Silkscreen, S::Top},
        {"LimeSDR_Mini_1v3_Rounded_panel.GBO", K::Silkscreen, S::Bottom},
        {"LimeSDR_Mini_1v3_Rounded_panel.GPT", K::PadMaster, S::Top},
        {"LimeSDR_Mini_1v3_Rounded_panel.GPB", K::PadMaster, S::Bottom},
        // Mechanical 1 holds the panel drawing; the report names it only "Mechanical1".
        {"LimeSDR_Mini_1v3_Rounded_panel.GM1", K::Mechanical, S::None},
        {"LimeSDR_Mini_1v3_Rounded_panel.GM14", K::Mechanical, S::None},
        {"LimeSDR_Mini_1v3_Rounded_panel-RoundHoles.TXT", K::Drill, S::None},
        {"LimeSDR_Mini_1v3_Rounded_panel-SlotHoles.TXT", K::Drill, S::None},
        {"LimeSDR_Mini_1v3_Rounded_panel.EXTREP", K::Report, S::None},
        {"LimeSDR_Mini_1v3_PCBspecs_r0.PDF", K::Report, S::None}},
       "LimeSDR_Mini_1v3_Rounded_panel.GTP",
       "LimeSDR_Mini_1v3_Rounded_panel.GBP",
       std::nullopt},
      {"hub75-adapter-kicad-zip/active3-rpi-hub75-adapter-fab.zip",
       {{"active3-rpi-hub75-adapter-fab-1-PasteTop.gtp", K::Paste, S::Top},
        {"active3-rpi-hub75-adapter-fab-8-PasteBottom.gbp", K::Paste, S::Bottom},
        {"active3-rpi-hub75-adapter-fab-4-CuTop.gtl", K::Copper, S::Top},
        {"active3-rpi-hub75-adapter-fab-5-CuBottom.gbl", K::Copper, S::Bottom},
        {"active3-rpi-hub75-adapter-fab-3-MaskTop.gts", K::SolderMask, S::Top},
        {"active3-rpi-hub75-adapter-fab-6-MaskBottom.gbs", K::SolderMask, S::Bottom},
        {"active3-rpi-hub75-adapter-fab-2-SilkTop.gto", K::Silkscreen, S::Top},
        {"active3-rpi-hub75-adapter-fab-0-Edge_Cuts.gm1", K::Outline, S::None},
        {"active3-rpi-hub75-adapter-fab.drl", K::Drill, S::None},
        {"active3-rpi-hub75-adapter-fab-drl_map.pdf", K::Report, S::None}},
       "active3-rpi-hub75-adapter-fab-1-PasteTop.gtp",
       "active3-rpi-hub75-adapter-fab-8-PasteBottom.gbp",
       "active3-rpi-hub75-adapter-fab-0-Edge_Cuts.gm1"},
      {"hub75-adapter-kicad-zip/passive3-rpi-hub75-adapter-fab.zip",
       {{"passive3-rpi-hub75-adapter-fab-1-PasteTop.gtp", K::Paste, S::Top},
        {"passive3-rpi-hub75-adapter-fab-8-PasteBottom.gbp", K::Paste, S::Bottom},
        {"passive3-rpi-hub75-adapter-fab-4-CuTop.gtl", K::Copper, S::Top},
        {"passive3-rpi-hub75-adapter-fab-5-CuBottom.gbl", K::Copper, S::Bottom},
        {"passive3-rpi-hub75-adapter-fab-3-MaskTop.gts", K::SolderMask, S::Top},
        {"passive3-rpi-hub75-adapter-fab-6-MaskBottom.gbs", K::SolderMask, S::Bottom},
        {"passive3-rpi-hub75-adapter-fab-0-EdgeCuts.gm1", K::Outline, S::None},
        {"passive3-rpi-hub75-adapter-fab.drl", K::Drill, S::None}},
       "passive3-rpi-hub75-adapter-fab-1-PasteTop.gtp",
       "passive3-rpi-hub75-adapter-fab-8-PasteBottom.gbp",
       "passive3-rpi-hub75-adapter-fab-0-EdgeCuts.gm1"},
      {"simplefoc-easyeda",
       {{"Gerber_TopPasteMaskLayer.GTP", K::Paste, S::Top},
        {"Gerber_BottomPasteMaskLayer.GBP", K::Paste, S::Bottom},
        {"Gerber_TopLayer.GTL", K::Copper, S::Top},
        {"Gerber_BottomLayer.GBL", K::Copper, S::Bottom},
        {"Gerber_TopSolderMaskLayer.GTS", K::SolderMask, S::Top},
        {"Gerber_BottomSolderMaskLayer.GBS", K::SolderMask, S::Bottom},
        {"Gerber_TopSilkscreenLayer.GTO", K::Silkscreen, S::Top},
        {"Gerber_BottomSilkscreenLayer.GBO", K::Silkscreen, S::Bottom},
        {"Gerber_BoardOutlineLayer.GKO", K::Outline, S::None},
        {"Drill_PTH_Through.DRL", K::Drill, S::None},
        {"Drill_PTH_Through_Via.DRL", K::Drill, S::None}},
       "Gerber_TopPasteMaskLayer.GTP",
       "Gerber_BottomPasteMaskLayer.GBP",
       "Gerber_BoardOutlineLayer.GKO"},
      {"arduino-uno-eagle",
       {{"arduino-uno.cmp", K::Copper, S::Top},
        {"arduino-uno.sol", K::Copper, S::Bottom},
        {"arduino-uno.stc", K::SolderMask, S::Top},
        {"arduino-uno.sts", K::SolderMask, S::Bottom},
        {"arduino-uno.plc", K::Silkscreen, S::Top},
        {"arduino-uno.gko", K::Outline, S::None},
        {"arduino-uno.drd", K::Drill, S::None}},
       std::nullopt,
       std::nullopt,
       "arduino-uno.gko"},
      {"p-cad-zip",
       {{"ZXINET.GTL", K::Copper, S::Top},
        {"ZXINET.GBL", K::Copper, S::Bottom},
        {"ZXINET.GTS", K::SolderMask, S::Top},
        {"ZXINET.GBS", K::SolderMask, S::Bottom},
        {"ZXINET.GTO", K::Silkscreen, S::Top},
        {"ZXINET.GBO", K::Silkscreen, S::Bottom},
        {"ZXINET.GKO", K::Outline, S::None},
        {"ZXINET.DRL", K::Drill, S::None},
        {"ZXINET.zip", K::Report, S::None}},
       std::nullopt,
       std::nullopt,
       "ZXINET.GKO"},
      {"p-cad-zip/ZXINET.zip",
       {{"ZXINET.GTL", K::Copper, S::Top},
        {"ZXINET.GBL", K::Copper, S::Bottom},
        {"ZXINET.GTS", K::SolderMask, S::Top},
        {"ZXINET.GBS", K::SolderMask, S::Bottom},
        {"ZXINET.GKO", K::Outline, S::None},
        {"ZXINET.DRL", K::Drill, S::None},
        {"README", K::Report, S::None}},
       std::nullopt,
       std::nullopt,
       "ZXINET.GKO"},
      {"gerbv-tests-and-examples",
       {{"protel-pnp__SE_SG_IF_V2.GTL", K::Copper, S::Top},
        {"protel-pnp__SE_SG_IF_V2.GBL", K::Copper, S::Bottom},
        {"protel-pnp__SE_SG_IF_V2.GTS", K::SolderMask, S::Top},
        {"protel-pnp__SE_SG_IF_V2.GBS", K::SolderMask, S::Bottom},
        {"protel-pnp__SE_SG_IF_V2.GTO", K::Silkscreen, S::Top},
        {"protel-pnp__SE_SG_IF_V2.GD1", K::DrillDrawing, S::None},
        {"protel-pnp__SE_SG_IF_V2.GG1", K::DrillGuide, S::None},
        {"thermal__dsp.GP1", K::Copper, S::Inner},
        {"test-drill-repeat-1.exc", K::Drill, S::None},
        {"orcad__thruhole.tap", K::Drill, S::None},
        {"nollezappare__ThruHolePlated.ncd", K::Drill, S::None},
        {"hellboard__hellboard.plated-drill.cnc", K::Drill, S::None}},
       std::nullopt,
       std::nullopt,
       std::nullopt,
       false},
      {"tracespace-feature-fixtures",
       {{"drill_hit.drl", K::Drill, S::None},
        {"drill_slot.drl", K::Drill, S::None},
        {"drill_linear-route.drl", K::Drill, S::None}},
       std::nullopt,
       std::nullopt,
       std::nullopt,
       false},
      {"spec-examples", {}, std::nullopt, std::nullopt, std::nullopt, false},
  };
  return sets;
}

// Hits and slots as the file spells them: coordinate lines of the drill body, G85 slots,
// routed cuts (G01 lines and the coordinate lines that continue them, up to M16) and
// repeat counts.
std::size_t count_hits_and_slots(std::string_view text) {
  // Works from the text alone and not through the drill parser, so the two numbers compared later
  // are reached by separate routes.
  std::size_t count = 0;
  // Starts false, since a drill file may have no M48 header at all; its lines then count from the
  // first one.
  bool header = false;
  bool routing = false;  // after G00, until G05
  bool cutting = false;  // after G01, until the next G00 or M16
  for (std::string_view raw : split_lines(text)) {
    const std::string line = ascii_upper(trim(raw));
    if (line == "M48") header = true;
    // In a file without header a lone % changes nothing, because the flag is already false.
    if (line == "%" || line == "M95") header = false;
    // Comes after the header flag is updated. The line that closes the header therefore passes
    // this test, but it matches none of the counting rules below.
    if (header || line.empty() || line[0] == ';') continue;
    // Whatever follows the end of the program is not counted.
    if (line == "M30") break;
    // The comma makes both assignments depend on the condition. A G00 line positions the tool
    // without cutting, and as it starts with G its own coordinates do not count as a hit.
    if (line.starts_with("G00")) routing = true, cutting = false;
    if (line == "G05") routing = false;
    if (line == "M16" || line == "M17") cutting = false;
    // Set before the count below, so that bare coordinate lines after this one count as further
    // cuts. The sequence G00X010000Y010000, M15, G01X010000Y020000, M16 gives one: the G01 line
    // counts and M16 ends the cut.
    if (line.starts_with("G01")) cutting = true;
    // Either axis may come first, because a coordinate that does not change can be left out of a
    // line.
    const bool coordinates = line[0] == 'X' || line[0] == 'Y';
    // The alternatives are joined by or, so a line counts once at most.
    // X010000Y010000G85X014000Y010000 has two coordinate pairs and a G85, yet it is one slot.
    if (line.find("G85") != std::string::npos || line.starts_with("G01") ||
        (coordinates && (!routing || cutting))) {
      ++count;
    } else if (line[0] == 'R' && line.size() > 1 && line[1] >= '0' && line[1] <= '9') {
      // The hit being repeated was counted on its own line, so just the repeats are added: a hit
      // followed by R4 gives 1 + 4 = 5. The digit test above keeps stoul from throwing on other
      // lines with R, and stoul stops by itself where the offset begins.
      count += static_cast<std::size_t>(std::stoul(line.substr(1)));
    }
  }
  return count;
}

// Returns the first record of exactly this name, or null. The pointer leads into the board's layer
// list, so it must not outlive the board or a change of that list.
const LayerRecord* find_record(const Board& b, std::string_view name) {
  for (const auto& r : b.layers) {
    if (r.name == name) return &r;
  }
  return nullptr;
}

// The bytes of a loaded file. A board loaded from an archive no longer has its extraction
// folder: the file is read from the archive entry at the same place instead.
std::string record_bytes(const Board& b, const LayerRecord& r) {
  // A board loaded from a folder still has its files on disk. The extension is compared without
  // regard to case.
  if (!ascii_iequals(b.source_path.extension().string(), ".zip")) return test::read_file(r.path);
  std::filesystem::path rel;
  // The flag is tested before it is set, so the extraction folder's own name is left out and just
  // the parts after it are collected. A path such as tmp/kelvora_zip_1/gerber/a.drl gives
  // gerber/a.drl.
  bool inside = false;
  for (const auto& part : r.path) {
    if (inside) rel /= part;
    if (part.string().starts_with("kelvora_zip_")) inside = true;
  }
  auto zip = ZipArchive::open(b.source_path);
  // An empty text counts as zero hits, so an archive that cannot be opened shows up in the caller
  // as a wrong hole count.
  if (!zip) return {};
  for (std::size_t i = 0; i < zip->entry_count(); ++i) {
    const auto name = zip->entry_name(i);
    // The entry name is turned into a path first, since rel is one; entries whose name cannot be
    // had are passed over.
    if (!name || safe_entry_path(*name) != rel) continue;
    std::string bytes;
    (void)zip->read_entry(i, kMaxInputFileBytes, [&](std::string_view piece) {
      // The content comes in pieces, which are joined in the order they arrive.
      bytes.append(piece);
      return true;
    });
    return bytes;
  }
  // ASSERT macros return without a value and so cannot stand in a function that returns a string.
  // This records the failure and lets the function go on to its return.
  ADD_FAILURE() << "no entry " << rel << " in " << b.source_path;
  return {};
}

// Turns a chosen index into a file name, so that a failed comparison prints names instead of
// positions. No choice stays no choice, and at() throws if the index does not fit the layer list.
std::optional<std::string> chosen_name(const Board& b, std::optional<std::size_t> i) {
  if (!i) return std::nullopt;
  return b.layers.at(*i).name;
}

// Checks three things for each set in turn: the roles of the listed files, the paste and outline
// choices, and the number of holes from each drill file.
TEST(CorpusLoad, EverySetLoadsWithTheRolesOfItsFiles) {
  KV_REQUIRE_CORPUS();
  for (const CorpusSet& set : corpus_sets()) {
    // Adds the set's path to the failure messages of this turn, which would otherwise not tell the
    // sets apart.
    SCOPED_TRACE(set.path);
    auto board = load_board(test::corpus_dir() / set.path, nullptr, false);
    // Fatal, because the board is dereferenced from here on. It ends the whole test, so the sets
    // after a failing one are not tried.
    ASSERT_TRUE(board.has_value()) << board.error().message;
    EXPECT_FALSE(board->layers.empty());
    for (const Role& role : set.roles) {
      const LayerRecord* r = find_record(*board, role.file);
      // Guards the accesses through r that follow.
      ASSERT_NE(r, nullptr) << role.file;
      EXPECT_EQ(r->layer_class.kind, role.kind)
          << role.file << " (" << r->layer_class.reason << ")";
      EXPECT_EQ(r->layer_class.side, role.side)
          << role.file << " (" << r->layer_class.reason << ")";
      // Drill files and reports have no Gerber layer, so just the records recognised as Gerber
      // must have one.
      if (r->file_kind == FileKind::Gerber) {
        EXPECT_TRUE(r->gerber_layer != nullptr) << role.file;
      }
    }
    // Converted to std::string so that the comparison is by content; two const char pointers would
    // be compared by address.
    const auto name_or_none = [](std::optional<const char*> n) {
      return n ? std::optional<std::string>(*n) : std::nullopt;
    };
    if (set.is_board) {
      EXPECT_EQ(chosen_name(*board, board->top_paste), name_or_none(set.top_paste));
      EXPECT_EQ(chosen_name(*board, board->bottom_paste), name_or_none(set.bottom_paste));
      EXPECT_EQ(chosen_name(*board, board->outline_layer), name_or_none(set.outline));
    }

    // Holes come from the drill files in record order; each file gives as many as it has
    // hits and slots (arc routes are cut into several slots and are left out of the count).
    // Drill files of another board in the same folder give none.
    std::map<std::string, std::size_t> per_file;
    // The map starts a missing file at zero, so no entry has to be prepared.
    for (const Hole& h : board->holes) ++per_file[h.file];
    for (const LayerRecord& r : board->layers) {
      // Holes from a Gerber drill layer are not compared here, since the counter understands drill
      // text alone.
      if (r.file_kind != FileKind::Excellon || r.name == "drill_arc-route.drl") continue;
      // For a file of another board the expected number is zero whatever it contains, and its
      // bytes are not read.
      const std::size_t want =
          in_board_group(r, board->board_group) ? count_hits_and_slots(record_bytes(*board, r)) : 0;
      // A drill file that gave no holes has no entry yet; the lookup makes one with zero, so it is
      // still compared. Files are told apart by name.
      EXPECT_EQ(per_file[r.name], want) << r.name;
    }
  }
}

// The boards of CAD tools whose files the extension and keyword tables do not name (Allegro
// and OrCAD films, Xpedition, gEDA pcb, Upverter): every layer file with the role and side a
// stencil engineer gives it, drill files with their hole counts (from the tools' own logs and
// headers), drawings as drawings.
struct CadFile {
  const char* file;
  LayerKind kind;
  LayerSide side;
  // Also compared for files that are not drill files: the default demands that a copper or mask
  // layer gives no holes.
  std::size_t holes = 0;
};

// Unlike the role list of CorpusSet, the file list here must be complete, because its length is
// compared with the number of layer files in the loaded board.
struct CadSet {
  const char* path;
  std::vector<CadFile> files;
  std::optional<const char*> top_paste, bottom_paste, outline;
  // Compared as a vector, so the order of the names counts. Empty where the folder holds a single
  // board.
  std::vector<std::string> board_groups;
};

TEST(CorpusLoad, BoardsOfCadToolsGetTheRolesSidesAndHolesOfTheirFiles) {
  KV_REQUIRE_CORPUS();
  // The hole counts are fixed numbers and are not recounted from the files. In the last set the
  // same 63 holes come from two files and both are kept, which makes 126 hole records. In the set
  // of two boards the first one gives 267 + 10 = 277 and the second none.
  const CadSet sets[] = {
      {"allegro-art",
       {{"l1_primary.art", K::Copper, S::Top},
        {"l2_gnd.art", K::Copper, S::Inner},
        {"l3_vcc.art", K::Copper, S::Inner},
        {"l4_secondary.art", K::Copper, S::Bottom},
        {"paste_prm.art", K::Paste, S::Top},
        {"paste_sec.art", K::Paste, S::Bottom},
        {"mask_prm.art", K::SolderMask, S::Top},
        {"mask_sec.art", K::SolderMask, S::Bottom},
        {"silk_prm.art", K::Silkscreen, S::Top},
        {"silk_sec.art", K::Silkscreen, S::Bottom},
        {"assy1.art", K::Assembly, S::Top},
        {"assy2.art", K::Assembly, S::Bottom},
        {"fab1.art", K::DrillDrawing, S::None},
        // ncdrill.log: "Total holes: 287"; "4 slot holes ... processed by NC routing".
        {"ncdrill-1-4.drl", K::Drill, S::None, 287},
        {"08_057494d.rou", K::Drill, S::None, 4}},
       "paste_prm.art",
       "paste_sec.art",
       std::nullopt,
       {}},
      {"orcad-art",
       {{"TOP.art", K::Copper, S::Top},
        {"LAYER_1.art", K::Copper, S::Inner},
        {"GND2.art", K::Copper, S::Inner},
        {"PWR.art", K::Copper, S::Inner},
        {"LAYER_2.art", K::Copper, S::Inner},
        {"BOTTOM.art", K::Copper, S::Bottom},
        {"Solder_Mask_Top.art", K::SolderMask, S::Top},
        {"Solder_Mask_Bottom.art", K::SolderMask, S::Bottom},
        {"silk_screen_top.art", K::Silkscreen, S::Top},
        {"silk_screen_bottom.art", K::Silkscreen, S::Bottom},
        {"Assembly.art", K::Assembly, S::Top},
        // The header's quantities: 668 + 180 + 8 + 1 + 2.
        {"arena_12-12_v6_L1-L6.drl", K::Drill, S::None, 859}},
       std::nullopt,
       std::nullopt,
       std::nullopt,
       {}},
      {"xpedition-gdo",
       {{"EtchLayerTop.gdo", K::Copper, S::Top},
        {"EtchLayerBottom.gdo", K::Copper, S::Bottom},
        {"SolderPasteTop.gdo", K::Paste, S::Top},
        {"SolderPasteBottom.gdo", K::Paste, S::Bottom},
        {"SoldermaskTop.gdo", K::SolderMask, S::Top},
        {"SoldermaskBottom.gdo", K::SolderMask, S::Bottom},
        {"BoardOutlline.gdo", K::Outline, S::None},
        {"DrillDrawingThrough.gdo", K::DrillDrawing, S::None},
        {"ThruHolePlated.ncd", K::Drill, S::None, 294},
        {"ThruHoleNonPlated.ncd", K::Drill, S::None, 9},
        {"ContourPlated.ncd", K::Drill, S::None, 18}},  // nine routed contours, two cuts each
       "SolderPasteTop.gdo",
       "SolderPasteBottom.gdo",
       "BoardOutlline.gdo",
       {}},
      {"geda-pcb",
       {{"controller.top.gbr", K::Copper, S::Top},
        {"controller.group3.gbr", K::Copper, S::Inner},
        {"controller.bottom.gbr", K::Copper, S::Bottom},
        {"controller.topmask.gbr", K::SolderMask, S::Top},
        {"controller.bottommask.gbr", K::SolderMask, S::Bottom},
        {"controller.topsilk.gbr", K::Silkscreen, S::Top},
        {"controller.fab.gbr", K::DrillDrawing, S::None},
        {"controller.plated-drill.cnc", K::Drill, S::None, 267},
        {"controller.unplated-drill.cnc", K::Drill, S::None, 10},
        {"driver.top.gbr", K::Copper, S::Top},
        {"driver.group5.gbr", K::Copper, S::Inner},
        {"driver.bottom.gbr", K::Copper, S::Bottom},
        {"driver.topmask.gbr", K::SolderMask, S::Top},
        {"driver.bottommask.gbr", K::SolderMask, S::Bottom},
        {"driver.topsilk.gbr", K::Silkscreen, S::Top},
        {"driver.fab.gbr", K::DrillDrawing, S::None},
        // The second board's holes stay out of the board (69 and 2 in the files).
        {"driver.plated-drill.cnc", K::Drill, S::None, 0},
        {"driver.unplated-drill.cnc", K::Drill, S::None, 0}},
       std::nullopt,
       std::nullopt,
       std::nullopt,
       {"controller", "driver"}},
      {"upverter-export",
       {{"design_export.gtl", K::Copper, S::Top},
        {"design_export.gbl", K::Copper, S::Bottom},
        {"design_export.gtp", K::Paste, S::Top},
        {"design_export.gbp", K::Paste, S::Bottom},
        {"design_export.gts", K::SolderMask, S::Top},
        {"design_export.gbs", K::SolderMask, S::Bottom},
        {"design_export.gto", K::Silkscreen, S::Top},
        {"design_export.gbo", K::Silkscreen, S::Bottom},
        {"design_export.gko", K::Outline, S::None},
        {"design_export.drl", K::Drill, S::None, 63},
        // The same 63 holes as round flashes of a Gerber drill layer.
        {"design_export.xln", K::Drill, S::None, 63}},
       "design_export.gtp",
       "design_export.gbp",
       "design_export.gko",
       {}},
  };
  for (const CadSet& set : sets) {
    SCOPED_TRACE(set.path);
    auto board = load_board(test::corpus_dir() / set.path, nullptr, false);
    ASSERT_TRUE(board.has_value()) << board.error().message;
    std::map<std::string, std::size_t> holes;
    for (const Hole& h : board->holes) ++holes[h.file];
    // Counts the Gerber and drill records; reports and other side files do not enter the
    // comparison with the list.
    std::size_t layer_files = 0;
    for (const LayerRecord& r : board->layers) {
      // The condition is a bool, which adds 0 or 1.
      layer_files += r.file_kind == FileKind::Gerber || r.file_kind == FileKind::Excellon;
      // Parsed, and (but for Upverter's empty top paste) with something on it.
      if (r.file_kind == FileKind::Gerber) {
        ASSERT_TRUE(r.gerber_layer) << r.name;
        EXPECT_TRUE(!r.gerber_layer->objects.empty() || r.name == "design_export.gtp") << r.name;
      }
    }
    // Together with the lookup of each listed name below, an equal count means that no layer file
    // is left out of the table. The first set, for example, lists 15. Not fatal, so the loop below
    // can still name the file that is missing.
    EXPECT_EQ(layer_files, set.files.size()) << "every layer file is listed";
    for (const CadFile& f : set.files) {
      const LayerRecord* r = find_record(*board, f.file);
      ASSERT_NE(r, nullptr) << f.file;
      EXPECT_EQ(r->layer_class.kind, f.kind) << f.file << " (" << r->layer_class.reason << ")";
      EXPECT_EQ(r->layer_class.side, f.side) << f.file << " (" << r->layer_class.reason << ")";
      // A file without holes is absent from the map and reads as zero.
      EXPECT_EQ(holes[f.file], f.holes) << f.file;
    }
    const auto name_or_none = [](std::optional<const char*> n) {
      return n ? std::optional<std::string>(*n) : std::nullopt;
    };
    EXPECT_EQ(chosen_name(*board, board->top_paste), name_or_none(set.top_paste));
    EXPECT_EQ(chosen_name(*board, board->bottom_paste), name_or_none(set.bottom_paste));
    EXPECT_EQ(chosen_name(*board, board->outline_layer), name_or_none(set.outline));
    // For a single board this expects an empty list, so it also fails if one board is wrongly
    // split into several.
    EXPECT_EQ(board->board_groups, set.board_groups);
  }
}

// Round holes alone could satisfy both plating checks, so slots are counted separately to show
// that they were read as well.
TEST(CorpusLoad, AltiumDrillFilesBesideTheGerberFolderAreFound) {
  KV_REQUIRE_CORPUS();
  auto board = load_board(
      test::corpus_dir() / "limesdr-mini-altium-zip/LimeSDR_Mini_1v3_DB_DFMr0.zip", nullptr, false);
  ASSERT_TRUE(board.has_value()) << board.error().message;
  std::size_t slots = 0;
  std::size_t plated = 0;
  std::size_t not_plated = 0;
  for (const Hole& h : board->holes) {
    slots += h.kind == HoleKind::Slot;
    plated += h.plated == true;
    not_plated += h.plated == false;
  }
  EXPECT_GT(slots, 0u);
  // RoundHoles holds plated vias (T1, T2) and non-plated mounting holes (T5 to T7).
  EXPECT_GT(plated, 1000u);
  // The limits are loose on purpose of range, not exact counts. The upper one fails if the plated
  // vias, more than a thousand, were taken as non-plated.
  EXPECT_GT(not_plated, 0u);
  EXPECT_LT(not_plated, 100u);
}

// The part of a path below the archive's extraction folder (which a concurrent load of the
// same archive may have had to take under another name); other paths as they are.
std::filesystem::path below_extraction(const std::filesystem::path& p) {
  // Lets paths from two extractions be compared: tmp/kelvora_zip_1/a.gtl and
  // tmp/kelvora_zip_2/a.gtl both become a.gtl.
  std::filesystem::path out;
  bool inside = false;
  for (const auto& part : p) {
    if (inside) out /= part;
    if (part.string().starts_with("kelvora_zip_")) inside = true;
  }
  // Without an extraction folder in the path nothing was collected, so the path itself is returned
  // and not an empty one.
  return inside ? out : p;
}

// Compares two boards member by member, with the order of layers, holes and messages as part of
// the equality. A fatal failure in here leaves this function but not the test that called it.
void expect_same_board(const Board& a, const Board& b) {
  // Fatal, since the loop uses one index for both lists.
  ASSERT_EQ(a.layers.size(), b.layers.size());
  for (std::size_t i = 0; i < a.layers.size(); ++i) {
    const LayerRecord& x = a.layers[i];
    const LayerRecord& y = b.layers[i];
    EXPECT_EQ(x.name, y.name);
    // The full paths may differ between two loads of one archive, so just the part inside the
    // archive has to agree.
    EXPECT_EQ(below_extraction(x.path), below_extraction(y.path));
    EXPECT_EQ(x.layer_class, y.layer_class);
    EXPECT_EQ(x.file_kind, y.file_kind);
    EXPECT_EQ(x.file_size, y.file_size);
    EXPECT_EQ(x.parse_error, y.parse_error);
    // Once both are known to be null or both not null, testing x alone is enough before y is
    // dereferenced.
    ASSERT_EQ(x.gerber_layer == nullptr, y.gerber_layer == nullptr);
    if (x.gerber_layer) {
      // Layers are compared by their number of objects and their warnings; the shapes themselves
      // are not looked at.
      EXPECT_EQ(x.gerber_layer->objects.size(), y.gerber_layer->objects.size()) << x.name;
      EXPECT_EQ(x.gerber_layer->warnings, y.gerber_layer->warnings) << x.name;
    }
  }
  // These are indexes, and they mean the same in both boards because the layer lists were found
  // equal in order above.
  EXPECT_EQ(a.top_paste, b.top_paste);
  EXPECT_EQ(a.bottom_paste, b.bottom_paste);
  EXPECT_EQ(a.outline_layer, b.outline_layer);
  EXPECT_EQ(a.outline, b.outline);
  ASSERT_EQ(a.holes.size(), b.holes.size());
  for (std::size_t i = 0; i < a.holes.size(); ++i) {
    // Exact comparison without a tolerance: the same input goes through the same arithmetic, so
    // even the last digit has to agree.
    EXPECT_EQ(a.holes[i].x, b.holes[i].x);
    EXPECT_EQ(a.holes[i].y, b.holes[i].y);
    EXPECT_EQ(a.holes[i].end, b.holes[i].end);
    EXPECT_EQ(a.holes[i].file, b.holes[i].file);
  }
  // Also requires the notes in the same order, so the order in which files happen to finish
  // loading must not show in them.
  EXPECT_EQ(a.messages, b.messages);
  EXPECT_EQ(a.summary, b.summary);
  EXPECT_EQ(a.extension_report, b.extension_report);
  EXPECT_EQ(a.bbox, b.bbox);
  // Compared whole, unlike the layer paths: it names the input that both loads were given, not the
  // extraction folder.
  EXPECT_EQ(a.source_path, b.source_path);
}

TEST(CorpusLoad, TwoLoadsOfTheSameInputGiveEqualBoards) {
  KV_REQUIRE_CORPUS();
  // One archive and one plain folder, so that both kinds of input are loaded twice.
  for (const char* set :
       {"limesdr-mini-altium-zip/LimeSDR_Mini_1v3_DB_DFMr0.zip", "gerbv-tests-and-examples"}) {
    SCOPED_TRACE(set);
    auto a = load_board(test::corpus_dir() / set, nullptr, false);
    // The first board is still alive during this load, so the second must not depend on anything
    // the first one holds.
    auto b = load_board(test::corpus_dir() / set, nullptr, false);
    ASSERT_TRUE(a.has_value() && b.has_value());
    expect_same_board(*a, *b);
  }
}

}  // namespace
}  // namespace kv
