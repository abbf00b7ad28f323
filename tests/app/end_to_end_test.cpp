// A real board through the App alone: load, pad extraction, recompute, export.
#include <gtest/gtest.h>

#include <set>

#include "app/file_open.h"
#include "app/jobs.h"
#include "app_test_support.h"
#include "support/test_paths.h"

namespace kv {
namespace {

using test::AppTest;

TEST_F(AppTest, RealBoardFromLoadToPackage) {
  KV_REQUIRE_CORPUS();
  const auto folder = test::corpus_dir() / "simplefoc-easyeda";
  open_path(*app, folder);
  ASSERT_TRUE(app->load_job);
  EXPECT_EQ(app->load_job->tags.label, "simplefoc-easyeda");
  // The jobs finish through polling: load_job is reset when its result has been taken over, so the
  // board may be read only after this wait.
  ASSERT_TRUE(poll_until_done([&] { return !app->load_job; }));
  ASSERT_TRUE(app->board) << app->load_message.value_or("");
  EXPECT_TRUE(app->board->top_pads.empty());  // a plain load extracts no pads
  EXPECT_TRUE(app->show_right_panel);

  // The load left the pad lists empty, so this job has to extract the pads before any opening can
  // be computed.
  start_auto_aperture_job(*app);
  ASSERT_TRUE(app->pads_job);
  ASSERT_TRUE(poll_until_done([&] { return !app->pads_job; }));
  ASSERT_FALSE(app->board->top_pads.empty());
  ASSERT_FALSE(app->board->bottom_pads.empty());
  ASSERT_TRUE(app->status);
  EXPECT_TRUE(app->status->starts_with("自动开孔完成: 顶层 ")) << *app->status;
  EXPECT_TRUE(app->dirty);

  // Nothing here starts the recompute: taking over the finished pads job does, so it must already
  // be running at this point.
  ASSERT_TRUE(app->recompute_job);
  ASSERT_TRUE(poll_until_done([&] { return !app->recompute_job; }));
  EXPECT_EQ(app->revision, 1u);
  // Each side ends up with as many openings as it has pads.
  EXPECT_EQ(app->top_apertures.size(), app->board->top_pads.size());
  EXPECT_EQ(app->bottom_apertures.size(), app->board->bottom_pads.size());

  const auto out = work.path() / "package";
  // The export asks for its folder through the dialog, so the answer has to be queued before the
  // job starts.
  ui->folder_answers.push_back(out);
  app->export_options.csv = true;
  app->export_options.report = true;
  start_export_job(*app);
  ASSERT_TRUE(app->export_job);
  ASSERT_TRUE(poll_until_done([&] { return !app->export_job; }));
  ASSERT_TRUE(app->status);
  EXPECT_TRUE(app->status->starts_with("导出完成（")) << *app->status;
  std::set<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(out)) files.insert(e.path().filename());
  EXPECT_EQ(files, (std::set<std::string>{"top_stencil.gbr", "bottom_stencil.gbr", "top_pads.csv",
                                          "bottom_pads.csv", "report.html"}));
  // The export reports one line per written file, and the check mark in it stands for success.
  ASSERT_EQ(app->export_lines.size(), files.size());
  for (const std::string& line : app->export_lines)
    EXPECT_NE(line.find("✓"), std::string::npos) << line;
  // The package is named after the board's folder.
  EXPECT_NE(test::read_file(out / "top_stencil.gbr").find("simplefoc-easyeda"), std::string::npos);
}

}  // namespace
}  // namespace kv
