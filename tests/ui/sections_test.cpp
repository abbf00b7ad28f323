// Collapsible sections (open state per container, the eased openness, the body's height as
// it grows and shrinks) and section cards.
#include <gtest/gtest.h>

#include <cmath>

#include <imgui_internal.h>

#include "support/ui/imgui_driver.h"
#include "ui/theme/theme_state.h"
#include "ui/widgets/sections.h"
#include "ui/widgets/text_helpers.h"

namespace kv::ui {
namespace {

constexpr float kBodyLine = 40.0f;  // the test body: one dummy 200 x 40

// What the latest frame showed; section_frame rewrites all three values on each run.
struct Recorder {
  int body_calls = 0;
  float next_item_y = 0.0f;  // where the item after the section starts
  float header_bottom = 0.0f;
};

// A section in a window at (0, 0) with a dummy after it.
std::function<void()> section_frame(Recorder& rec, const char* id, bool default_open,
                                    std::optional<std::string_view> hint = std::nullopt) {
  // rec is held by reference and the hint is only a view, so both must outlive the returned
  // function.
  return [&rec, id, default_open, hint] {
    // Counting starts again each frame, so 0 means the body was not called in this frame, not that
    // it never was.
    rec.body_calls = 0;
    test::in_window("panel", {0, 0}, {320, 600}, [&] {
      rec.header_bottom = ImGui::GetCursorScreenPos().y + kSectionHeaderHeight;
      collapsible_section(id, "钢片工艺参数", default_open, hint, [&] {
        ++rec.body_calls;
        ImGui::Dummy(ImVec2(200, kBodyLine));
      });
      // Read before the trailing dummy is placed, so it holds the section's height and the spacing
      // after it.
      rec.next_item_y = ImGui::GetCursorScreenPos().y;
      ImGui::Dummy(ImVec2(10, 10));
    });
  };
}

// Cubic ease-out, fast at first and slow at the end: t = 0.5 already gives 0.875.
float eased(float t) { return 1.0f - std::pow(1.0f - t, 3.0f); }
// Rounds to 1/32 point, for example 3.14 to 100/32 = 3.125.
float snap(float v) { return std::round(v * 32.0f) / 32.0f; }

TEST(CollapsibleSection, FirstFrameOfAnOpenSectionIsFullyOpen) {
  test::UiDriver ui;
  Recorder rec;
  const auto frame = section_frame(rec, "sec_stencil_params", true);
  ui.frame(frame);
  EXPECT_EQ(rec.body_calls, 1);
  const float full = kBodyLine + 2 * kSectionBodyMarginY;
  // header, spacing 6, body frame, spacing 6.
  EXPECT_FLOAT_EQ(rec.next_item_y, rec.header_bottom + 6 + full + 6);
  // The caret glyph is the open one.
  const FontRef caret = ui_font(FontFamily::Icon, kSectionCaretSize);
  // This rectangle covers only the caret at the left end of the header, so the title's glyphs stay
  // out.
  const auto glyphs = test::drawn_glyphs(ui.draw_data(), {12, 0}, {24, 26});
  ASSERT_FALSE(glyphs.empty());
  // A drawn glyph carries no code point; its place in the font atlas tells which one it is.
  const ImFontGlyph* open = caret.font->FindGlyph(0xE136);
  EXPECT_FLOAT_EQ(glyphs.front().uv_min.x, open->U0);
  EXPECT_FLOAT_EQ(glyphs.front().uv_min.y, open->V0);
  EXPECT_FALSE(take_repaint_request(ui.context())) << "no animation on the first frame";
}

TEST(CollapsibleSection, OpeningAnimatesFromTenPointsThenTheRealHeight) {
  test::UiDriver ui;
  Recorder rec;
  const auto frame = section_frame(rec, "sec_cn_cmd", false);
  ui.frame(frame);
  ui.frame(frame);
  EXPECT_EQ(rec.body_calls, 0) << "a closed section does not call its body";
  EXPECT_FLOAT_EQ(rec.next_item_y, rec.header_bottom + 6);

  // Click the title text (not only the bar): the caret changes on the click's frame.
  ui.hover({60, 13}, frame);
  // Press and release go into separate frames, and the click counts on the release.
  ui.mouse_down();
  ui.frame(frame);
  ui.mouse_up();
  ui.frame(frame);  // the click lands in this frame
  const ImFontGlyph* open = ui_font(FontFamily::Icon, kSectionCaretSize).font->FindGlyph(0xE136);
  const auto glyphs = test::drawn_glyphs(ui.draw_data(), {12, 0}, {24, 26});
  ASSERT_FALSE(glyphs.empty());
  EXPECT_FLOAT_EQ(glyphs.front().uv_min.x, open->U0) << "the caret shows open at once";
  EXPECT_EQ(rec.body_calls, 0) << "openness 0 on the click's frame";
  EXPECT_TRUE(take_repaint_request(ui.context()));

  const float dt = 1.0f / 60.0f;
  // Taken from the style, so the expected curve follows the theme's animation time.
  const float duration = gui_style(ui.context()).animation_time;
  const float s = 6.0f;
  const float full = kBodyLine + 2 * kSectionBodyMarginY;
  // First partial frame: 10 points stand for the unknown body height.
  ui.frame(frame);
  float o = eased(dt / duration);
  EXPECT_EQ(rec.body_calls, 1);
  // Body and gap grow as one length, from -s when closed to the full body height when open. With
  // the 10-point guess and o = 0.5 this is 0.5 * 16 - 6 = 2.
  float m = snap(o * (kSectionFirstBodyHeight + s) - s);
  // A negative m means the body has no height yet and eats into the gap. At o = 0, m is -6 and the
  // sum is s + 0 + s - 6 = 6, the spacing of a closed section, so the next item does not jump when
  // the animation starts.
  EXPECT_NEAR(rec.next_item_y, rec.header_bottom + s + std::max(m, 0.0f) + s + std::min(m, 0.0f),
              1.01f);
  // From then on the height the body really took.
  ui.frame(frame);
  o = eased(2 * dt / duration);
  m = snap(o * (full + s) - s);
  // The same sum as above, since max(m, 0) + min(m, 0) is m.
  EXPECT_NEAR(rec.next_item_y, rec.header_bottom + s + m + s, 1.01f);
  // Enough frames to run past the end of the animation.
  for (int i = 0; i < 10; ++i) ui.frame(frame);
  EXPECT_FLOAT_EQ(rec.next_item_y, rec.header_bottom + s + full + s);
  // Drops the request left over from the animation, so the check below sees only what the next
  // frame asks for.
  take_repaint_request(ui.context());
  ui.frame(frame);
  EXPECT_FALSE(take_repaint_request(ui.context())) << "idle once the animation ended";
}

TEST(CollapsibleSection, ClosingShrinksBodyAndGapTogether) {
  test::UiDriver ui;
  Recorder rec;
  const auto frame = section_frame(rec, "kv_pad_xf_sec", true);
  ui.frame(frame);
  // Far to the right of the caret: the whole bar takes the click.
  ui.click({150, 13}, frame);
  std::vector<float> gaps;
  for (int i = 0; i < 8; ++i) {
    ui.frame(frame);
    // Distance from the header to the next item, which falls from spacing + body + spacing to a
    // single spacing.
    gaps.push_back(rec.next_item_y - rec.header_bottom);
  }
  // The height may pause but never grow again while closing; 0.01 allows for float rounding.
  for (std::size_t i = 1; i < gaps.size(); ++i) EXPECT_LE(gaps[i], gaps[i - 1] + 0.01f);
  EXPECT_FLOAT_EQ(gaps.back(), 6.0f) << "the next item follows at the normal spacing";
  EXPECT_EQ(rec.body_calls, 0);
  std::optional<SectionState> state;
  // The state belongs to the container, so it has to be looked up inside the same window that drew
  // the section.
  ui.frame([&] {
    test::in_window("panel", {0, 0}, {320, 600},
                    [&] { state = stored_section_state("kv_pad_xf_sec"); });
  });
  ASSERT_TRUE(state.has_value());
  EXPECT_FALSE(state->open);
  // Closing keeps the last measured height in the stored state. value_or(0) turns a missing height
  // into a failed comparison.
  EXPECT_FLOAT_EQ(state->body_height.value_or(0), kBodyLine + 2 * kSectionBodyMarginY);
}

TEST(CollapsibleSection, StatePerContainerAndFirstDefaultWins) {
  test::UiDriver ui;
  bool default_open = false;
  bool draw_second = true;
  int bodies[2] = {0, 0};
  const auto frame = [&] {
    bodies[0] = bodies[1] = 0;
    for (int w = 0; w < 2; ++w) {
      if (w == 1 && !draw_second) continue;
      const std::string name = w == 0 ? "left" : "right";
      // Left edges at 0 and 400 with a width of 320 keep the windows apart, so a click at x = 100
      // reaches only the left one.
      test::in_window(name.c_str(), {w * 400.0f, 0}, {320, 400}, [&] {
        collapsible_section("sec_customers", "工艺方案库", default_open, std::nullopt, [&] {
          ++bodies[w];
          ImGui::Dummy({10, 10});
        });
      });
    }
  };
  ui.frame(frame);
  ui.frames(12, frame);
  ui.click({100, 13}, frame);  // open the left one only
  // Lets the opening animation finish before the bodies are counted.
  ui.frames(12, frame);
  EXPECT_EQ(bodies[0], 1);
  EXPECT_EQ(bodies[1], 0) << "the same id in another container is another section";
  // The lambda reads this by reference, so both sections get the new default from the next frame
  // on.
  default_open = true;  // only the first frame's default counts
  ui.frames(2, frame);
  EXPECT_EQ(bodies[1], 0);
  draw_second = false;  // not drawn for a while: keeps its state
  ui.frames(3, frame);
  draw_second = true;
  ui.frame(frame);
  // The default is true by now: had the state been lost during the pause, the section would come
  // back open and this would be 1.
  EXPECT_EQ(bodies[1], 0);
}

TEST(CollapsibleSection, HeaderLookAndHint) {
  test::UiDriver ui;
  const DesignTokens& t = dark_design_tokens();
  Recorder rec;
  const auto frame = section_frame(rec, "sec_step_regions", false, "3 个区域");
  ui.frame(frame);
  ui.frame(frame);
  // A point of the bar between the title and the hint, where the fill is not covered by text.
  EXPECT_EQ(test::fill_at(ui.draw_data(), {200, 13}), to_imgui(t.section_header_color));
  ui.hover({200, 13}, frame);
  EXPECT_EQ(test::fill_at(ui.draw_data(), {200, 13}), to_imgui(t.list_item_hovered_bg));
  // The hint ends 12 points from the right edge, in the muted colour at 12 points.
  const auto glyphs = test::drawn_glyphs(ui.draw_data(), {160, 0}, {320, 26});
  ASSERT_FALSE(glyphs.empty());
  // Collects the right edge of the rightmost glyph, whatever order they were drawn in.
  float right = 0;
  for (const auto& g : glyphs) {
    right = std::max(right, g.max.x);
    EXPECT_EQ(g.color, to_imgui(t.text_muted));
  }
  // The tolerance covers the empty space a glyph may have at its side.
  EXPECT_NEAR(right, 320 - 12, 1.5f);
  // An empty hint still creates nothing visible; no hint, no hint glyphs.
  Recorder rec2;
  // A different id, so this section starts with state of its own.
  const auto plain = section_frame(rec2, "sec_pip_calc", false);
  ui.frame(plain);
  EXPECT_TRUE(test::drawn_glyphs(ui.draw_data(), {200, 0}, {320, 26}).empty());
}

TEST(SectionCard, NoClickNoHoverTrailingFromTheRight) {
  test::UiDriver ui;
  const DesignTokens& t = dark_design_tokens();
  int clicks = 0;
  ImVec2 button_max;
  const auto frame = [&] {
    test::in_window("inspector", {0, 0}, {360, 300}, [&] {
      section_card(kInspectorCard.title, kInspectorCard.icon, [&] {
        if (ImGui::SmallButton("Beta")) ++clicks;
        button_max = ImGui::GetItemRectMax();
      });
      ImGui::Dummy({10, 10});
    });
  };
  ui.frame(frame);
  ui.frame(frame);
  // 360 - 12 = 348 is where the button's right edge must lie, whatever its width.
  EXPECT_NEAR(button_max.x, 360 - 12, 1.0f) << "trailing content ends 12 points from the right";
  ui.hover({150, 13}, frame);
  // Still the idle colour with the pointer on the bar, unlike the header of a collapsible section.
  EXPECT_EQ(test::fill_at(ui.draw_data(), {150, 13}), to_imgui(t.section_header_color));
  ui.click({150, 13}, frame);
  // The counter belongs to the button, so a click on the bar must not reach it.
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_Arrow);
  // The icon, then the title in capitals of text_strong.
  const auto glyphs = test::drawn_glyphs(ui.draw_data(), {0, 0}, {120, 26});
  ASSERT_GE(glyphs.size(), 2u);
  EXPECT_EQ(glyphs.front().color, to_imgui(t.list_item_default_icon));
  EXPECT_EQ(glyphs.back().color, to_imgui(t.text_strong));
  // The bottom divider is drawn over the bar.
  EXPECT_TRUE(test::bounds_of_color(ui.draw_data(), to_imgui(t.divider_stroke.color)));
}

TEST(SectionTable, EverySectionDrawsWithItsDefault) {
  test::UiDriver ui;
  std::vector<std::string> open;
  const auto frame = [&] {
    // Emptied per frame, so the list names the sections whose bodies ran in that frame, in table
    // order.
    open.clear();
    test::in_window("tabs", {0, 0}, {360, 900}, [&] {
      for (const SectionSpec& s : kInspectorSections) {
        collapsible_section(s.id, s.title, s.default_open, std::nullopt,
                            [&] { open.emplace_back(s.id); });
      }
    });
  };
  // One frame is enough, because a section that is open by default starts at full height without
  // animation.
  ui.frame(frame);
  EXPECT_EQ(open,
            (std::vector<std::string>{"sec_stencil_params", "kv_pad_tpl_sec", "kv_pad_xf_sec"}));
  // Adding or removing a section must be matched here, and in the list above if it is open by
  // default.
  EXPECT_EQ(std::size(kInspectorSections), 13u);
}

}  // namespace
}  // namespace kv::ui
