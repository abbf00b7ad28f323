/*
 * Checks how a folder becomes a board, from the single steps up to the whole load. The first tests
 * write small files to a temporary folder and check how a file's kind is told and which files of a
 * tree are listed. The middle ones build records and Gerber objects in memory and check sorting,
 * layer choice, holes, outline, box and note texts. The last ones run load_board on whole folders
 * and compare the records, holes, progress and messages it yields. Chosen layers are indexes into
 * the sorted records, so the expected numbers depend on the sort order.
 */
#include "core/board/loader.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "core/board/board_pads.h"
#include "support/temp_dir.h"

namespace kv {
namespace {

using test::TempDir;

// One flash of a 0.5 mm round aperture at the origin. The 36 format means six decimals, so in
// files of this format 10000000 stands for 10 mm.
constexpr std::string_view kGerber =
    "%FSLAX36Y36*%\n%MOMM*%\n%ADD10C,0.5*%\nD10*\nX0Y0D03*\nM02*\n";
// Two holes of 0.8 mm, at (1, 1) and (2, 1). The load tests count on exactly two holes from this
// text.
constexpr std::string_view kDrill = "M48\nMETRIC\nT1C0.8\n%\nT1\nX1.0Y1.0\nX2.0Y1.0\nM30\n";

// Makes listings comparable: paths are taken relative to root, written with forward slashes, and
// sorted, since a directory is read in no fixed order. Sorting is by byte, so capitals come before
// lower case, as in "NC Drill/..." before "board.GTL".
std::vector<std::string> names_of(const std::vector<std::filesystem::path>& paths,
                                  const std::filesystem::path& root) {
  std::vector<std::string> out;
  for (const auto& p : paths) out.push_back(p.lexically_relative(root).generic_string());
  std::sort(out.begin(), out.end());
  return out;
}

// Writes each content under its name and compares the kind found. The pairs show when the
// extension outweighs the content: a format statement in a .pdf stays Other, and the headerless
// program that counts as Excellon in a .rou has a near twin in a .txt that does not.
TEST(SniffLayerFile, DecidesFromExtensionAndFirstBytes) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string content;
    FileKind kind;
  };
  std::string nul_late(5000, 'x');
  // The length is given because a string built from the bare literal would end at its leading NUL:
  // one NUL plus 13 characters make 14. Neither that NUL, at offset 5000, nor the format statement
  // behind it may change the result from Other, whereas a NUL right after %FS makes a file
  // Unreadable.
  nul_late += std::string("\0%FSLAX36Y36*%", 14);
  const Case cases[] = {
      {"report.pdf", "%FSLAX36Y36*%", FileKind::Other},
      {"board.EXTREP", "%FS", FileKind::Other},
      {"notes.txt", "T01C0.8\nX1Y1\n", FileKind::Excellon},
      {"headerless.txt", "T1C0.8\nX1Y1\n", FileKind::Excellon},
      {"header.cnc", "  M48  \nM30\n", FileKind::Excellon},
      {"tools_only.txt", "T1C0.8\n", FileKind::Other},
      {"comment.txt", "G04 just words*\n", FileKind::Other},
      {"g04.art", "G04 x*\nX1Y1D01*\n", FileKind::Gerber},
      {"noext", "%MOMM*%\n", FileKind::Gerber},
      {"ad.gbr", "%ADD10C,1*%", FileKind::Gerber},
      {"binary.gbr", std::string("%FS\0", 4), FileKind::Unreadable},
      {"late_nul.gbr", nul_late, FileKind::Other},
      {"readme.md", "hello", FileKind::Other},
      {"job.gbrjob", "{\"Header\": \"%FS G04 D0\"}", FileKind::Other},
      // Without header: tools listed in comments, or a drill or route program by extension.
      {"nc.drl", ";T01 Holesize 1. = 12.000000 PLATED MILS\n%\nG90\nT01\nX004450Y000200\n",
       FileKind::Excellon},
      {"tools.txt", "; T2 Holesize 2. = 0.8 MM\nT2\nX1000Y1000\n", FileKind::Excellon},
      {"route.rou", "%\nG90\nF1\nT01\nG00X029100Y011200\nM15\nG01X029100Y013600\nM16\nM30\n",
       FileKind::Excellon},
      {"drill.tap", "T1\nX1000Y2000\nX3000Y2000\nM30\n", FileKind::Excellon},
      {"route.txt", "T01\nG00X029100Y011200\nM15\nG01X029100Y013600\n", FileKind::Other},
      {"notes.drl", "Drill notes\nT1 is the via tool\nX and Y in inch\n", FileKind::Other},
      {"coords.drl", "X1000Y1000\nX2000Y1000\n", FileKind::Other},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sniff_layer_file(dir.write(c.name, c.content)), c.kind) << c.name;
  }
  // A missing file yields the same kind as binary content, not an exception.
  EXPECT_EQ(sniff_layer_file(dir.path() / "missing.gbr"), FileKind::Unreadable);
}

// The root holds layers itself, so docs is not searched and its old.GBL stays out, while the drill
// folder is still entered. From there only the drill program is taken, not the .LDP report. Adding
// board.drl to the root then removes the drill folder from the list.
TEST(ListFiles, StopsAtLayerFoldersButFindsTheirDrillFolders) {
  TempDir dir;
  dir.write("board.GTL", kGerber);
  dir.write("board.GTP", kGerber);
  dir.write("docs/old.GBL", kGerber);
  dir.write("docs/readme.txt", "words");
  dir.write("NC Drill/board-RoundHoles.TXT", kDrill);
  dir.write("NC Drill/board.LDP", "report");
  auto files = list_files_recursive(dir.path(), 3);
  ASSERT_TRUE(files.has_value());
  EXPECT_EQ(names_of(*files, dir.path()),
            (std::vector<std::string>{"NC Drill/board-RoundHoles.TXT", "board.GTL", "board.GTP"}));

  // With a drill file of its own the folder keeps to its own files.
  dir.write("board.drl", kDrill);
  files = list_files_recursive(dir.path(), 3);
  ASSERT_TRUE(files.has_value());
  EXPECT_EQ(names_of(*files, dir.path()),
            (std::vector<std::string>{"board.GTL", "board.GTP", "board.drl"}));
}

// The limit counts folders below the root: a/b/c is the third level and is still read, a/b/c/d
// would be the fourth. The root's readme.txt is listed too, since files of a folder without layers
// are not dropped on the way down.
TEST(ListFiles, DescendsAtMostThreeLevelsThroughFoldersWithoutLayers) {
  TempDir dir;
  dir.write("readme.txt", "no layers here");
  dir.write("a/b/c/found.gtl", kGerber);
  dir.write("a/b/c/d/too_deep.gtl", kGerber);
  dir.write("x/gerber/top.gtl", kGerber);
  auto files = list_files_recursive(dir.path(), 3);
  ASSERT_TRUE(files.has_value());
  EXPECT_EQ(names_of(*files, dir.path()),
            (std::vector<std::string>{"a/b/c/found.gtl", "readme.txt", "x/gerber/top.gtl"}));
  // A root that doesn't exist is an error, distinct from an empty list.
  EXPECT_FALSE(list_files_recursive(dir.path() / "missing", 3).has_value());
}

// The targets lie outside the listed folder, so they can be reached through the links alone.
// Results carry the name of the link, linked.gtl, and not that of its target, top.gtl. The
// dangling link is left out without failing the listing.
TEST(ListFiles, FollowsLinksAndSkipsBrokenOnes) {
  TempDir dir;
  const auto outside = dir.write("elsewhere/top.gtl", kGerber);
  dir.write("elsewhere/drill/board.drl", kDrill);
  const auto board = dir.path() / "board";
  std::filesystem::create_directories(board);
  std::filesystem::create_symlink(outside, board / "linked.gtl");
  std::filesystem::create_directory_symlink(dir.path() / "elsewhere" / "drill", board / "NC Drill");
  std::filesystem::create_symlink(dir.path() / "gone.gtl", board / "broken.gtl");
  auto files = list_files_recursive(board, 3);
  ASSERT_TRUE(files.has_value());
  EXPECT_EQ(names_of(*files, board),
            (std::vector<std::string>{"NC Drill/board.drl", "linked.gtl"}));
}

// Builds a record without parsing any text. With parsed false the gerber_layer stays null, as for
// a file that was not read as Gerber; with objects 0 the layer exists but is empty. Layer choice
// has to tell these cases apart.
LayerRecord record(std::string name, LayerKind kind, LayerSide side, bool parsed = true,
                   std::size_t objects = 1) {
  LayerRecord r;
  r.name = std::move(name);
  r.layer_class.kind = kind;
  r.layer_class.side = side;
  if (parsed) {
    auto layer = std::make_shared<GerberLayer>();
    for (std::size_t i = 0; i < objects; ++i) {
      GerberObject o;
      o.kind = Region{{{{0, 0}, {1, 0}, {1, 1}}}};
      // Set by hand, because no parser has run to work it out; the box tests overwrite it.
      o.bbox = BBox{0, 0, 1, 1};
      layer->objects.push_back(std::move(o));
    }
    r.gerber_layer = std::move(layer);
  }
  return r;
}

// The records go in roughly reversed, so an unsorted result can't pass. After sorting, the two top
// paste files lead by name, the unread one follows, and the bottom paste comes after all top ones.
TEST(LayerRecords, SortByKindRankSideAndLowerCaseNameAndChooseLayers) {
  std::vector<LayerRecord> rs;
  rs.push_back(record("z.rep", LayerKind::Report, LayerSide::None, false));
  rs.push_back(record("x.gbr", LayerKind::Unknown, LayerSide::None));
  rs.push_back(record("b.gm1", LayerKind::Mechanical, LayerSide::None));
  rs.push_back(record("b.drl", LayerKind::Drill, LayerSide::None, false));
  rs.push_back(record("empty.gko", LayerKind::Outline, LayerSide::None, true, 0));
  rs.push_back(record("edge.gm2", LayerKind::Outline, LayerSide::None));
  rs.push_back(record("b.gpt", LayerKind::PadMaster, LayerSide::Top));
  rs.push_back(record("B.GBP", LayerKind::Paste, LayerSide::Bottom));
  rs.push_back(record("unread.gtp", LayerKind::Paste, LayerSide::Top, false));
  rs.push_back(record("b.gtp", LayerKind::Paste, LayerSide::Top));
  rs.push_back(record("a.gtp", LayerKind::Paste, LayerSide::Top));
  rs.push_back(record("b.g1", LayerKind::Copper, LayerSide::Inner));
  rs.push_back(record("b.gtl", LayerKind::Copper, LayerSide::Top));
  // The comparison gives a signed result, and testing it for less than zero makes the strict
  // ordering that the sort requires.
  std::stable_sort(rs.begin(), rs.end(), [](const LayerRecord& a, const LayerRecord& b) {
    return compare_layer_records(a, b) < 0;
  });
  std::vector<std::string> order;
  for (const auto& r : rs) order.push_back(r.name);
  EXPECT_EQ(order, (std::vector<std::string>{"a.gtp", "b.gtp", "unread.gtp", "B.GBP", "b.gtl",
                                             "b.g1", "b.gpt", "edge.gm2", "empty.gko", "b.drl",
                                             "b.gm1", "x.gbr", "z.rep"}));
  // The choice is made on the sorted list and returns positions in it: 0 is a.gtp, 3 is B.GBP and
  // 7 is edge.gm2. Choosing before sorting would leave these indexes pointing at other records.
  const ChosenLayers c = choose_layers(rs);
  EXPECT_EQ(c.top_paste, 0u);
  EXPECT_EQ(c.bottom_paste, 3u);
  EXPECT_EQ(c.outline_layer, 7u);  // the empty outline layer is passed over

  // Without an outline layer the box covers every parsed layer.
  rs[7].layer_class.kind = LayerKind::Mechanical;
  rs[8].layer_class.kind = LayerKind::Mechanical;
  EXPECT_FALSE(choose_layers(rs).outline_layer.has_value());
}

// A round flash for the hole tests. It leaves bbox unset, so a test that works out a box has to
// fill it in.
GerberObject flash(double x, double y, double d, Polarity pol = Polarity::Dark, double scale = 1) {
  auto ap = std::make_shared<GerberAperture>();
  ap->circle_diameter = d;
  ap->size_x = ap->size_y = d;
  GerberObject o;
  o.kind = Flash{x, y, ap, 0.0, scale, Mirror::None};
  o.polarity = pol;
  return o;
}

// A stroke along the path with a w × h rectangular aperture; bbox is left unset here too.
GerberObject draw(std::vector<Point> path, double w, double h) {
  auto ap = std::make_shared<GerberAperture>();
  ap->shape = ApertureShape::Rectangle;
  ap->size_x = w;
  ap->size_y = h;
  GerberObject o;
  o.kind = Draw{std::move(path), ap, false};
  return o;
}

// Nine objects go in and four holes come out, in input order: the first, fifth and sixth object as
// round holes, the seventh as a slot. The five others each break one condition, on diameter,
// polarity, stroke length or number of points.
TEST(GerberDrillLayer, FlashesAndShortTwoPointDrawsBecomeHoles) {
  GerberLayer layer;
  layer.objects.push_back(flash(1, 2, 0.3));
  layer.objects.push_back(flash(1, 2, 25.0));                    // too large
  layer.objects.push_back(flash(1, 2, 0.3, Polarity::Clear));    // clear
  layer.objects.push_back(flash(1, 2, 0.04));                    // too small
  layer.objects.push_back(flash(3, 4, 0.3, Polarity::Dark, 0));  // scale 0 counts as 1
  layer.objects.push_back(flash(5, 6, 0.3, Polarity::Dark, 2));
  layer.objects.push_back(draw({{0, 0}, {2, 0}}, 0.8, 0.5));
  layer.objects.push_back(draw({{0, 0}, {16, 0}}, 0.8, 0.8));         // too long
  layer.objects.push_back(draw({{0, 0}, {1, 0}, {2, 0}}, 0.8, 0.8));  // three points
  const auto holes = holes_from_gerber_drill(layer, "drill.gbr");
  ASSERT_EQ(holes.size(), 4u);
  EXPECT_EQ(holes[0].kind, HoleKind::Round);
  EXPECT_DOUBLE_EQ(holes[0].diameter, 0.3);
  // A Gerber drill layer doesn't say here whether its holes are plated, so the value stays open
  // instead of defaulting to false.
  EXPECT_EQ(holes[0].plated, std::nullopt);
  EXPECT_EQ(holes[0].file, "drill.gbr");
  EXPECT_DOUBLE_EQ(holes[1].diameter, 0.3);
  // The aperture's diameter times the flash's scale: 0.3 × 2 = 0.6.
  EXPECT_DOUBLE_EQ(holes[2].diameter, 0.6);
  const Hole& slot = holes[3];
  EXPECT_EQ(slot.kind, HoleKind::Slot);
  // Taken from the 0.8 × 0.5 aperture, whose 0.8 side runs along the stroke and not across it.
  EXPECT_DOUBLE_EQ(slot.diameter, 0.8);
  // Unlike an Excellon slot, a slot of a Gerber drill layer sits at its first end point.
  EXPECT_EQ((Point{slot.x, slot.y}), (Point{0, 0}));
  EXPECT_EQ(slot.end, (Point{2, 0}));
}

TEST(BoardOutlineAndBox, TakenFromTheOutlineLayerElseFromAllLayers) {
  GerberLayer ol;
  ol.objects.push_back(draw({{0, 0}, {10, 0}, {10, 5}}, 0.1, 0.1));
  ol.objects.back().bbox = BBox{0, 0, 10, 5};
  ol.objects.push_back(flash(50, 50, 1));  // flashes are not part of the outline
  ol.objects.back().bbox = BBox{49.5, 49.5, 50.5, 50.5};
  GerberObject region;
  // A region with two contours, which must come out as two separate outline paths.
  region.kind = Region{{{{1, 1}, {2, 1}, {2, 2}}, {{3, 3}, {4, 3}, {4, 4}}}};
  region.bbox = BBox{1, 1, 4, 4};
  ol.objects.push_back(region);
  EXPECT_EQ(
      outline_from_layer(ol),
      (PolygonSet{{{0, 0}, {10, 0}, {10, 5}}, {{1, 1}, {2, 1}, {2, 2}}, {{3, 3}, {4, 3}, {4, 4}}}));

  std::vector<LayerRecord> rs{record("silk.gto", LayerKind::Silkscreen, LayerSide::Top),
                              record("edge.gko", LayerKind::Outline, LayerSide::None)};
  rs[1].gerber_layer = std::make_shared<GerberLayer>(ol);
  // The record shares its layer as const; casting that away is allowed because the helper created
  // the object non-const.
  std::const_pointer_cast<GerberLayer>(rs[0].gerber_layer)->objects[0].bbox = BBox{-5, -5, 1, 1};
  // The flash is no outline path, yet its box counts: the draw reaches (10, 5) and the flash
  // (50.5, 50.5), so the latter sets the upper corner. Without a chosen outline the silkscreen's
  // box joins in and moves the lower corner to (-5, -5).
  EXPECT_EQ(board_bbox(rs, 1), (BBox{0, 0, 50.5, 50.5}));
  EXPECT_EQ(board_bbox(rs, std::nullopt), (BBox{-5, -5, 50.5, 50.5}));
  EXPECT_EQ(board_bbox({}, std::nullopt), BBox{});
}

// Without an outline, only the layers that make the board give its box: drawing sheets,
// assembly and mechanical layers often reach far beyond it.
TEST(BoardOutlineAndBox, WithoutAnOutlineTheBoardsOwnLayersGiveTheBox) {
  // Replaces the box of the record's first object. The record is copied but its layer is shared,
  // so the change would show in other copies as well; each call here passes a freshly built
  // record.
  auto with_box = [](LayerRecord r, BBox b) {
    std::const_pointer_cast<GerberLayer>(r.gerber_layer)->objects[0].bbox = b;
    return r;
  };
  // Larger than every other box here on all four sides, so a drawing counted by mistake would show
  // up in the result at once.
  const BBox far{-200, -150, 264, 142};
  const LayerRecord paste =
      with_box(record("p.gtp", LayerKind::Paste, LayerSide::Top), {10, 10, 40, 30});
  const LayerRecord copper =
      with_box(record("c.gtl", LayerKind::Copper, LayerSide::Top), {5, 8, 20, 12});
  const LayerRecord silk =
      with_box(record("s.gto", LayerKind::Silkscreen, LayerSide::Top), {0, 0, 50, 40});
  // Runs from (44, 20) to (46, 20) with diameter 1. Half the diameter is added around both ends,
  // which gives the box 43.5 to 46.5 by 19.5 to 20.5.
  Hole slot;
  slot.kind = HoleKind::Slot;
  slot.x = 44;
  slot.y = 20;
  slot.end = {46, 20};
  slot.diameter = 1;
  struct Case {
    const char* name;
    std::vector<LayerRecord> layers;
    std::vector<Hole> holes;
    BBox box;
    bool from_board_layers;
  };
  // In the copper and paste case the corners come from different layers: 5 and 8 from copper, 40
  // and 30 from paste. The slot would push the right edge to 46.5, so 40 also shows that holes
  // count only when no copper or paste layer is there.
  const Case cases[] = {
      {"paste and an assembly sheet",
       {paste, with_box(record("a.gbr", LayerKind::Assembly, LayerSide::Top), far)},
       {},
       {10, 10, 40, 30},
       true},
      {"copper and paste; silkscreen, drawings, mechanical and holes left out",
       {paste, copper, silk, with_box(record("m.gbr", LayerKind::Mechanical, LayerSide::None), far),
        with_box(record("d.gbr", LayerKind::DrillDrawing, LayerSide::None), far),
        with_box(record("r.gbr", LayerKind::Report, LayerSide::None), far)},
       {slot},
       {5, 8, 40, 30},
       true},
      {"no board layer but holes: the holes", {silk}, {slot}, {43.5, 19.5, 46.5, 20.5}, true},
      {"no board layer: all but the drawings",
       {silk, with_box(record("a.gbr", LayerKind::Assembly, LayerSide::Top), far),
        with_box(record("x.gbr", LayerKind::Unknown, LayerSide::None), {-1, -1, 2, 2})},
       {},
       {-1, -1, 50, 40},
       false},
      {"only drawings: no box",
       {with_box(record("a.gbr", LayerKind::Assembly, LayerSide::Top), far)},
       {},
       BBox{},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts as the opposite of the expected flag, so the check fails if board_bbox never writes
    // it.
    bool from_board = !c.from_board_layers;
    EXPECT_EQ(board_bbox(c.layers, std::nullopt, {}, c.holes, &from_board), c.box);
    EXPECT_EQ(from_board, c.from_board_layers);
  }
}

// The first note names the bottom side alone and has no bracketed part, as nothing was filtered
// yet. Once both sides are set, pads are given per side but filtered items are summed over both: 2
// + 1 = 3 vias. A kind with count 0, such as the marks, is not mentioned.
TEST(LoadNotes, CopperMaskNoteNamesTheSidesAndWhatWasFiltered) {
  BoardPads pads;
  pads.bottom.from_copper_mask = true;
  pads.bottom.pad_count = 12;
  EXPECT_EQ(copper_mask_note(pads), "未检测到锡膏层，已自动按 铜∩阻焊 提取 底层 12 焊盘");
  pads.top.from_copper_mask = true;
  pads.top.pad_count = 3;
  pads.top.removed_vias = 2;
  pads.bottom.removed_vias = 1;
  pads.bottom.removed_gold_fingers = 4;
  pads.top.removed_marks = 0;
  EXPECT_EQ(copper_mask_note(pads),
            "未检测到锡膏层，已自动按 铜∩阻焊 提取 顶层 3 焊盘 / 底层 12 焊盘（已自动过滤 "
            "过孔/通孔 3 / 金手指 4）");
}

// An empty folder is still a valid board: the load succeeds and reports what is missing as
// messages, in a fixed order of paste, outline, drill.
TEST(LoadBoardFromFolder, EmptyFolderGivesTheThreeMissingDataNotes) {
  TempDir dir;
  auto board = load_board(dir.path(), nullptr, false);
  ASSERT_TRUE(board.has_value());
  EXPECT_TRUE(board->layers.empty());
  EXPECT_TRUE(board->holes.empty());
  EXPECT_EQ(board->bbox, BBox{});
  EXPECT_EQ(board->messages, (std::vector<std::string>{
                                 "未检测到锡膏层 (.gtp/.gbp)，可右键图层指定开孔来源",
                                 "缺少板框层 (.gko/.gm1)，已按所有图元外包框估算板尺寸",
                                 "未检测到钻孔文件 (.drl/.d/.txt)，无法执行过孔干涉与通孔排除"}));
  EXPECT_FALSE(board->summary.has_value());
  // A plain file that is not an archive cannot be listed.
  EXPECT_FALSE(load_board(dir.write("zip", "not an archive"), nullptr, false).has_value());
}

TEST(LoadBoardFromFolder, RecordsHolesProgressAndNotes) {
  TempDir dir;
  dir.write("b.gtp", kGerber);
  // Two draws, from (0, 0) to (10, 0) and on to (10, 5), with a 0.1 mm round aperture. Half of
  // that width is added to the box, hence the 10.05 expected for max_x.
  dir.write("b.gko",
            "%FSLAX36Y36*%\n%MOMM*%\n%ADD10C,0.1*%\nD10*\nX0Y0D02*\nX10000000Y0D01*\n"
            "X10000000Y5000000D01*\nM02*\n");
  dir.write("b.drl", kDrill);
  dir.write("b.EXTREP", ".GTP Top Paste\n");
  dir.write("b.gbs", std::string_view("%FSLAX36Y36*%\n%MOMM*%\nD11*\nX1Y1D03*\nM02*\n"));
  dir.write("notes.pdf", "%PDF");
  auto progress = std::make_shared<LoadProgress>();
  auto board = load_board(dir.path(), progress, false);
  ASSERT_TRUE(board.has_value());
  // All six files count towards progress, the PDF and the report included, so done can reach
  // total.
  EXPECT_EQ(progress->total.load(), 6u);
  EXPECT_EQ(progress->done.load(), 6u);
  EXPECT_EQ(progress->stage.load(), LoadStage::Building);
  std::vector<std::string> order;
  for (const auto& r : board->layers) order.push_back(r.name);
  // Files that aren't layers keep a record too and sort to the end. The positions 0 and 2 expected
  // below for paste and outline refer to this order.
  EXPECT_EQ(order, (std::vector<std::string>{"b.gtp", "b.gbs", "b.gko", "b.drl", "b.EXTREP",
                                             "notes.pdf"}));
  EXPECT_EQ(board->layers[0].layer_class.label, "Top Paste");
  EXPECT_EQ(board->layers[3].layer_class,
            (LayerClass{"Excellon", "内容识别", LayerSide::None, LayerKind::Drill}));
  EXPECT_EQ(board->layers[4].layer_class,
            (LayerClass{"", "非 Gerber", LayerSide::None, LayerKind::Report}));
  EXPECT_EQ(board->top_paste, 0u);
  EXPECT_EQ(board->outline_layer, 2u);
  EXPECT_EQ(board->outline.size(), 2u);  // one path per draw
  EXPECT_EQ(board->holes.size(), 2u);
  // The report's line is split at its extension, and the key is stored without the leading dot.
  EXPECT_EQ(board->extension_report.at("GTP"), "Top Paste");
  EXPECT_NEAR(board->bbox.max_x, 10.05, 1e-9);
  EXPECT_EQ(board->source_path, dir.path());
  // Paste on one side only: no paste note; the mask layer's undefined aperture is a warning.
  ASSERT_EQ(board->messages.size(), 1u);
  // Compares only the start of the message, so the wording after it may change without breaking
  // the test.
  EXPECT_TRUE(board->messages[0].starts_with("Gerber 解析产生 ")) << board->messages[0];
}

// Loads the Gerber folder itself, which holds no drill file, and expects the holes from its
// neighbour. Only the drill program gets a record, so there are two layers and not three, and a
// message names the folder that was used.
TEST(LoadBoardFromFolder, ChosenGerberFolderTakesTheDrillFolderBesideIt) {
  TempDir dir;
  dir.write("Gerber/board.GTL", kGerber);
  dir.write("NC Drill/board-RoundHoles.TXT", kDrill);
  dir.write("NC Drill/board.DRR", "drill report");
  auto board = load_board(dir.path() / "Gerber", nullptr, false);
  ASSERT_TRUE(board.has_value());
  EXPECT_EQ(board->holes.size(), 2u);
  ASSERT_EQ(board->layers.size(), 2u);
  EXPECT_EQ(board->layers[1].name, "board-RoundHoles.TXT");
  EXPECT_NE(std::find(board->messages.begin(), board->messages.end(),
                      "已读取相邻文件夹中的钻孔文件：NC Drill"),
            board->messages.end());
  // A folder that is not a Gerber folder does not look beside itself.
  std::filesystem::rename(dir.path() / "Gerber", dir.path() / "cam");
  // The same files under another folder name: the drill folder still lies beside it, but now no
  // holes are found, so the name of the chosen folder decides.
  board = load_board(dir.path() / "cam", nullptr, false);
  ASSERT_TRUE(board.has_value());
  EXPECT_TRUE(board->holes.empty());
}

}  // namespace
}  // namespace kv
