// Icon buttons, toggle rows and sized drag fields as ImGui draws them: sizes from the
// layout, fills and glyph colours per interaction state from the draw data.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>
#include <imgui_internal.h>

#include "support/ui/imgui_driver.h"
#include "ui/theme/embedded_assets.h"
#include "ui/theme/theme_state.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/drag_value.h"
#include "ui/widgets/toggle_row.h"

namespace kv::ui {
namespace {

// Takes 0xRRGGBB and makes it opaque; the casts keep the low byte of each shift. 0x3C8CFF becomes
// {60, 140, 255, 255}.
constexpr Color32 hex(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
          static_cast<std::uint8_t>(v), 255};
}

const ImVec2 kAt{40.0f, 40.0f};  // where the widget under test is placed
// Inside the 600 x 400 window but off the widget, so the pointer hovers the window alone.
const ImVec2 kAway{300.0f, 300.0f};

// Draws one widget at kAt in a plain window and keeps its response.
struct Harness {
  test::UiDriver ui;
  // Overwritten by each frame; the helpers below measure against it.
  Response last;
  ImGuiMouseCursor cursor = ImGuiMouseCursor_Arrow;
  bool tooltip_shown = false;

  // The widget's frame function; its first frame is run at once (ImGui knows a window for
  // hovering from the frame after it was first drawn).
  std::function<void()> draw(const std::function<Response()>& widget) {
    // Captures this, so the harness must stay in place for as long as the function is used. The
    // widget is copied, but what it captures by reference must live as long.
    std::function<void()> f = [this, widget] {
      test::in_window("w", {0, 0}, {600, 400}, [&] {
        ImGui::SetCursorScreenPos(kAt);
        last = widget();
      });
      cursor = ImGui::GetMouseCursor();
      // ImGui keeps a tooltip's window after it was last shown, so finding it is not enough:
      // Active tells whether it was drawn in this frame.
      ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
      tooltip_shown = tip != nullptr && tip->Active;
    };
    // Also fills last, so centre() and the other helpers have a rectangle before the test runs a
    // frame of its own.
    ui.hover(kAway, f);
    return f;
  }
  ImVec2 centre() const {
    return {(last.min.x + last.max.x) * 0.5f, (last.min.y + last.max.y) * 0.5f};
  }
  std::optional<ImU32> fill() const { return test::fill_at(ui.draw_data(), centre()); }
  std::optional<ImU32> glyph_color() const {
    const auto glyphs = test::drawn_glyphs(ui.draw_data(), last.min, last.max);
    // With no glyph the result is empty, and a comparison with any colour fails instead of reading
    // an empty list.
    if (glyphs.empty()) return std::nullopt;
    return glyphs.front().color;
  }
};

TEST(ColourOps, FadeWithAlphaBrighten) {
  // Scales all four channels, alpha included: 140 * 0.45 = 63, 144 * 0.45 = 64.8, 153 * 0.45 =
  // 68.85 and 255 * 0.45 = 114.75, each rounded.
  EXPECT_EQ(fade(hex(0x8C9099), 0.45f), (Color32{63, 65, 69, 115}));
  // The result is capped at 255 instead of wrapping around.
  EXPECT_EQ(fade(rgb(255, 255, 255), 2.0f), rgb(255, 255, 255));
  // Channels are premultiplied with the new alpha: 60 * 46 / 255 = 10.8 gives 11, and 140 * 46 /
  // 255 = 25.3 gives 25.
  EXPECT_EQ(with_alpha(hex(0x3C8CFF), 46), (Color32{11, 25, 46, 46}));
  EXPECT_EQ(with_alpha(hex(0x3C8CFF), 72), (Color32{17, 40, 72, 72}));
  // The channels are taken as they stand; the old alpha of 10 is not divided out first.
  EXPECT_EQ(with_alpha(Color32{10, 10, 10, 10}, 255), (Color32{10, 10, 10, 255}));
  // Adds 48 per channel with a cap at 255: 60 becomes 108 (0x6C), 140 becomes 188 (0xBC), and 255
  // stays.
  EXPECT_EQ(brighten48(hex(0x3C8CFF)), hex(0x6CBCFF));
  EXPECT_EQ(brighten48(hex(0xF0F0F0)), hex(0xFFFFFF));
  // The alpha is not kept: the result is opaque.
  EXPECT_EQ(brighten48(Color32{1, 2, 3, 4}), (Color32{49, 50, 51, 255}));
}

TEST(IconButton, FillsAndGlyphsPerState) {
  const DesignTokens& t = dark_design_tokens();
  // An idle button that is not selected has no fill of its own, so the panel colour shows at its
  // centre.
  const Color32 window_bg = t.panel_bg_color;
  struct Case {
    bool selected;
    const char* state;
    Color32 fill, glyph;
  };
  const Case cases[] = {
      {true, "idle", t.selection_bg_fill, hex(0xFFFFFF)},
      {true, "hovered", t.button_blue.fill_hovered, hex(0xFFFFFF)},
      {true, "pressed", t.button_blue.fill_pressed, hex(0xFFFFFF)},
      {true, "pressed outside", t.button_blue.fill_pressed, hex(0xFFFFFF)},
      {false, "idle", window_bg, t.text_muted},
      {false, "hovered", t.list_item_hovered_bg, t.text_strong},
      {false, "pressed", t.list_item_active_bg, t.text_strong},
      {false, "pressed outside", t.list_item_active_bg, t.text_muted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.selected ? "selected " : "") + c.state);
    // A fresh harness per case, so no pressed button or hover carries over from the case before.
    Harness h;
    const auto draw = h.draw([&] { return icon_button(c.selected, "\uE466", "图层"); });
    const ImVec2 inside(kAt.x + 11, kAt.y + 11);
    const std::string state = c.state;
    if (state == "idle") {
      h.ui.hover(kAway, draw);
    } else if (state == "hovered") {
      h.ui.hover(inside, draw);
    } else {
      // The pointer must be over the button before the press, or the button would not become the
      // held item.
      h.ui.hover(inside, draw);
      h.ui.mouse_down();
      h.ui.frame(draw);
      // The button stays down while the pointer leaves. The held fill remains, but an unselected
      // glyph falls back to the muted colour.
      if (state == "pressed outside") h.ui.hover(kAway, draw);
    }
    EXPECT_FLOAT_EQ(h.last.size().x, 22.0f);
    EXPECT_FLOAT_EQ(h.last.size().y, 22.0f);
    EXPECT_EQ(h.fill(), to_imgui(c.fill));
    EXPECT_EQ(h.glyph_color(), to_imgui(c.glyph));
    // Without a fill of its own, these bounds would be those of the panel.
    if (c.fill != window_bg) {
      const auto box = test::bounds_of_color(h.ui.draw_data(), to_imgui(c.fill));
      ASSERT_TRUE(box.has_value());
      EXPECT_NEAR(box->GetWidth(), 22.0f, 0.01f);
      EXPECT_NEAR(box->GetHeight(), 22.0f, 0.01f);
    }
    // Cursor and tooltip follow the pointer, not the press: a button held from outside shows
    // neither.
    EXPECT_EQ(h.cursor == ImGuiMouseCursor_Hand, state == "hovered" || state == "pressed");
    EXPECT_EQ(h.tooltip_shown, state == "hovered" || state == "pressed");
  }
}

TEST(IconButton, PrimaryClickOnly) {
  Harness h;
  int clicks = 0;
  const auto draw = h.draw([&] {
    const Response r = icon_button(false, "\uE466", "图层");
    // Adds up over all frames, since clicking and dragging run several and clicked holds in just
    // one of them.
    clicks += r.clicked;
    return r;
  });
  h.ui.click({kAt.x + 5, kAt.y + 5}, draw, 1);
  EXPECT_EQ(clicks, 0) << "a secondary click";
  h.ui.click({kAt.x + 5, kAt.y + 5}, draw);
  EXPECT_EQ(clicks, 1);
  // Pressed inside, released outside: no click.
  h.ui.drag({kAt.x + 5, kAt.y + 5}, kAway, draw, 2);
  // Still 1 from the click before: the release has to land on the button too.
  EXPECT_EQ(clicks, 1);
}

TEST(TintedIconButton, AccentFillsAndBrightenedGlyph) {
  const DesignTokens& t = dark_design_tokens();
  struct Case {
    bool active;
    Color32 accent;
    bool hovered;
    Color32 fill, glyph;
  };
  // Active fills are the accent at alpha 46, or 72 when hovered. An inactive button ignores the
  // accent and uses the plain theme colours.
  const Case cases[] = {
      {true, hex(0x3C8CFF), false, Color32{11, 25, 46, 46}, hex(0x6CBCFF)},
      {true, hex(0x3C8CFF), true, Color32{17, 40, 72, 72}, hex(0x6CBCFF)},
      {true, hex(0xF0F0F0), false, with_alpha(hex(0xF0F0F0), 46), hex(0xFFFFFF)},
      {false, hex(0x3C8CFF), true, t.list_item_hovered_bg, t.text_strong},
      {false, hex(0x3C8CFF), false, t.panel_bg_color, t.text_muted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.active << c.hovered);
    Harness h;
    const auto draw =
        h.draw([&] { return tinted_icon_button(c.active, c.accent, "\uE4E0", "校核"); });
    h.ui.hover(c.hovered ? ImVec2(kAt.x + 11, kAt.y + 11) : kAway, draw);
    EXPECT_FLOAT_EQ(h.last.size().x, 22.0f);
    // The fill is drawn over the panel: the vertex colour is the translucent accent.
    const auto fill = h.fill();
    ASSERT_TRUE(fill.has_value());
    // Converted back to Color32, so the bytes are compared in the premultiplied form the table
    // uses.
    EXPECT_EQ(from_imgui(*fill), c.fill) << std::hex << *fill;
    EXPECT_EQ(h.glyph_color(), to_imgui(c.glyph));
  }
}

TEST(ToolbarIconButton, EnabledAndDisabled) {
  const DesignTokens& t = dark_design_tokens();
  {
    Harness h;
    int clicks = 0;
    const auto draw = h.draw([&] {
      const Response r = toolbar_icon_button("\uE08A", false, "撤销 (Ctrl+Z)");
      clicks += r.clicked;
      return r;
    });
    h.ui.click({kAt.x + 12, kAt.y + 12}, draw);
    // Leaves the pointer resting on the button, so the checks below show a disabled button under
    // the pointer.
    h.ui.hover({kAt.x + 12, kAt.y + 12}, draw);
    EXPECT_FLOAT_EQ(h.last.size().x, 24.0f);
    EXPECT_FLOAT_EQ(h.last.size().y, 24.0f);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(h.fill(), to_imgui(t.panel_bg_color)) << "no hover fill";
    // The idle glyph colour at 45 percent, even though the pointer is over it.
    EXPECT_EQ(h.glyph_color(), to_imgui(fade(t.text_muted, 0.45f)));
    EXPECT_EQ(h.cursor, ImGuiMouseCursor_Arrow);
    // The tooltip still appears when the button is disabled.
    EXPECT_TRUE(h.tooltip_shown);
  }
  {
    Harness h;
    int clicks = 0;
    const auto draw = h.draw([&] {
      const Response r = toolbar_icon_button("\uE08A", true, "撤销 (Ctrl+Z)");
      clicks += r.clicked;
      return r;
    });
    const ImVec2 inside(kAt.x + 12, kAt.y + 12);
    h.ui.hover(inside, draw);
    EXPECT_EQ(h.fill(), to_imgui(t.button_ghost.fill_hovered));
    EXPECT_EQ(h.glyph_color(), to_imgui(t.text_strong));
    EXPECT_EQ(h.cursor, ImGuiMouseCursor_Hand);
    h.ui.mouse_down();
    h.ui.frame(draw);
    h.ui.hover(kAway, draw);  // pressed, pointer gone
    EXPECT_EQ(h.fill(), to_imgui(t.button_ghost.fill_pressed));
    // Neither the hovered nor the idle glyph colour: a held button without the pointer has its
    // own.
    EXPECT_EQ(h.glyph_color(), to_imgui(t.text_default));
    h.ui.mouse_up();
    h.ui.frame(draw);
    // The release happened away from the button, so it only ends the press.
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(h.fill(), to_imgui(t.panel_bg_color));
    h.ui.click(inside, draw);
    EXPECT_EQ(clicks, 1);
  }
}

TEST(ToggleRow, RowSizes) {
  struct Case {
    const char* label;
    std::optional<float> size;
    float expect_height;
  };
  // Rich labels whose laid-out line is 10 and 24 points high (em times Inter's line per em).
  const float line = line_height_per_em(embedded_inter_font(), 0);
  // The row is as high as its text but at least 18 points, so the 10-point label still gets 18 and
  // the 24-point one gets 24.
  for (const Case& c :
       {Case{"", std::nullopt, 18.0f}, Case{"小", 10.0f / line, 18.0f},
        Case{"大标签", 24.0f / line, 24.0f}, Case{"显示十字线", std::nullopt, 18.0f}}) {
    SCOPED_TRACE(c.label);
    Harness h;
    bool value = false;
    RichText label;
    label.text = c.label;
    label.size = c.size;
    const auto draw = h.draw([&] { return toggle_row(value, label); });
    h.ui.hover(kAway, draw);
    EXPECT_NEAR(h.last.size().y, c.expect_height, 0.01f);
    // The unchecked box is found by its fill colour, so this works only while value is false.
    const auto box =
        test::bounds_of_color(h.ui.draw_data(), to_imgui(dark_design_tokens().faint_bg_color));
    ASSERT_TRUE(box.has_value());
    EXPECT_NEAR(box->GetWidth(), 14.0f, 0.01f);
    EXPECT_NEAR(box->GetHeight(), 14.0f, 0.01f);
    // In the 24-point row the 14-point box has 5 points above and below it.
    EXPECT_NEAR(box->GetCenter().y, (h.last.min.y + h.last.max.y) * 0.5f, 0.01f) << "box centred";
    const auto glyphs = test::drawn_glyphs(h.ui.draw_data(), h.last.min, h.last.max);
    if (std::string(c.label).empty()) {
      // Without a label the row is narrower than the 20 points that precede a label's text.
      EXPECT_FLOAT_EQ(h.last.size().x, 16.0f);
      EXPECT_TRUE(glyphs.empty());
    } else {
      const RichText r{c.label, c.size, {}, {}, 0.0f};
      // The expected width is measured with the 12.5-point default font, which applies where the
      // label sets no size.
      const float w =
          rich_text_size(r, find_font(test::shared_test_fonts(), FontFamily::Proportional, 12.5f))
              .x;
      EXPECT_FLOAT_EQ(h.last.size().x, w + 20.0f);
      ASSERT_FALSE(glyphs.empty());
      // One point of slack, as a glyph may start slightly left of its origin.
      EXPECT_GE(glyphs.front().min.x, h.last.min.x + 20.0f - 1.0f);
    }
  }
}

TEST(ToggleRow, ClicksAndStates) {
  const DesignTokens& t = dark_design_tokens();
  Harness h;
  bool value = false;
  bool changed = false;
  const auto draw = h.draw([&] {
    const Response r = toggle_row(value, "显示点阵网格");
    // Gathered over all frames, because changed is reported only in the frame of the flip and
    // later frames would overwrite it.
    changed = changed || r.changed;
    return r;
  });
  // Half of the 14-point box across and half of the 18-point row down.
  const ImVec2 box_centre(kAt.x + 7, kAt.y + 9);
  const auto box_fill = [&] { return test::fill_at(h.ui.draw_data(), box_centre); };
  const auto label_color = [&] {
    // Starts right of the box, so the check mark is never taken for the label. front() needs a
    // drawn label.
    return test::drawn_glyphs(h.ui.draw_data(), {kAt.x + 20, kAt.y}, {kAt.x + 200, kAt.y + 18})
        .front()
        .color;
  };

  h.ui.hover(kAway, draw);
  EXPECT_EQ(box_fill(), to_imgui(t.faint_bg_color));
  EXPECT_EQ(label_color(), to_imgui(t.text_default));
  // The idle outline of the box; under the pointer it changes to info_text_color.
  EXPECT_TRUE(test::bounds_of_color(h.ui.draw_data(), to_imgui(fade(t.text_muted, 0.55f))));

  h.ui.click(box_centre, draw, 1);
  EXPECT_FALSE(value) << "a secondary click does not flip";

  h.ui.hover(box_centre, draw);
  EXPECT_EQ(box_fill(), to_imgui(t.list_item_hovered_bg));
  EXPECT_EQ(label_color(), to_imgui(t.text_strong));
  EXPECT_TRUE(test::bounds_of_color(h.ui.draw_data(), to_imgui(t.info_text_color)));

  h.ui.mouse_down();
  h.ui.frame(draw);
  h.ui.hover(kAway, draw);  // held, pointer outside
  // While held, the fill stays active wherever the pointer is, but the outline follows the
  // pointer: it fades outside and lights up again on return.
  EXPECT_EQ(box_fill(), to_imgui(t.list_item_active_bg));
  EXPECT_TRUE(test::bounds_of_color(h.ui.draw_data(), to_imgui(fade(t.text_muted, 0.55f))));
  EXPECT_FALSE(test::bounds_of_color(h.ui.draw_data(), to_imgui(t.info_text_color)));
  h.ui.hover(box_centre, draw);  // back inside
  EXPECT_EQ(box_fill(), to_imgui(t.list_item_active_bg));
  EXPECT_TRUE(test::bounds_of_color(h.ui.draw_data(), to_imgui(t.info_text_color)));
  h.ui.mouse_up();
  h.ui.frame(draw);
  // The flip comes with the release, and leaving and returning in between does not cancel it.
  EXPECT_TRUE(value);
  EXPECT_TRUE(changed);

  h.ui.hover(kAway, draw);
  // Once checked, the box takes the blue button's fills instead of the list item's.
  EXPECT_EQ(box_fill(), to_imgui(t.button_blue.fill));
  EXPECT_TRUE(test::bounds_of_color(h.ui.draw_data(), to_imgui(t.button_blue.text)))
      << "the check mark";
  h.ui.hover(box_centre, draw);
  EXPECT_EQ(box_fill(), to_imgui(t.button_blue.fill_hovered));
  h.ui.click(box_centre, draw);
  EXPECT_FALSE(value);
}

TEST(ToggleRow, LightThemeColours) {
  Harness h;
  // Set before draw(), which already runs the first frame.
  set_theme_preference(ThemePreference::Light, h.ui.context());
  bool value = true;
  const auto draw = h.draw([&] { return toggle_row(value, "线框"); });
  h.ui.hover(kAway, draw);
  EXPECT_EQ(test::fill_at(h.ui.draw_data(), {kAt.x + 7, kAt.y + 9}),
            to_imgui(light_design_tokens().button_blue.fill));
  // The row reads the variable anew each frame, so changing it directly shows without a click.
  value = false;
  h.ui.frame(draw);
  EXPECT_EQ(test::fill_at(h.ui.draw_data(), {kAt.x + 7, kAt.y + 9}),
            to_imgui(light_design_tokens().faint_bg_color));
}

TEST(SizedDragValue, FieldAndEditorFillTheCell) {
  Harness h;
  float value = 0.12f;
  const auto draw = h.draw([&] {
    // The field sets no width of its own; the wrapper gives it the 48-point cell.
    return sized_drag_value(
        48.0f, [&] { return ImGui::DragFloat("##t", &value, 0.01f, 0.0f, 1.0f, "%.2f"); });
  });
  h.ui.hover(kAway, draw);
  EXPECT_FLOAT_EQ(h.last.size().x, 48.0f);
  EXPECT_FLOAT_EQ(h.last.size().y, 24.0f);
  // Drawing and hovering alone must not report a change.
  EXPECT_FALSE(h.last.changed);
  // A double click opens the text editor in the same cell.
  h.ui.double_click({kAt.x + 24, kAt.y + 12}, draw);
  // One more frame, so the sizes below are those of the open editor and not of the drag field.
  h.ui.frame(draw);
  ASSERT_TRUE(ImGui::GetCurrentContext() != nullptr);
  ImGuiContext& g = *h.ui.context();
  EXPECT_NE(g.ActiveId, 0u);
  // A field being dragged is active too; the matching text state proves that it is being edited.
  EXPECT_TRUE(g.InputTextState.ID == g.ActiveId) << "the text editor is open";
  EXPECT_FLOAT_EQ(h.last.size().x, 48.0f);
  EXPECT_FLOAT_EQ(h.last.size().y, 24.0f);
  // Typing a value and Enter changes it.
  h.ui.set_modifiers(true, false, false);
  // Selects the whole text, so what is typed replaces the old 0.12 instead of being added to it.
  h.ui.press_key(GLFW_KEY_A, draw);
  // Released before typing, since ImGui does not take characters as text while Ctrl is held.
  h.ui.set_modifiers(false, false, false);
  h.ui.type("0.5", draw);
  h.ui.press_key(GLFW_KEY_ENTER, draw);
  // 0.5 lies within the field's range of 0 to 1, so clamping plays no part here.
  EXPECT_FLOAT_EQ(value, 0.5f);
}

}  // namespace
}  // namespace kv::ui
