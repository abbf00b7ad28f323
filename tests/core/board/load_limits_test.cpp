// The bounds of one load, on files generated in a temporary folder: a file too large to read,
// more objects than a board may have, more pads than a side may have. The bounds are lowered
// where the real ones would need large files; the file-size bound is met with a sparse file.
#include <algorithm>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/board/loader.h"
#include "support/temp_dir.h"

namespace kv {
namespace {

using test::TempDir;

// A layer with the given X2 file function and n flashes of 1.0 × 0.6 mm on a 2 mm grid.
std::string flashes(std::string_view function, int n, double x0 = 0) {
  std::string s = fmt::format(
      "%TF.FileFunction,{}*%\n%FSLAX46Y46*%\n%MOMM*%\n%ADD10R,1.0X0.6*%\nD10*\n", function);
  for (int i = 0; i < n; ++i) {
    s += fmt::format("X{}Y{}D03*\n", static_cast<long>((x0 + 2 * (i % 100)) * 1e6),
                     (i / 100) * 2000000);
  }
  return s + "M02*\n";
}

// Comment lines that fill the first bytes a sniffer looks at.
std::string filler(std::string_view comment) {
  std::string s;
  while (s.size() < 8192) s += fmt::format("{}\n", comment);
  return s;
}

std::string drill(int n) {
  std::string s = "M48\nMETRIC\nT1C0.8\n%\nT1\n";
  for (int i = 0; i < n; ++i) s += fmt::format("X{}.0Y50.0\n", i);
  return s + "M30\n";
}

bool has_message(const Board& b, std::string_view text) {
  return std::find(b.messages.begin(), b.messages.end(), text) != b.messages.end();
}

TEST(LoadLimits, FilesOverTheSizeBoundAreNotRead) {
  TempDir dir;
  dir.write("board.gtp", flashes("Paste,Top", 3));
  // Sparse: as large as the bound allows plus one byte, without using the disk.
  const auto big = dir.write("big.gtl", "%FSLAX46Y46*%\n%MOMM*%\n" + filler("G04 filler*"));
  std::filesystem::resize_file(big, kMaxInputFileBytes + 1);
  const auto big_drill = dir.write("big.drl", drill(1) + filler("; filler"));
  std::filesystem::resize_file(big_drill, kMaxInputFileBytes + 1);

  auto board = load_board(dir.path(), nullptr, true);
  ASSERT_TRUE(board) << board.error().message;
  const auto record = std::find_if(board->layers.begin(), board->layers.end(),
                                   [](const LayerRecord& r) { return r.name == "big.gtl"; });
  ASSERT_NE(record, board->layers.end());
  EXPECT_EQ(record->file_kind, FileKind::Gerber);
  EXPECT_FALSE(record->gerber_layer);
  ASSERT_TRUE(record->parse_error);
  EXPECT_TRUE(record->parse_error->starts_with("文件过大（512 MB，上限 512 MB），未读取: "))
      << *record->parse_error;
  EXPECT_TRUE(has_message(*board, "文件 big.gtl 超过 512 MB 的上限，未读取"));
  EXPECT_TRUE(has_message(*board, "文件 big.drl 超过 512 MB 的上限，未读取"));
  EXPECT_TRUE(board->holes.empty());
  EXPECT_EQ(board->top_pads.size(), 3u);  // the other files load as ever
}

TEST(LoadLimits, MoreObjectsThanABoardMayHaveFailTheLoad) {
  TempDir dir;
  dir.write("board.gtp", flashes("Paste,Top", 30));
  dir.write("board.gtl", flashes("Copper,L1,Top", 30));
  dir.write("board.drl", drill(10));
  const std::string refused =
      "Gerber 图形与钻孔总数超过 69 个的上限，已停止加载（资料过大，或混入了其他文件）";
  LoadLimits limits;
  limits.max_board_objects = 69;  // 60 flashes and 10 holes
  auto board = load_board(dir.path(), nullptr, false, {}, limits);
  ASSERT_FALSE(board);
  EXPECT_EQ(board.error().message, refused);
  limits.max_board_objects = 70;
  EXPECT_TRUE(load_board(dir.path(), nullptr, false, {}, limits));

  // One file far past the bound stops reading early, and fails the load all the same.
  TempDir crowd;
  crowd.write("board.gtl", flashes("Copper,L1,Top", 20000));
  limits.max_board_objects = 5000;
  board = load_board(crowd.path(), nullptr, false, {}, limits);
  ASSERT_FALSE(board);
  EXPECT_EQ(board.error().message,
            "Gerber 图形与钻孔总数超过 5000 个的上限，已停止加载（资料过大，或混入了其他文件）");
}

TEST(LoadLimits, ASideWithMorePadsThanAllowedGetsNone) {
  struct Case {
    const char* name;
    std::string paste;  // the top paste layer
    std::uint64_t max_pads;
    std::string note;  // empty: the side gets its pads
  };
  const std::string stripe =  // a dark square cut in two by a clear stripe: one group, two pads
      "%TF.FileFunction,Paste,Top*%\n%FSLAX46Y46*%\n%MOMM*%\n%ADD10R,2X2*%\n%ADD11R,0.4X3*%\n"
      "D10*\nX0Y0D03*\n%LPC*%\nD11*\nX0Y0D03*\nM02*\n";
  const Case cases[] = {
      {"twelve pads, ten allowed", flashes("Paste,Top", 12), 10,
       "顶层焊盘约 12 个，超过每面 10 个的上限，未提取焊盘"},
      {"twelve pads, twelve allowed", flashes("Paste,Top", 12), 12, ""},
      {"one group of objects, two pads", stripe, 1,
       "顶层焊盘 2 个，超过每面 1 个的上限，未提取焊盘"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write("board.gtp", c.paste);
    LoadLimits limits;
    limits.max_side_pads = c.max_pads;
    auto board = load_board(dir.path(), nullptr, true, {}, limits);
    ASSERT_TRUE(board) << board.error().message;
    if (c.note.empty()) {
      EXPECT_EQ(board->top_pads.size(), c.max_pads);
    } else {
      EXPECT_TRUE(board->top_pads.empty());
      EXPECT_TRUE(has_message(*board, c.note));
    }
  }
  // Copper ∩ solder mask (three pads here) is bounded the same way.
  TempDir dir;
  dir.write("board.gbs", flashes("Soldermask,Bot", 3, 200));
  dir.write("board.gbl", flashes("Copper,L2,Bot", 3, 200));
  LoadLimits limits;
  limits.max_side_pads = 2;
  auto board = load_board(dir.path(), nullptr, true, {}, limits);
  ASSERT_TRUE(board) << board.error().message;
  EXPECT_TRUE(board->bottom_pads.empty());
  EXPECT_TRUE(has_message(*board, "底层焊盘约 3 个，超过每面 2 个的上限，未提取焊盘"));
  limits.max_side_pads = 3;
  board = load_board(dir.path(), nullptr, true, {}, limits);
  ASSERT_TRUE(board) << board.error().message;
  EXPECT_EQ(board->bottom_pads.size(), 3u);
}

}  // namespace
}  // namespace kv
