// Memory that runs out in a background job ends that job with a failure the user can read,
// never the program: every job is run with an allocation failing at one point after another.
#include <zip.h>

#include <functional>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include "core/board/board_pads.h"
#include "core/board/loader.h"
#include "failing_allocation.h"
#include "output/export_job.h"
#include "pipeline/recompute.h"
#include "rules/stencil.h"
#include "support/temp_dir.h"

namespace kv {
namespace {

// A small board: a paste layer of chip pads and a drill file.
void write_board(const test::TempDir& dir) {
  std::string paste =
      "%TF.FileFunction,Paste,Top*%\n%FSLAX46Y46*%\n%MOMM*%\n%ADD10R,1.0X0.6*%\nD10*\n";
  for (int i = 0; i < 8; ++i) paste += fmt::format("X{}Y0D03*\n", i * 1600000);
  dir.write("board.gtp", paste + "M02*\n");
  dir.write("board.drl", "M48\nMETRIC\nT1C0.8\n%\nT1\nX30.0Y5.0\nM30\n");
}

void write_archive(const std::filesystem::path& zip_path, const test::TempDir& from) {
  int err = 0;
  zip_t* z = zip_open(zip_path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_NE(z, nullptr);
  for (const char* name : {"board.gtp", "board.drl"}) {
    zip_source_t* src = zip_source_file(z, (from.path() / name).c_str(), 0, -1);
    ASSERT_NE(src, nullptr);
    ASSERT_GE(zip_file_add(z, name, src, ZIP_FL_ENC_UTF_8), 0);
  }
  ASSERT_EQ(zip_close(z), 0);
}

// Runs `job` with the n-th allocation of 256 bytes or more failing, for n = 0, 1, 2, … until a
// run passes without the failure happening. After each run `outcome` says whether the job
// reported running out of memory; when it did not, it must have given its full result (the
// memory may have run out where nothing depends on it, such as removing a temporary folder),
// which `outcome` checks. `setup` prepares the job's own arguments with every allocation
// allowed. Returns how many runs reported the failure.
int sweep(
    const std::function<bool()>& outcome, const std::function<void()>& job,
    const std::function<void()>& setup = [] {}) {
  int reported = 0;
  for (long n = 0;; ++n) {
    SCOPED_TRACE(fmt::format("allocation {} fails", n));
    setup();
    bool fired = false;
    {
      test::FailingAllocation fail(n, 256);
      job();
      fired = fail.fired();
    }
    const bool failed = outcome();
    EXPECT_TRUE(fired || !failed);
    if (!fired) break;
    reported += failed ? 1 : 0;
  }
  return reported;
}

TEST(OutOfMemory, EveryJobReportsAFailureInsteadOfAborting) {
  // One thread: all of a job's work, and so every allocation it makes, on this thread.
  const tbb::global_control serial(tbb::global_control::max_allowed_parallelism, 1);
  test::TempDir dir;
  write_board(dir);
  test::TempDir zip_dir;
  const auto zip = zip_dir.path() / "board.zip";
  write_archive(zip, dir);

  for (const auto& path : {dir.path(), zip}) {
    SCOPED_TRACE(path.string());
    kv::expected<Board, IoError> loaded = kv::unexpected(IoError{});
    const int failures = sweep(
        [&] {
          if (!loaded) {
            EXPECT_EQ(loaded.error().message, "内存不足，无法完成加载");
            EXPECT_EQ(loaded.error().code, std::errc::not_enough_memory);
            return true;
          }
          EXPECT_EQ(loaded->top_pads.size(), 8u);
          EXPECT_EQ(loaded->holes.size(), 1u);
          return false;
        },
        [&] { loaded = load_board(path, nullptr, true); });
    EXPECT_GT(failures, 10);
  }

  auto loaded = load_board(dir.path(), nullptr, false);
  ASSERT_TRUE(loaded);
  Board board = std::move(*loaded);
  SideExtraction side;
  EXPECT_GT(sweep(
                [&] {
                  if (side.out_of_memory) {
                    EXPECT_TRUE(side.pads.empty());
                    EXPECT_EQ(side.refused, "内存不足，未能提取顶层焊盘");
                    return true;
                  }
                  EXPECT_EQ(side.pads.size(), 8u);
                  EXPECT_FALSE(side.refused);
                  return false;
                },
                [&] { side = extract_side_pads(board, LayerSide::Top); }),
            10);
  board.top_pads = std::move(side.pads);
  const auto shared = std::make_shared<const Board>(std::move(board));

  GlueSettings glue;
  glue.enabled = true;
  const std::vector<ApertureRule> rules = default_rules();
  RecomputeResult rc;
  EXPECT_GT(sweep(
                [&] {
                  if (rc.failure) {
                    EXPECT_TRUE(rc.top_apertures.empty());
                    EXPECT_EQ(rc.failure, "内存不足，开孔计算未完成");
                    return true;
                  }
                  EXPECT_EQ(rc.top_apertures.size(), 8u);
                  EXPECT_EQ(rc.top_glue.size(), 4u);
                  return false;
                },
                [&] {
                  rc = recompute_apertures(1, shared, rules, StencilSpec{}, {}, false, {}, {},
                                           DfmSettings{}, glue);
                }),
            10);

  test::TempDir out;
  ExportJob job;
  job.folder = out.path();
  job.board = shared;
  job.top_apertures = rc.top_apertures;
  job.top_glue_dots = rc.top_glue;
  job.glue_process = job.glue_stencil = true;
  ExportResult result;
  ExportJob pending;
  EXPECT_GT(sweep(
                [&] {
                  if (result.out_of_memory) {
                    EXPECT_EQ(result.messages.back(), "导出失败: 内存不足，已写出的文件可能不完整");
                    EXPECT_TRUE(result.summary.starts_with("导出未完成：内存不足，导出中止（"))
                        << result.summary;
                    return true;
                  }
                  EXPECT_TRUE(result.ok()) << result.summary;
                  EXPECT_EQ(result.messages.size(), 6u) << result.summary;
                  return false;
                },
                [&] { result = run_export_job(std::move(pending)); }, [&] { pending = job; }),
            10);
}

}  // namespace
}  // namespace kv
