// The confirmation report as headless Chromium shows it: a page that is not blank, with its
// previews drawn and its Chinese text in real glyphs (fonts-noto-cjk), not missing-glyph boxes.
#include <gtest/gtest.h>
#include <unistd.h>

#include "core/geometry/kernel.h"
#include "output/report_html.h"
#include "support/aperture_fixtures.h"
#include "support/external_tools.h"
#include "support/raster.h"
#include "support/temp_dir.h"

namespace kv {
namespace {

std::optional<test::RgbaImage> screenshot(const test::TempDir& dir, const std::string& name,
                                          const ReportInput& in) {
  const auto html = dir.path() / (name + ".html");
  if (!write_report_html(html, in)) return std::nullopt;
  const auto png = dir.path() / (name + ".png");
  std::vector<std::string> argv{"/usr/bin/timeout",
                                "120",
                                "/usr/bin/chromium",
                                "--headless",
                                "--disable-gpu",
                                "--disable-quic",
                                "--no-first-run",
                                "--disable-background-networking",
                                "--disable-component-update",
                                "--disable-sync",
                                "--user-data-dir=" + (dir.path() / (name + "-profile")).string(),
                                "--window-size=1200,1400",
                                "--screenshot=" + png.string()};
  if (geteuid() == 0) argv.push_back("--no-sandbox");
  argv.push_back("file://" + html.string());
  test::run_program(argv);
  return test::read_png(png);
}

TEST(ReportIndependentReader, ChromiumShowsThePageAndItsChineseText) {
  if (!test::have_program("/usr/bin/chromium")) GTEST_SKIP() << "chromium missing";
  std::vector<StencilAperture> top, bottom;
  for (int i = 0; i < 20; ++i) {
    top.push_back(test::one_to_one(test::rect_pad_at({5.0 + 4 * i, 10}, 2, 1, i + 1)));
    bottom.push_back(test::one_to_one(test::round_pad({5.0 + 4 * i, 30}, 1.5, i + 1)));
  }
  top[3].needs_review = true;
  const PolygonSet outline{rect_ring(50, 20, 100, 40)};
  ReportInput in;
  in.package_name = "DEMO-1";
  in.scheme_name = "华东客户标准";
  in.board_box = BBox{0, 0, 100, 40};
  in.board_outline = &outline;
  in.top = top;
  in.bottom = bottom;

  test::TempDir dir;
  const auto a = screenshot(dir, "a", in);
  ASSERT_TRUE(a) << "chromium wrote no screenshot";
  ASSERT_EQ(a->width, 1200);

  // Not blank: dark text on white, and the dark preview backgrounds (#101418).
  std::size_t ink = 0, preview = 0;
  for (int y = 0; y < a->height; ++y) {
    for (int x = 0; x < a->width; ++x) {
      const std::uint8_t* p = a->pixel(x, y);
      if (p[0] < 128 && p[1] < 128 && p[2] < 128) ++ink;
      if (p[0] == 0x10 && p[1] == 0x14 && p[2] == 0x18) ++preview;
    }
  }
  EXPECT_GT(ink, 20000u);
  EXPECT_GT(preview, 20000u);
  // The title line carries ink.
  std::size_t title_ink = 0;
  for (int y = 10; y < 60; ++y)
    for (int x = 30; x < 500; ++x) title_ink += a->pixel(x, y)[0] < 128 ? 1 : 0;
  EXPECT_GT(title_ink, 500u);

  // Real glyphs: a different Chinese scheme name of the same length changes the picture.
  // Missing glyphs would be drawn as identical boxes for both names.
  in.scheme_name = "西南客户规范";
  const auto b = screenshot(dir, "b", in);
  ASSERT_TRUE(b);
  ASSERT_EQ(a->rgba.size(), b->rgba.size());
  std::size_t differ = 0;
  for (std::size_t i = 0; i < a->rgba.size(); i += 4) differ += a->rgba[i] != b->rgba[i] ? 1 : 0;
  EXPECT_GT(differ, 100u);
}

}  // namespace
}  // namespace kv
