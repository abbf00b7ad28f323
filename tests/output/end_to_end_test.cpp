// The whole headless road on a real board: load, pad extraction, aperture recompute, export.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <set>

#include <fmt/format.h>

#include "core/board/board_pads.h"
#include "core/board/loader.h"
#include "core/gerber/parser.h"
#include "output/export_job.h"
#include "pipeline/recompute.h"
#include "rules/stencil.h"
#include "support/external_tools.h"
#include "support/raster.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"

namespace kv {
namespace {

// Each stage gets the real output of the one before it, so this test catches stages that disagree
// with each other. The expected files and counts follow from what the recompute returned, not from
// fixed numbers for this board.
TEST(EndToEnd, RealBoardBecomesAProductionPackage) {
  KV_REQUIRE_CORPUS();
  const auto start = std::chrono::steady_clock::now();

  auto loaded = load_board(test::corpus_dir() / "simplefoc-easyeda", nullptr, false);
  ASSERT_TRUE(loaded) << loaded.error().message;
  Board board = std::move(*loaded);
  // The pads must be put on the board before it is moved into the shared const pointer below;
  // after that it can no longer be changed, and recompute and export both read the same copy.
  BoardPads pads = extract_board_pads(board);
  board.top_pads = std::move(pads.top.pads);
  board.bottom_pads = std::move(pads.bottom.pads);
  ASSERT_FALSE(board.top_pads.empty());
  ASSERT_FALSE(board.bottom_pads.empty());
  const auto shared = std::make_shared<const Board>(std::move(board));

  std::vector<ApertureRule> rules = default_rules();
  // Rules that are disabled by default are switched on too, so that the whole default set takes
  // part.
  for (ApertureRule& r : rules) r.disabled = false;
  GlueSettings glue;
  glue.enabled = true;
  const StencilSpec spec;
  const RecomputeResult rc =
      recompute_apertures(1, shared, rules, spec, {}, false, {}, {}, DfmSettings{}, glue);
  // Even with every rule enabled, the list must hold as many entries as there are top pads.
  ASSERT_EQ(rc.top_apertures.size(), shared->top_pads.size());

  test::TempDir dir;
  ExportJob job;
  job.folder = dir.path() / "package";
  job.board = shared;
  job.spec = spec;
  job.package_name = "simplefoc";
  job.top_apertures = rc.top_apertures;
  job.bottom_apertures = rc.bottom_apertures;
  job.top_dfm = rc.top_dfm;
  job.bottom_dfm = rc.bottom_dfm;
  job.top_glue_dots = rc.top_glue;
  job.bottom_glue_dots = rc.bottom_glue;
  job.glue_process = job.glue_stencil = true;
  job.panel.kerf = 0.02;
  job.panel.mirror_bottom = true;
  const ExportResult result = run_export_job(job);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, 10.0);  // the whole road, load to package

  std::set<std::string> files;
  // The names are compared as a whole set, so a stray extra file fails the test just as a missing
  // one does.
  for (const auto& e : std::filesystem::directory_iterator(job.folder)) {
    files.insert(e.path().filename());
  }
  std::set<std::string> expected{"top_stencil.dxf", "top_stencil.gtp",    "top_pads.csv",
                                 "top_paste.svg",   "bottom_stencil.dxf", "bottom_stencil.gbp",
                                 "bottom_pads.csv", "bottom_paste.svg",   "report.html"};
  // A side without glue dots gets no glue file, so these two names depend on the recompute result.
  if (!rc.top_glue.empty()) expected.insert("top_glue_stencil.gbr");
  if (!rc.bottom_glue.empty()) expected.insert("bottom_glue_stencil.gbr");
  EXPECT_EQ(files, expected);
  std::size_t gerbers = 0;
  for (const std::string& line : result.messages) {
    SCOPED_TRACE(line);
    // Other status lines are passed over. Each Gerber line must carry the tick, and the count
    // below guards against a line that is missing altogether: one per paste side plus one per side
    // with glue dots.
    if (line.find("Gerber") == std::string::npos) continue;
    ++gerbers;
    EXPECT_NE(line.find(" ✓"), std::string::npos);
  }
  EXPECT_EQ(gerbers, 2 + (rc.top_glue.empty() ? 0 : 1) + (rc.bottom_glue.empty() ? 0 : 1));
  EXPECT_TRUE(result.ok()) << result.summary;
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(result.summary.rfind("导出完成", 0), 0u) << result.summary;

  // The independent readers take the real files: ezdxf audits the DXF clean with every
  // opening on the paste layer; gerbv draws the Gerber files with the area we read back.
  if (test::have_program("/usr/bin/python3")) {
    const auto run =
        test::run_program({"/usr/bin/python3", (test::tools_dir() / "dxf_probe.py").string(),
                           (job.folder / "top_stencil.dxf").string()});
    ASSERT_EQ(run.exit_code, 0);
    const auto doc = nlohmann::json::parse(run.output);
    EXPECT_EQ(doc["errors"], 0);
    std::size_t openings = 0;
    // Counting entities by layer leaves out the outline, frame, fiducials and text. The count must
    // agree with the number in the exporter's first status line, since the whole line is compared.
    for (const auto& e : doc["entities"]) openings += e["layer"] == "TOP_PASTE" ? 1 : 0;
    EXPECT_EQ(fmt::format("DXF: top_stencil.dxf ({} 实体) ✓", openings), result.messages[0]);
  }
  if (test::have_program("/usr/bin/gerbv")) {
    // The status lines are picked by position below, 1 for the top Gerber and 5 for the bottom
    // one. A message added or moved in the export job shifts them.
    for (const char* name : {"top_stencil.gtp", "bottom_stencil.gbp"}) {
      SCOPED_TRACE(name);
      const auto png = dir.path() / (std::string(name) + ".png");
      // White openings on black at 1000 dpi with no border, so the bright pixels are the open
      // area. The exit code is not looked at; a failed run shows up as an image that cannot be
      // read.
      test::run_program({"/usr/bin/gerbv", "-x", "png", "-D", "1000", "-B", "0", "-b", "#000000",
                         "-f", "#FFFFFFFF", "-o", png.string(), (job.folder / name).string()});
      const auto image = test::read_png(png);
      ASSERT_TRUE(image);
      // 1000 / 25.4 is about 39.37 pixels per mm, or about 1550 pixels per mm², which turns the
      // pixel count into an area.
      const double px_per_mm = 1000 / 25.4;
      const double area =
          test::count_set(test::threshold(*image, 0, 128)) / (px_per_mm * px_per_mm);
      // The read-back area is in the status line: "…面积 {read}/{expected} mm² ✓".
      const std::string& line = result.messages[std::string(name) == "top_stencil.gtp" ? 1 : 5];
      double read = 0, expected = 0;
      // The offset 7 is in bytes: two Chinese characters of three UTF-8 bytes each and one space.
      // The scan then starts at the first digit, and both numbers around the slash must parse.
      ASSERT_EQ(
          std::sscanf(line.substr(line.find("面积 ") + 7).c_str(), "%lf/%lf", &read, &expected), 2)
          << line;
      // The 2 % leaves room for edge pixels that the threshold counts wholly in or out.
      EXPECT_NEAR(area, read, 0.02 * read);
    }
  }
}

// A board without an outline layer whose assembly drawing carries a sheet frame far around
// it: the box comes from the paste layer, so the openings are centred on the foil, not the
// drawing.
TEST(EndToEnd, DrawingSheetsDoNotMoveTheOpeningsOffTheFoil) {
  // Unlike the test above, this one makes no extraction call: the loaded board must already hold
  // its five top pads.
  auto loaded = load_board(test::fixtures_dir() / "board_box", nullptr, true);
  ASSERT_TRUE(loaded) << loaded.error().message;
  ASSERT_EQ(loaded->top_pads.size(), 5u);
  // The box is 32.6 x 20.6 mm. Had the sheet frame been counted it would be far larger, and the
  // placement on the foil, which starts from this box, would be off.
  EXPECT_NEAR(loaded->bbox.min_x, 9.5, 1e-9);
  EXPECT_NEAR(loaded->bbox.min_y, 9.7, 1e-9);
  EXPECT_NEAR(loaded->bbox.max_x, 42.1, 1e-9);
  EXPECT_NEAR(loaded->bbox.max_y, 30.3, 1e-9);
  EXPECT_NE(std::find(loaded->messages.begin(), loaded->messages.end(),
                      "缺少板框层 (.gko/.gm1)，已按铜箔、阻焊、锡膏与钻孔的外包框估算板尺寸"),
            loaded->messages.end());
  const auto board = std::make_shared<const Board>(std::move(*loaded));
  const RecomputeResult rc = recompute_apertures(1, board, default_rules(), StencilSpec{}, {},
                                                 false, {}, {}, DfmSettings{}, GlueSettings{});

  test::TempDir dir;
  ExportJob job;
  job.folder = dir.path();
  job.board = board;
  job.top_apertures = rc.top_apertures;
  // Only the stencil files matter here, so the other outputs are turned off.
  job.write_csv = job.write_svg = job.write_report = false;
  const ExportResult result = run_export_job(job);
  ASSERT_TRUE(result.ok()) << result.summary << "\n"
                           << fmt::format("{}", fmt::join(result.messages, "\n"));
  // Every flash of the stencil lies on the 370 × 470 mm foil, inside its margin.
  const auto layer = parse_gerber_file(dir.path() / "top_stencil.gtp");
  ASSERT_TRUE(layer);
  // Checked before the loop, because an empty layer would pass the loop without a single
  // comparison.
  ASSERT_EQ(layer->objects.size(), 5u);
  for (const GerberObject& o : layer->objects) {
    // The limits apply to the whole box of a flash, not its centre, so an opening that merely
    // reaches into the margin fails as well.
    EXPECT_GE(o.bbox.min_x, kFoilMargin);
    EXPECT_GE(o.bbox.min_y, kFoilMargin);
    EXPECT_LE(o.bbox.max_x, 370 - kFoilMargin);
    EXPECT_LE(o.bbox.max_y, 470 - kFoilMargin);
  }
}

}  // namespace
}  // namespace kv
