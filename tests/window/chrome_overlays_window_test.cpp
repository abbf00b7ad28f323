// The chrome's floating elements in a real window under Xvfb, drawn by the main window's own
// frame (top bar, panes, overlays, prompt, toasts): a toast over the unsaved-changes prompt in
// both themes, the loading card of a load in its parse stage, and the canvas's context menu.
// The screenshots land in the screenshot folder (look at them); probes check the colours of
// the card, the backdrop and the toast at computed points.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "app/app_new.h"
#include "app/frame_hooks.h"
#include "app/status.h"
#include "support/temp_dir.h"
#include "support/ui/gl_window.h"
#include "ui/chrome/context_menu_view.h"
#include "ui/chrome/drop_overlay.h"
#include "ui/chrome/main_window_panels.h"
#include "ui/chrome/toasts_view.h"
#include "ui/chrome/unsaved_prompt_view.h"
#include "ui/frame/app_update.h"
#include "ui/theme/design_tokens.h"
#include "ui/theme/theme_state.h"

namespace kv::ui {
namespace {

using test::Screenshot;

class QuietRunner final : public WindowRunner {
 public:
  void hide() override {}
  void close() override {}
};

// Straight-alpha colour of a pixel against a premultiplied opaque token.
void expect_colour(const Screenshot& shot, int x, int y, Color32 c, const char* where) {
  const std::uint8_t* p = shot.pixel(x, y);
  EXPECT_NEAR(p[0], c.r, 3) << where << " at " << x << "," << y;
  EXPECT_NEAR(p[1], c.g, 3) << where << " at " << x << "," << y;
  EXPECT_NEAR(p[2], c.b, 3) << where << " at " << x << "," << y;
}

class ChromeWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without a display (run outside xvfb-run) there is nothing to draw on; with one, a window
    // that does not open is a failure, not a skip.
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display";
    ASSERT_TRUE(window.ok()) << window.error();
    ::setenv("KELVORA_HOME", home.path().c_str(), 1);
    ImGui::SetCurrentContext(window.context());
    app = app_new(AppContext{}, std::nullopt, true);
    hooks = available_frame_hooks();
  }
  void TearDown() override {
    if (window.ok()) set_theme_preference(ThemePreference::Dark, window.context());
  }
  void frames(int n, ImVec2 mouse = {-FLT_MAX, -FLT_MAX}) {
    for (int i = 0; i < n; ++i) {
      window.frame(
          [&] {
            FrameHost host;
            host.runner = &runner;
            host.hooks = &hooks;
            static const FramePanels panels = main_window_panels();
            host.panels = &panels;
            app_update(*app, host);
          },
          {0, 0, 0, 1}, mouse);
    }
  }
  Screenshot shoot(const std::string& name) {
    const Screenshot shot = window.read_pixels();
    EXPECT_TRUE(test::write_png(test::screenshot_dir() / name, shot));
    return shot;
  }

  test::GlWindow window{1440, 900, "chrome overlays"};
  test::TempDir home;
  std::unique_ptr<App> app;
  FrameHooks hooks;
  QuietRunner runner;
};

TEST_F(ChromeWindowTest, AToastLiesOverTheUnsavedChangesPromptInBothThemes) {
  app->board = std::make_shared<const Board>();
  app->dirty = true;
  for (const bool light : {false, true}) {
    set_theme_preference(light ? ThemePreference::Light : ThemePreference::Dark, window.context());
    const DesignTokens& t = light ? light_design_tokens() : dark_design_tokens();
    app->pending_command = FileCommand{FileCommandKind::Exit, {}};
    app->toasts = {};
    set_status(*app, ToastKind::Success, "已保存工程：demo.ovproj");
    set_status(*app, ToastKind::Error, "无法写入文件：磁盘已满");
    set_status(*app, ToastKind::Error, "无法写入文件：磁盘已满");
    frames(8);
    const std::string theme = light ? "light" : "dark";
    const Screenshot shot = shoot("chrome_prompt_toast_" + theme + ".png");
    // The card: its fill at the left margin, beside the title row.
    const ImRect card = unsaved_card_rect(ImRect({0, 0}, {1440, 900}), {0, 0});
    expect_colour(shot, static_cast<int>(card.Min.x) + 10, static_cast<int>(card.GetCenter().y),
                  t.notification_panel_background_color, "prompt card");
    // The backdrop darkens what lies beside the card.
    const std::uint8_t* beside = shot.pixel(static_cast<int>(card.Max.x) + 60, 450);
    const std::uint8_t* bar = shot.pixel(700, 18);
    EXPECT_LT(beside[0] + beside[1] + beside[2] + 0,
              t.top_bar_color.r + t.top_bar_color.g + t.top_bar_color.b + 1);
    EXPECT_LT(bar[0], t.top_bar_color.r + 1);
    // The first toast, 46 px down, is not under the backdrop: its own fill shows.
    ASSERT_EQ(app->toasts.toasts.size(), 2u);
    expect_colour(shot, 720, 46 + 2, t.notification_panel_background_color, "toast over backdrop");
  }
}

TEST_F(ChromeWindowTest, TheLoadingCardOfALoadInItsParseStage) {
  auto channel = make_channel<LoadResult>();
  LoadTags tags;
  tags.label = "limesdr-mini";
  tags.progress = std::make_shared<LoadProgress>();
  tags.progress->total = 20;
  tags.progress->done = 7;
  tags.progress->stage = LoadStage::Parsing;
  app->load_job.emplace(
      JobSlot<LoadResult, LoadTags>{std::move(channel.receiver), app_now(*app), std::move(tags)});
  frames(4);
  const Screenshot shot = shoot("chrome_loading_card.png");
  const DesignTokens& t = dark_design_tokens();
  // The card is centred; its fill shows right of the centre, below the two lines.
  expect_colour(shot, 720 + 170, 450 + 4, t.notification_panel_background_color, "loading card");
  app->load_job.reset();
}

TEST_F(ChromeWindowTest, TheCanvasMenuOfOneOpening) {
  Board board;
  PadRecord pad;
  pad.id = 12;
  board.top_pads = {pad};
  board.holes = {Hole{}};
  app->board = std::make_shared<const Board>(std::move(board));
  PadSizeGroup group;
  group.pad_ids = {12, 13, 14};
  app->top_size_groups = {group};
  app->selection = {12};
  // A stand-in for the canvas: the menu opens where the secondary click was.
  for (int i = 0; i < 6; ++i) {
    window.frame(
        [&] {
          if (i == 1) {
            ImGui::GetIO().MousePos = {600, 300};
            open_canvas_menu(*app);
          }
          canvas_context_menu(*app, hooks);
        },
        {0.07f, 0.075f, 0.085f, 1}, {640, 330});
  }
  shoot("chrome_canvas_menu.png");
  std::vector<std::string> labels;
  for (const MenuEntryPlace& p : last_menu_entry_places()) labels.push_back(p.label);
  ASSERT_FALSE(labels.empty());
  EXPECT_EQ(labels.front(), "选中同规格全部 (3)");
  EXPECT_EQ(labels.back(), "取消选中  Esc");
}

TEST_F(ChromeWindowTest, TheDropCardOfAReferenceLayerInBothThemes) {
  test::TempDir dir;
  const std::filesystem::path gerber = dir.write("ref_top.gtp", "G04 ref*\nM02*\n");
  for (const bool light : {false, true}) {
    set_theme_preference(light ? ThemePreference::Light : ThemePreference::Dark, window.context());
    const DesignTokens& t = light ? light_design_tokens() : dark_design_tokens();
    for (int i = 0; i < 3; ++i) {
      window.frame([&] {
        const FileDropOverlayContent c =
            file_drop_overlay_content({gerber}, i > 0, true, ImRect({0, 0}, {1440, 900}), 1.0f,
                                      !light, t.button_blue.fill, std::nullopt);
        file_drop_overlay_window(c);
      });
    }
    const Screenshot shot =
        shoot(std::string("chrome_drop_reference_") + (light ? "light" : "dark") + ".png");
    // The card's fill beside its glyph, inside the card's 24-point margin.
    expect_colour(shot, 720 - 204 + 12, 450, t.notification_panel_background_color, "drop card");
  }
}

}  // namespace
}  // namespace kv::ui
