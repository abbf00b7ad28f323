// What the overlays are handed: the loading overlay's choice and texts, the load progress,
// the background-job lines and their thresholds, the drop card's texts, colours and scale.
#include <gtest/gtest.h>

#include <fstream>

#include "app/file_drop.h"
#include "app/overlay_content.h"
#include "app_test_support.h"

namespace kv {
namespace {

using test::AppTest;

TEST(LoadProgressDetail, StagesGiveTheirTextsAndBars) {
  auto c = load_progress_detail(7, 20, 1, 2.34f);
  EXPECT_EQ(c.detail, "多核并行解析图层：7 / 20 (35%) · 2.3s");
  EXPECT_TRUE(c.bar);
  EXPECT_FLOAT_EQ(c.fraction, 0.35f);

  // Only the fraction and the percentage are capped; the text still shows the count it was given,
  // 30 of 20.
  c = load_progress_detail(30, 20, 1, 1.0f);  // done above total: capped
  EXPECT_FLOAT_EQ(c.fraction, 1.0f);
  EXPECT_EQ(c.detail, "多核并行解析图层：30 / 20 (100%) · 1.0s");

  // In stage 2 parsing is over, so the count of 3 is ignored and the bar is full.
  c = load_progress_detail(3, 12, 2, 0.5f);  // the total twice
  EXPECT_EQ(c.detail, "已解析 12 / 12 个文件，正在识别板框与提取焊盘… (0.5s)");
  EXPECT_FLOAT_EQ(c.fraction, 1.0f);

  // With a total of zero there is no fraction to compute, so the bar is left out. A stage number
  // outside the known ones, here 7, gets the same text.
  for (std::uint8_t stage : {1, 2, 7}) {
    c = load_progress_detail(0, 0, stage, 0.3f);
    EXPECT_EQ(c.detail, "多核并行解析图层与焊盘提取中… (0.3s)") << int(stage);
    EXPECT_FALSE(c.bar);
  }
  c = load_progress_detail(0, 0, 0, 3.0f);
  EXPECT_EQ(c.detail, "正在扫描目录与解压文件… (3.0s)");
  EXPECT_FALSE(c.bar);

  // 0.005 is half a percent and rounds up to 1; a negative fraction is held at 0 before it becomes
  // unsigned.
  EXPECT_EQ(progress_percent(0.005f), 1u);  // half away from zero
  EXPECT_EQ(progress_percent(-0.5f), 0u);
}

class OverlayTest : public AppTest {};

// Jobs are added from the lowest priority to the highest without removing the earlier ones:
// reference layer, aperture source, then load. Each step therefore shows that the newcomer hides
// what was reported before.
TEST_F(OverlayTest, TheLoadingOverlayReportsTheFirstJobInPriority) {
  EXPECT_FALSE(loading_overlay_content(*app));
  // Nothing opens this gate during the test, so all three jobs stay unfinished while the overlay
  // is read.
  auto g = gate();
  PendingReferenceJob ref;
  ref.receiver = test::gated_value<ReferenceJobResult>(g, ReferenceFailed{"x"});
  ref.label = "正在解析并对齐参考层：a.gtp";
  ref.started_at = clock->t;
  app->pending_reference_jobs.push_back(std::move(ref));
  clock->t += 0.050;
  EXPECT_FALSE(loading_overlay_content(*app));  // 50 ms: not yet
  // The job is now 81 ms old, just past the limit, and its age is shown rounded as 0.1 s.
  clock->t += 0.031;                            // from 80 ms on
  auto c = loading_overlay_content(*app);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->title, "正在解析并对齐参考层：a.gtp");
  EXPECT_EQ(c->detail, "后台几何对齐与逐焊盘比对中… (0.1s)");

  // The start is set 1.3 seconds back, which puts the job past the waiting time and fixes the
  // seconds in its text.
  app->layer_source_job.emplace(JobSlot<LayerSourceResult, LayerSourceTags>{
      test::gated_value(g, LayerSourceResult{}), clock->t - 1.3, {"b.gbl", 1, 1}});
  c = loading_overlay_content(*app);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->title, "正在提取底层开孔来源：b.gbl");
  EXPECT_EQ(c->detail, "后台识别焊盘轮廓与尺寸中… (1.3s)");

  // The job holds this same object, so the overlay reads the counts from it directly: 7 of 20 in
  // the parsing stage.
  auto progress = std::make_shared<LoadProgress>();
  progress->total = 20;
  progress->done = 7;
  progress->stage = LoadStage::Parsing;
  ProjectLoad project;
  project.project_path = "/x/board.ovproj";
  app->load_job.emplace(JobSlot<LoadResult, LoadTags>{
      test::gated_value<LoadResult>(g, kv::unexpected(std::string("no"))), clock->t - 2.0,
      LoadTags{"gerbers", project, progress}});
  c = loading_overlay_content(*app);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->title, "正在打开工程：board.ovproj");
  EXPECT_EQ(c->detail, "多核并行解析图层：7 / 20 (35%) · 2.0s");
  // Without a project the title falls back to the label of the load.
  app->load_job->tags.project.reset();
  EXPECT_EQ(loading_overlay_content(*app)->title, "正在加载 Gerber：gerbers");
  app->load_job.reset();
  app->layer_source_job.reset();
  app->pending_reference_jobs.clear();
}

TEST_F(OverlayTest, JobLinesWaitSixtyMillisecondsExceptTheFirstThreeDBuild) {
  auto g = gate();
  // Both jobs start at the present instant, so their age is exactly zero at the first check.
  app->recompute_job.emplace(JobSlot<RecomputeResult, RecomputeTags>{
      test::gated_value(g, RecomputeResult{}), clock->t, {}});
  app->scene3d_job.emplace(JobSlot<DepthSceneResult, Scene3dTags>{
      test::gated_value(g, DepthSceneResult{}), clock->t, {}});
  // No fingerprint means that no 3-D scene has been built yet. That case skips the waiting time,
  // so the 3-D line appears at 0.0 s while the recompute line is still held back.
  app->scene_3d_fingerprint.reset();
  EXPECT_EQ(background_job_lines(*app), (std::vector<std::string>{"构建 3D 模型 (0.0s)"}));
  app->scene_3d_fingerprint = 5;
  // 59 ms is just below the limit and, with the next step, 61 ms just above it. The lines then
  // appear in a fixed order, the recompute first.
  clock->t += 0.059;
  EXPECT_TRUE(background_job_lines(*app).empty());
  clock->t += 0.002;
  EXPECT_EQ(background_job_lines(*app),
            (std::vector<std::string>{"重算开孔与 DFM (0.1s)", "构建 3D 模型 (0.1s)"}));
  app->recompute_job.reset();
  app->scene3d_job.reset();
}

TEST_F(OverlayTest, TheFirstHoveredPathChoosesTheDropTexts) {
  // The folder must exist on disk, because its name alone would pass for a project file. It shows
  // that the folder test comes before the extension test.
  const auto folder = work.path() / "gerbers.ovproj";  // a folder: the folder texts
  std::filesystem::create_directories(folder);
  struct Case {
    std::optional<std::filesystem::path> path;
    bool shift;
    bool board;
    std::string title;
    bool reference;
  };
  // Shift matters only for a plain file while a board is open; folders, projects and archives
  // ignore it. "/x/.zip" is such a plain file, since a name that only starts with a dot has no
  // extension.
  const Case cases[] = {
      {std::nullopt, true, true, "松开以打开 Gerber 资料", false},
      {folder, true, true, "松开以打开 Gerber 文件夹", false},
      {"/x/a.OVPROJ", false, true, "松开以打开 Orvanta 工程", false},
      {"/x/a.kvcm", false, false, "松开以打开 Orvanta 工程", false},
      {"/x/B.ZIP", true, true, "松开以打开 Gerber ZIP 压缩包", false},
      {"/x/.zip", true, true, "松开以导入为「参考对比层」", true},
      {"/x/a.gtp", true, true, "松开以导入为「参考对比层」", true},
      {"/x/a.gtp", true, false, "松开以打开所在 Gerber 文件夹", false},
      {"/x/a.gtp", false, true, "松开以打开该文件所在 Gerber 文件夹", false},
  };
  for (const Case& c : cases) {
    const DropOverlayTexts t = drop_overlay_texts(c.path, c.shift, c.board);
    EXPECT_EQ(t.title, c.title) << (c.path ? c.path->string() : "none");
    EXPECT_EQ(t.reference, c.reference);
  }
  EXPECT_EQ(drop_overlay_texts("/x/a.zip", false, false).glyph, U'\uE958');
  FrameInput in;
  EXPECT_FALSE(drop_shift_held(*app, in));
  app->drag_shift_latch = true;  // released since, but latched during the drag
  EXPECT_TRUE(drop_shift_held(*app, in));
  app->drag_shift_latch = false;
  in.modifiers.shift = true;
  EXPECT_TRUE(drop_shift_held(*app, in));
  EXPECT_FALSE(drop_extension(".."));
  EXPECT_FALSE(drop_extension("/x/.zip"));
  // Only the part after the last dot counts, without the dot and in lower case.
  EXPECT_EQ(drop_extension("/x/a.b.GbR"), "gbr");
}

TEST(DropOverlayColours, ScrimAndAccentsFollowTheFade) {
  const Rgba8 theme_accent{100, 150, 200, 255};
  // The colours are premultiplied, so the fade scales red, green and blue along with alpha: at 0.5
  // the accent 100, 150, 200 becomes 50, 75, 100 with alpha 128.
  auto c = drop_overlay_colours(true, 0.5f, false, std::nullopt, theme_accent);
  EXPECT_EQ(c.scrim, (Rgba8{0, 0, 0, 84}));
  EXPECT_EQ(c.accent, (Rgba8{43, 64, 85, 108}));  // × 0.425
  EXPECT_EQ(c.accent_t, (Rgba8{50, 75, 100, 128}));

  c = drop_overlay_colours(false, 1.0f, true, std::nullopt, theme_accent);
  EXPECT_EQ(c.scrim, (Rgba8{179, 179, 181, 186}));  // premultiplied
  // The default reference yellow scaled for the light theme: 188, 147, 28.
  EXPECT_EQ(c.accent_t, (Rgba8{188, 147, 28, 255}));
  // Here the accent is 0.95 of the colour above: 188 × 0.95 = 178.6 gives 179, and 255 × 0.95
  // gives the alpha 242.
  EXPECT_EQ(c.accent, (Rgba8{179, 140, 27, 242}));

  c = drop_overlay_colours(true, 1.0f, true, Rgb{10, 20, 30}, theme_accent);
  EXPECT_EQ(c.accent_t, (Rgba8{10, 20, 30, 255}));

  EXPECT_FLOAT_EQ(drop_overlay_scale(0.0f), 0.96f);
  EXPECT_FLOAT_EQ(drop_overlay_scale(1.0f), 1.0f);
  // The growth is eased and not linear: at half the fade 1 − 0.5³ = 0.875 of the way is done, so
  // the scale is 0.995 instead of 0.98.
  EXPECT_FLOAT_EQ(drop_overlay_scale(0.5f), 0.04f * 0.875f + 0.96f);
}

}  // namespace
}  // namespace kv
