// The loading card, the background-jobs pill and the file-drop overlay on screen: their
// places and sizes, and the drop card's variants built from hovered items.
#include <gtest/gtest.h>

#include <fstream>

#include "chrome_test_support.h"
#include "support/ui/imgui_driver.h"
#include "ui/chrome/chrome_overlays.h"
#include "ui/chrome/drop_overlay.h"
#include "ui/chrome/loading_overlay.h"
#include "ui/theme/theme_state.h"

namespace kv::ui {
namespace {

namespace fs = std::filesystem;

// The overlay call returns just the card's rectangle, so the bar is measured from the triangles
// ImGui drew. The expected centre (720, 450) is the middle of a 1440 × 900 screen.
TEST(LoadingCard, CentredAtLeast360WideAndItsBarShowsTheFraction) {
  test::UiDriver driver;
  ImRect card;
  const LoadingOverlayContent c =
      load_progress_detail(7, 20, 1, 1.25f);  // the parse stage at 7 of 20 files
  ASSERT_TRUE(c.bar);
  EXPECT_FLOAT_EQ(c.fraction, 0.35f);
  // 7 / 20 is 0.35. The time 1.25 is exact in binary, and the tie goes to the even digit, hence
  // 1.2.
  EXPECT_EQ(c.detail, "多核并行解析图层：7 / 20 (35%) · 1.2s");
  LoadingOverlayContent shown = c;
  shown.title = "正在加载 Gerber：demo";
  // ImGui sizes a window from the contents of an earlier frame, so the card needs more than one
  // frame to settle; the checks use the last rectangle.
  driver.frames(3, [&] { card = loading_overlay_window(design_tokens(), shown); });
  EXPECT_NEAR(card.GetCenter().x, 720.0f, 0.5f);
  EXPECT_NEAR(card.GetCenter().y, 450.0f, 0.5f);
  // 360 points of content plus 20 of padding on each side.
  EXPECT_GE(card.GetWidth(), 360.0f + 40.0f);
  // The bar's fill: the info colour over 35 % of the bar's width.
  const ImU32 info = to_imgui(design_tokens().info_text_color);
  // Both widths are the farthest point reached, measured from the card's left padding: fill_w for
  // the info colour only, full_w for whatever colour is drawn there.
  float fill_w = 0, full_w = 0;
  for (const test::DrawnTriangle& t : test::drawn_triangles(driver.draw_data())) {
    if (!test::is_fill(t)) continue;
    for (const ImVec2& p : t.p) {
      // Keeps only points between 20 and 13 points above the card's lower edge, the strip that
      // holds the bar.
      if (p.y < card.Max.y - 14 - 6 || p.y > card.Max.y - 14 + 1) continue;
      if (t.col[0] == info) fill_w = std::max(fill_w, p.x - (card.Min.x + 20));
      full_w = std::max(full_w, p.x - (card.Min.x + 20));
    }
  }
  // Stops the test before the division if nothing was found in the strip.
  ASSERT_GT(full_w, 0.0f);
  EXPECT_NEAR(fill_w / full_w, 0.35f, 0.02f);
}

TEST(JobsPill, TopCentreOnlyWithEntries) {
  test::UiDriver driver;
  ImRect pill;
  driver.frames(3, [&] { pill = jobs_overlay_window(design_tokens(), {"重算开孔与 DFM (0.1s)"}); });
  EXPECT_FLOAT_EQ(pill.Min.y, 46.0f);
  EXPECT_NEAR(pill.GetCenter().x, 720.0f, 0.5f);
  EXPECT_EQ(jobs_pill_label({"重算开孔与 DFM (0.1s)", "构建 3D 模型 (0.0s)"}),
            "后台处理中：重算开孔与 DFM (0.1s) · 构建 3D 模型 (0.0s)");
  driver.frames(2, [&] { pill = jobs_overlay_window(design_tokens(), {}); });
  // An empty rectangle is the answer when there are no jobs and so no pill.
  EXPECT_EQ(pill.GetWidth(), 0.0f);
}

// The variant depends on what the item is on disk, on Shift and on whether a board is loaded.
TEST(DropOverlay, HoveredItemsChooseTheVariant) {
  test::TempDir dir;
  // Made on disk because the name alone cannot tell this folder from an archive.
  fs::create_directories(dir.path() / "gerbers.zip");  // a folder named like an archive
  for (const char* name : {"BOARD.ZIP", "job.ovproj", "top.gtp"}) {
    std::ofstream(dir.path() / name) << "x";
  }
  const ImRect screen({0, 0}, {1440, 900});
  const Color32 blue = dark_design_tokens().button_blue.fill;
  struct Case {
    std::vector<fs::path> items;
    bool shift, board;
    const char* title;
    const char* name;
    bool reference;
  };
  // Being a folder comes before the extension, which is matched in any letter case. Shift matters
  // only for a loose file with a board loaded, where it imports a reference layer; without Shift
  // or without a board the file's folder is opened instead.
  const Case cases[] = {
      {{}, false, false, "松开以打开 Gerber 资料", "", false},
      {{dir.path() / "gerbers.zip"}, false, true, "松开以打开 Gerber 文件夹", "gerbers.zip", false},
      {{dir.path() / "BOARD.ZIP"}, true, true, "松开以打开 Gerber ZIP 压缩包", "BOARD.ZIP", false},
      {{dir.path() / "job.ovproj"}, false, true, "松开以打开 Orvanta 工程", "job.ovproj", false},
      {{dir.path() / "top.gtp"}, true, true, "松开以导入为「参考对比层」", "top.gtp", true},
      {{dir.path() / "top.gtp"},
       false,
       true,
       "松开以打开该文件所在 Gerber 文件夹",
       "top.gtp",
       false},
      {{dir.path() / "top.gtp"}, true, false, "松开以打开所在 Gerber 文件夹", "top.gtp", false},
  };
  for (const Case& c : cases) {
    const FileDropOverlayContent o =
        file_drop_overlay_content(c.items, c.shift, c.board, screen, 1.0f, true, blue, {});
    EXPECT_EQ(o.title, c.title);
    EXPECT_EQ(o.name, c.name) << c.title;
    EXPECT_EQ(o.reference_mode, c.reference) << c.title;
  }
  // The reference accent is the stored "CompareRef" colour (yellow by default), darkened in
  // the light theme; its badge text follows its luminance.
  const FileDropOverlayContent ref = file_drop_overlay_content(
      {dir.path() / "top.gtp"}, true, true, screen, 0.5f, true, blue, std::nullopt);
  EXPECT_EQ(ref.accent, rgb(255, 217, 56));
  // The glyph takes the overlay's opacity with its colour premultiplied: at 0.5, 255, 217 and 56
  // become 128, 109 and 28 with alpha 128. The accent itself stays at full strength.
  EXPECT_EQ(ref.glyph_color, (Color32{128, 109, 28, 128}));
  EXPECT_EQ(drop_badge_text_colour(ref.accent), rgb(24, 20, 10));
  EXPECT_EQ(drop_badge_text_colour(rgb(40, 60, 150)), rgb(255, 255, 255));
  const FileDropOverlayContent light = file_drop_overlay_content(
      {dir.path() / "top.gtp"}, true, true, screen, 1.0f, false, blue, Rgb{200, 100, 100});
  // The light theme does not darken evenly: of 200, 100 and 100 the channels keep 74 %, 68 % and
  // 50 %.
  EXPECT_EQ(light.accent, rgb(148, 68, 50));
}

// The card's width is the available width less 64, held between 240 and 408: 400 gives 336, 250
// would give 186 and becomes 240. At the same width, the flag changes the height from 130 to 160.
TEST(DropOverlay, CardAndBorderGeometry) {
  EXPECT_EQ(drop_card_size(600, true).x, 408.0f);
  EXPECT_EQ(drop_card_size(250, false).x, 240.0f);
  EXPECT_EQ(drop_card_size(400, false).x, 336.0f);
  EXPECT_EQ(drop_card_size(600, true).y, 160.0f);
  EXPECT_EQ(drop_card_size(600, false).y, 130.0f);
  // The border is inset by 20 points on each side and must be more than 60 wide and high: 101
  // leaves 61, 100 leaves 60 and 90 leaves 50.
  EXPECT_TRUE(drop_border_rect(ImRect({0, 0}, {101, 101})));
  EXPECT_FALSE(drop_border_rect(ImRect({0, 0}, {100, 400})));  // inset 60 wide
  EXPECT_FALSE(drop_border_rect(ImRect({0, 0}, {400, 90})));
}

TEST(DropOverlay, ADropShowsTheCardWhichFadesOutAsTheLoadStarts) {
  test::ChromeApp a;
  test::UiDriver driver;
  // ImGui keeps a window's record after it was last drawn, so finding it is not enough; Active
  // says whether it was drawn in the current frame.
  const auto shown = [] {
    const ImGuiWindow* w = ImGui::FindWindowByName("kv_file_drop_overlay");
    return w != nullptr && w->Active;
  };
  bool visible = false;
  const test::UiFn frame = [&] {
    draw_chrome_overlays(*a.app, FrameInput{});
    visible = shown();
  };
  driver.frame(frame);
  EXPECT_FALSE(visible);
  // Hovering and dropping arrive in the same frame, with no earlier hover, and the card still has
  // to appear.
  a.app->drag_items = {a.home.path()};
  a.app->drag_items_over = true;
  a.app->drag_items_dropped = true;
  driver.frame(frame);
  EXPECT_TRUE(visible);
  a.app->drag_items.clear();
  a.app->drag_items_over = false;
  a.app->drag_items_dropped = false;
  // Two frames fall within the fade and the eight after them run past it. The step clock stands
  // still throughout, so the fade cannot depend on it.
  driver.frames(2, frame);
  EXPECT_TRUE(visible);  // fading out
  driver.frames(8, frame);
  EXPECT_FALSE(visible);  // 0.12 s later it is gone
}

}  // namespace
}  // namespace kv::ui
