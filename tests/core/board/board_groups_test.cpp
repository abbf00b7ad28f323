// Folders holding the files of several boards: the files are grouped by the boards' shared
// name part, and the automatic choices keep to the first board.
#include "core/board/board_groups.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/board/board_pads.h"
#include "core/board/loader.h"
#include "support/temp_dir.h"

namespace kv {
namespace {

using test::TempDir;

// The layer is empty but not null, and the same for each record, so the cases below differ in
// name, kind and side alone.
LayerRecord record(std::string name, LayerKind kind, LayerSide side) {
  LayerRecord r;
  r.name = std::move(name);
  r.layer_class.kind = kind;
  r.layer_class.side = side;
  r.gerber_layer = std::make_shared<GerberLayer>();
  return r;
}

TEST(BoardGroups, FoundOnlyWhereSeveralBoardsShareTheFolder) {
  using K = LayerKind;
  using S = LayerSide;
  struct Case {
    const char* what;
    std::vector<LayerRecord> records;
    std::vector<std::string> groups;
  };
  // The KiCad case lists boardB first and still expects boardA, boardB: the names come back
  // sorted, not in file order. In the last case the top copper exists twice but the mask once, and
  // a single repeated layer does not make two boards.
  const Case cases[] = {
      {"two gEDA boards",
       {record("controller.top.gbr", K::Copper, S::Top),
        record("driver.top.gbr", K::Copper, S::Top),
        record("controller.topmask.gbr", K::SolderMask, S::Top),
        record("driver.topmask.gbr", K::SolderMask, S::Top),
        record("controller.plated-drill.cnc", K::Drill, S::None)},
       {"controller", "driver"}},
      {"two KiCad boards",
       {record("boardB-F_Cu.gbr", K::Copper, S::Top), record("boardA-F_Cu.gbr", K::Copper, S::Top),
        record("boardA-B_Cu.gbr", K::Copper, S::Bottom),
        record("boardB-B_Cu.gbr", K::Copper, S::Bottom)},
       {"boardA", "boardB"}},
      {"one board with a stray copy of one layer",
       {record("board-CuBottom.gbl", K::Copper, S::Bottom),
        record("board-CuBottom.gbl.o", K::Copper, S::Bottom),
        record("board-CuTop.gtl", K::Copper, S::Top)},
       {}},
      {"a collection of unrelated files",
       {record("dan__top.gbx", K::Copper, S::Top), record("eagle__top-cop.gbx", K::Copper, S::Top),
        record("orcad__rs232.bot", K::Copper, S::Bottom),
        record("protel__board.GBL", K::Copper, S::Bottom)},
       {}},
      {"one layer repeated only",
       {record("a.top.gbr", K::Copper, S::Top), record("b.top.gbr", K::Copper, S::Top),
        record("a.topmask.gbr", K::SolderMask, S::Top)},
       {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(find_board_groups(c.records).names, c.groups) << c.what;
  }
  // of_record runs parallel to the records. The fifth one, a drill file that just the controller
  // has, still gets its group by its name.
  const BoardGroups g = find_board_groups(cases[0].records);
  EXPECT_EQ(g.of_record, (std::vector<std::string>{"controller", "driver", "controller", "driver",
                                                   "controller"}));
}

// Writes a row of round pads 3 mm apart at y = 5 mm. The 3.6 format carries six decimals, hence
// the factor 1e6: x0 = 100 and i = 1 give 103 mm, written as X103000000.
std::string flashes(double x0, int count, double diameter) {
  std::string s = fmt::format("%FSLAX36Y36*%\n%MOMM*%\n%ADD10C,{}*%\nD10*\n", diameter);
  for (int i = 0; i < count; ++i) {
    // Rounded, not cast: a product that lands just below a whole number would otherwise lose a
    // unit.
    s += fmt::format("X{}Y5000000D03*\n", std::lround((x0 + 3.0 * i) * 1e6));
  }
  return s + "M02*\n";
}

TEST(BoardGroups, ChoicesOfALoadKeepToTheFirstBoard) {
  TempDir dir;
  // "alpha" has two pads near x = 0, "beta" three near x = 100; each has its own drill file.
  for (const auto& [board, x0, n] : {std::tuple{"alpha", 0.0, 2}, std::tuple{"beta", 100.0, 3}}) {
    // Copper of 1.6 mm under mask openings of 1.7 mm leaves a margin of 0.05 mm around each pad.
    dir.write(fmt::format("{}.top.gbr", board), flashes(x0, n, 1.6));
    dir.write(fmt::format("{}.topmask.gbr", board), flashes(x0, n, 1.7));
    dir.write(fmt::format("{}.bottom.gbr", board), flashes(x0, n, 1.6));
    dir.write(fmt::format("{}.bottommask.gbr", board), flashes(x0, n, 1.7));
    // The hole lies at y = 20, well off the pad row at y = 5, so it cannot remove a pad as a via
    // and upset the pad count below.
    dir.write(fmt::format("{}.plated-drill.cnc", board),
              fmt::format("M48\nMETRIC\nT1C0.3\n%\nT1\nX{:.1f}Y20.0\nM30\n", x0));
  }
  // Belongs to neither board, so its record must keep an empty group.
  dir.write("README", "two boards");
  auto board = load_board(dir.path(), nullptr, true);
  ASSERT_TRUE(board.has_value());
  EXPECT_EQ(board->board_groups, (std::vector<std::string>{"alpha", "beta"}));
  EXPECT_EQ(board->board_group, "alpha");
  for (const LayerRecord& r : board->layers) {
    const std::string want = r.name.starts_with("alpha")  ? "alpha"
                             : r.name.starts_with("beta") ? "beta"
                                                          : "";
    EXPECT_EQ(r.board_group, want) << r.name;
  }
  // Each board's drill file holds one hole; two here would mean that beta's was taken as well.
  ASSERT_EQ(board->holes.size(), 1u);
  EXPECT_EQ(board->holes[0].file, "alpha.plated-drill.cnc");
  // The pair holds indexes into layers, which is why the names are looked up through the board.
  const auto pair = copper_mask_pair(*board, LayerSide::Top);
  ASSERT_TRUE(pair.has_value());
  EXPECT_EQ(board->layers[pair->copper].name, "alpha.top.gbr");
  EXPECT_EQ(board->layers[pair->mask].name, "alpha.topmask.gbr");
  EXPECT_EQ(board->top_pads.size(), 2u);
  // Alpha's pads lie at x = 0 and 3, beta's at 100, 103 and 106, so 50 separates the boards with
  // room to spare.
  for (const PadRecord& p : board->top_pads) EXPECT_LT(p.center.x, 50.0);
  EXPECT_LT(board->bbox.max_x, 50.0);  // the box of the chosen board only
  EXPECT_NE(
      std::find(board->messages.begin(), board->messages.end(),
                "文件夹中含有 2 块板的文件（alpha、beta），锡膏层、铜∩阻焊、板框与钻孔已按「alpha」"
                "选取，可右键图层另行指定"),
      board->messages.end());
}

}  // namespace
}  // namespace kv
