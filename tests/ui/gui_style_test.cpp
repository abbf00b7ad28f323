// The GUI styles of both themes, the theme the first frame shows, and what ImGui's own
// widgets look like with them.
#include <gtest/gtest.h>

#include "support/ui/imgui_driver.h"
#include "ui/theme/gui_style.h"
#include "ui/theme/install_fonts.h"
#include "ui/theme/theme_state.h"

namespace kv::ui {
namespace {

// Checks the theme at three levels: the values build_gui_style derives from the design tokens, the
// ImGuiStyle seen inside a running frame, and the fill of a drawn button. hex writes expected
// colours as 0xRRGGBB. The preference is kept per ImGui context, so the tests set it on a context,
// run a frame, and only then read the style or the draw data.
constexpr Color32 hex(std::uint32_t v) {
  // Each cast keeps the low byte of the shifted value: 0xADBBFF becomes 0xAD, 0xBB, 0xFF. Alpha is
  // fixed at 255, so translucent colours cannot be written this way.
  return {static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
          static_cast<std::uint8_t>(v), 255};
}

// Holds the colours that are pinned as literals for each theme. The other colours are compared
// with the tokens the style was built from, so changing a token does not fail those checks.
struct ThemeRow {
  Theme theme;
  Color32 inactive, hovered, active, live_stroke, cursor;
};

TEST(GuiStyle, TableOfBothThemes) {
  const ThemeRow rows[] = {
      {Theme::Dark, hex(0x212121), hex(0x2C2B2B), hex(0x363535), hex(0x555555), hex(0xADBBFF)},
      {Theme::Light, hex(0xF3F3F5), hex(0xE8E8EC), hex(0xDCDCE2), hex(0xB8B8C0), hex(0x186ADD)},
  };
  for (const ThemeRow& row : rows) {
    const DesignTokens& t = row.theme == Theme::Dark ? dark_design_tokens() : light_design_tokens();
    const GuiStyle s = build_gui_style(t);
    // Both rows run the same checks, so the trace is what tells a reader which theme failed.
    SCOPED_TRACE(row.theme == Theme::Dark ? "dark" : "light");
    EXPECT_EQ(s.item_spacing.x, 8.0f);
    EXPECT_EQ(s.item_spacing.y, 6.0f);
    EXPECT_EQ(s.button_padding.x, 10.0f);
    EXPECT_EQ(s.button_padding.y, 2.5f);
    // The two tests below that measure real widgets expect this same 24.
    EXPECT_EQ(s.interact_min_height, 24.0f);
    EXPECT_EQ(s.menu_margin, 8.0f);
    EXPECT_EQ(s.indent, 14.0f);
    EXPECT_EQ(s.combo_width, 16.0f);
    EXPECT_EQ(s.tooltip_width, 520.0f);
    EXPECT_EQ(s.menu_spacing, 1.0f);
    EXPECT_EQ(s.scroll_bar_width, 6.0f);
    EXPECT_EQ(s.scroll_bar_outer_margin, 5.0f);
    EXPECT_FALSE(s.selectable_labels);
    EXPECT_EQ(s.dark_mode, !t.is_light);
    EXPECT_EQ(s.window_corner_radius, 8.0f);
    EXPECT_EQ(s.menu_corner_radius, 6.0f);
    EXPECT_EQ(s.window_fill, t.panel_bg_color);
    EXPECT_EQ(s.window_stroke, t.divider_stroke);
    EXPECT_EQ(s.popup_shadow.offset.y, 12.0f);
    EXPECT_EQ(s.popup_shadow.blur, 36.0f);
    EXPECT_EQ(s.popup_shadow.color, t.popup_shadow_color);
    EXPECT_EQ(s.text_edit_bg, t.input_bg_color);
    EXPECT_FLOAT_EQ(s.disabled_alpha, t.disabled_opacity);
    EXPECT_EQ(s.selection_stroke, (Stroke{1.0f, t.selection_stroke_color}));
    EXPECT_EQ(s.hyperlink_color, t.info_text_color);
    EXPECT_EQ(s.text_cursor_width, 1.5f);
    EXPECT_EQ(s.text_cursor_color, row.cursor);
    EXPECT_EQ(s.noninteractive.bg_fill, t.panel_bg_color);
    EXPECT_EQ(s.noninteractive.fg_color, t.text_default);
    EXPECT_EQ(s.inactive.bg_fill, row.inactive);
    EXPECT_EQ(s.inactive.bg_stroke, t.control_stroke);
    EXPECT_EQ(s.hovered.bg_fill, row.hovered);
    // An open widget, such as a combo with its list showing, has the hovered fill and no colour of
    // its own.
    EXPECT_EQ(s.open.bg_fill, row.hovered);
    EXPECT_EQ(s.active.bg_fill, row.active);
    for (const WidgetVisuals* v : {&s.hovered, &s.active, &s.open}) {
      EXPECT_EQ(v->bg_stroke, (Stroke{1.0f, row.live_stroke}));
      EXPECT_EQ(v->fg_color, t.text_strong);
      // No expansion in any live state means a widget does not grow under the mouse; the button
      // test below measures this on screen.
      EXPECT_EQ(v->expansion, 0.0f);
    }
    for (const WidgetVisuals* v :
         {&s.noninteractive, &s.inactive, &s.hovered, &s.active, &s.open}) {
      EXPECT_EQ(v->corner_radius, 4.0f);
    }
    // Text styles: the same sizes in both themes.
    const auto size_of = [&](TextStyle ts) { return s.text_styles[static_cast<int>(ts)].size; };
    EXPECT_EQ(size_of(TextStyle::Body), 12.5f);
    EXPECT_EQ(size_of(TextStyle::Small), 12.0f);
    EXPECT_EQ(size_of(TextStyle::Button), 12.5f);
    EXPECT_EQ(size_of(TextStyle::Heading), 16.0f);
    EXPECT_EQ(size_of(TextStyle::Monospace), 12.5f);
    // Monospace is still a family of its own here, although the font lookup gives it the
    // proportional font at 12.5.
    EXPECT_EQ(s.text_styles[static_cast<int>(TextStyle::Monospace)].family, FontFamily::Monospace);
    EXPECT_EQ(size_of(*named_text_style("Heading 1")), 32.0f);
    EXPECT_EQ(size_of(*named_text_style("Heading 2")), 22.0f);
    EXPECT_EQ(size_of(*named_text_style("Heading 4")), 13.0f);
    EXPECT_EQ(size_of(*named_text_style("Eyebrow")), 12.0f);
    EXPECT_FALSE(named_text_style("Heading1").has_value()) << "the names have a space";
  }
}

TEST(GuiStyle, ImGuiDrawsWithTheThemeOnScreen) {
  test::UiDriver ui;
  ImGuiStyle style;
  // Copied while the frame is running, so the checks see the values that widgets drawn in it would
  // use.
  ui.frame([&] { style = ImGui::GetStyle(); });
  EXPECT_EQ(style.ItemSpacing.x, 8.0f);
  EXPECT_EQ(style.ItemSpacing.y, 6.0f);
  EXPECT_EQ(style.FrameRounding, 4.0f);
  EXPECT_EQ(style.WindowRounding, 8.0f);
  EXPECT_EQ(style.PopupRounding, 6.0f);
  EXPECT_EQ(style.IndentSpacing, 14.0f);
  EXPECT_EQ(style.ScrollbarSize, 6.0f);
  EXPECT_FLOAT_EQ(style.DisabledAlpha, 0.4166667f);
  float frame_height = 0.0f;
  // ImGui adds twice the vertical frame padding to the font's line height. It has no minimum
  // height setting, so 24 comes out only when the padding fits the font.
  ui.frame([&] { frame_height = ImGui::GetFrameHeight(); });
  EXPECT_EQ(frame_height, 24.0f) << "the minimum height of interactive widgets";

  // Each call runs a whole frame, which is how a preference set just before it reaches the style.
  // The float colour is turned back into bytes so that it can be compared exactly.
  const auto window_fill = [&] {
    ImVec4 c;
    ui.frame([&] { c = ImGui::GetStyle().Colors[ImGuiCol_WindowBg]; });
    return from_imgui(ImGui::ColorConvertFloat4ToU32(c));
  };
  // No preference has been set yet, so this is the dark theme a new driver starts with.
  EXPECT_EQ(window_fill(), hex(0x0D0D0D));
  set_theme_preference(ThemePreference::Light, ui.context());
  EXPECT_EQ(window_fill(), hex(0xFFFFFF));
  EXPECT_TRUE(design_tokens(ui.context()).is_light);
  // Following the system when the system reports no theme: the fallback, light.
  set_theme_preference(ThemePreference::System, ui.context());
  EXPECT_EQ(window_fill(), hex(0xFFFFFF));
  EXPECT_TRUE(design_tokens(ui.context()).is_light);
  // The preference is still System, so the reported theme alone must switch the next frame to
  // dark.
  ui_state(ui.context()).system_theme = Theme::Dark;
  EXPECT_EQ(window_fill(), hex(0x0D0D0D));
  EXPECT_FALSE(design_tokens(ui.context()).is_light);
}

TEST(GuiStyle, FirstFrameIsDarkWhateverThePreferenceWas) {
  ImGuiContext* ctx = ImGui::CreateContext(&test::shared_test_atlas());
  // Set before the install on purpose: Light must be overwritten for the first frame to be dark.
  set_theme_preference(ThemePreference::Light, ctx);
  install_theme(ctx, test::shared_test_fonts());
  EXPECT_EQ(ui_state(ctx).preference, ThemePreference::Dark);
  // The fallback stays Light although the preference is Dark; it counts only when the system is
  // followed and reports no theme.
  EXPECT_EQ(ui_state(ctx).fallback, Theme::Light);
  EXPECT_FALSE(design_tokens(ctx).is_light);
  // The atlas was passed in when the context was created, so the context does not own it and the
  // shared atlas survives for other tests.
  ImGui::DestroyContext(ctx);
}

TEST(GuiStyle, HoveredButtonKeepsItsSizeAndShowsTheHoveredFill) {
  struct Case {
    ThemePreference theme;
    Color32 idle, hovered;
  };
  // The button is found by colour alone, so each fill must differ from the window's own: the dark
  // window is 0x0D0D0D and the idle button 0x212121.
  for (const Case& c : {Case{ThemePreference::Dark, hex(0x212121), hex(0x2C2B2B)},
                        Case{ThemePreference::Light, hex(0xF3F3F5), hex(0xE8E8EC)}}) {
    // A new driver for each theme keeps the mouse position and hover state of one case out of the
    // next.
    test::UiDriver ui;
    set_theme_preference(c.theme, ui.context());
    const auto draw = [] {
      test::in_window("w", {0, 0}, {400, 200}, [] {
        ImGui::SetCursorScreenPos({20, 20});
        ImGui::Button("导出 Export");
      });
    };
    // The point lies inside the window but outside the button, which starts at 20, 20, so the idle
    // fill is drawn.
    ui.hover({5, 5}, draw);
    const auto idle = test::bounds_of_color(ui.draw_data(), to_imgui(c.idle));
    ASSERT_TRUE(idle.has_value());
    EXPECT_FLOAT_EQ(idle->GetHeight(), 24.0f);
    // The button spans y from 20 to 44, so this point is inside it.
    ui.hover({40, 30}, draw);
    const auto hovered = test::bounds_of_color(ui.draw_data(), to_imgui(c.hovered));
    ASSERT_TRUE(hovered.has_value());
    EXPECT_FLOAT_EQ(hovered->GetWidth(), idle->GetWidth());
    EXPECT_FLOAT_EQ(hovered->GetHeight(), idle->GetHeight());
    // Reads the fill under the mouse as well, since the bounds show only that the colour occurs
    // somewhere.
    EXPECT_EQ(test::fill_at(ui.draw_data(), {40, 30}), to_imgui(c.hovered));
  }
}

}  // namespace
}  // namespace kv::ui
