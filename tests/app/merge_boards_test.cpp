// The multi-board merge: placement on the foil, the job that loads the added board while the
// GUI thread goes on, and the texts of success and failure.
#include <gtest/gtest.h>

#include <fstream>

#include "app/merge_boards.h"
#include "app/poll_jobs.h"
#include "app_test_support.h"

namespace kv {
namespace {

using test::AppTest;

class MergeTest : public AppTest {
 protected:
  void install_main(BBox box) {
    Board board;
    board.bbox = box;
    board.top_pads = test::make_pads(2);
    install(std::move(board));
    app->dirty = false;
  }
  std::filesystem::path gerber_folder(const std::string& name, int pads) {
    const auto folder = work.path() / name;
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "board.gtp") << test::paste_gerber(pads);
    return folder;
  }
};

TEST_F(MergeTest, BoardsArePlacedOneGapRightOfTheRightmostBoard) {
  install_main({0, 2, 100, 50});
  EXPECT_EQ(merge_offset(*app, {5, 7, 45, 30}), (Point{105, -5}));  // 100 + 10 − 5
  MergedBoard first;
  first.offset = {105, -5};
  first.bbox = {5, 7, 45, 30};
  app->merge_boards.push_back(first);
  // After the first merged board's right edge (105 + 45), not the main board's.
  EXPECT_EQ(merge_offset(*app, {-3, 0, 10, 10}), (Point{105 + 45 + 10 + 3, 2}));
  app->merge_spacing = 2.5;
  EXPECT_EQ(merge_offset(*app, {0, 0, 1, 1}).x, 152.5);

  // A main board without a box: the first merged board goes to the origin.
  install_main(BBox{});
  EXPECT_EQ(merge_offset(*app, {5, 7, 45, 30}), (Point{-5, -7}));
}

TEST_F(MergeTest, TheAddedBoardLoadsInAJobAndIsReported) {
  install_main({0, 0, 100, 50});
  ui->folder_answers.push_back(gerber_folder("second", 3));
  merge_panel_boards(*app);
  ASSERT_EQ(ui->dialogs.size(), 1u);
  EXPECT_EQ(ui->dialogs[0].kind, "folder");
  EXPECT_EQ(ui->dialogs[0].dialog.title, "选择要合拼到同一张钢网的其他型号 Gerber 文件夹");
  // The call returned at once: the board is loading in the job.
  ASSERT_TRUE(app->merge_job);
  EXPECT_TRUE(app->merge_boards.empty());
  EXPECT_EQ(app->status, "正在加载合拼板款：second");

  ASSERT_TRUE(poll_until_done([&] { return !app->merge_job; }));
  ASSERT_EQ(app->merge_boards.size(), 1u);
  const MergedBoard m = app->merge_boards[0];  // a copy: the list grows below
  EXPECT_EQ(m.name, "second");
  EXPECT_EQ(m.top_apertures.size(), 3u);
  EXPECT_TRUE(m.bottom_apertures.empty());
  EXPECT_DOUBLE_EQ(m.offset.x, 100 + 10 - m.bbox.min_x);
  EXPECT_EQ(app->status, "已合拼「second」(顶 3 / 底 0 开孔，间隔 10.0mm)");
  EXPECT_TRUE(app->dirty);

  // A second merge lands after the first.
  ui->folder_answers.push_back(gerber_folder("third", 1));
  merge_panel_boards(*app);
  ASSERT_TRUE(poll_until_done([&] { return !app->merge_job; }));
  ASSERT_EQ(app->merge_boards.size(), 2u);
  EXPECT_DOUBLE_EQ(app->merge_boards[1].offset.x,
                   m.offset.x + m.bbox.max_x + 10 - app->merge_boards[1].bbox.min_x);
}

TEST_F(MergeTest, CancelFailureAndNoBoardLeaveTheListAlone) {
  merge_panel_boards(*app);  // no board: not even the dialog
  EXPECT_TRUE(ui->dialogs.empty());

  install_main({0, 0, 10, 10});
  merge_panel_boards(*app);  // cancelled
  EXPECT_FALSE(app->merge_job);

  ui->folder_answers.push_back(work.path() / "missing");
  merge_panel_boards(*app);
  ASSERT_TRUE(poll_until_done([&] { return !app->merge_job; }));
  EXPECT_TRUE(app->merge_boards.empty());
  ASSERT_TRUE(app->status);
  EXPECT_TRUE(app->status->starts_with("合拼板款加载失败: ")) << *app->status;
  EXPECT_FALSE(app->dirty);

  // A new main board abandons a running merge.
  ui->folder_answers.push_back(gerber_folder("late", 1));
  merge_panel_boards(*app);
  ASSERT_TRUE(app->merge_job);
  install_main({0, 0, 10, 10});
  EXPECT_FALSE(app->merge_job);
}

}  // namespace
}  // namespace kv
