/*
 * Draws the save-or-discard question as a plain window over the whole screen and hands the chosen
 * answer on. Each frame chrome_unsaved_prompt either forgets the stored drag offset, drops the
 * command on Escape, or calls unsaved_confirm_window. That function turns the stored offset into
 * the card's rectangle, paints backdrop, card and text in that order, and returns a click as an
 * optional answer, which is carried out after the window has been ended. The drag offset, kept
 * under the id made from kUnsavedDragId, links one frame to the next.
 */
#include "ui/chrome/unsaved_prompt_view.h"

#include <algorithm>
#include <cfloat>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "app/frame_hooks.h"
#include "ui/chrome/card_area.h"
#include "ui/theme/theme_state.h"
#include "ui/widgets/text_helpers.h"
#include "ui/widgets/widget_frame.h"
#include "ui/widgets/window_frame.h"

namespace kv::ui {

namespace {

const ImVec2 kMargin{20.0f, 16.0f};

// A null `fill` keeps the current style's button colours and border and changes just the text
// colour. Pushes and pops must match: `colours` is 1 without a fill and 4 with one, and the border
// variable is popped under the same condition as it was pushed.
bool prompt_button(const char* id, const char* text, ImVec2 size, Color32 text_colour,
                   const ButtonStyle* fill) {
  const FontRef f = ui_font(FontFamily::Proportional, 12.0f);
  ImGui::PushFont(f.font);
  ImGui::PushStyleColor(ImGuiCol_Text, to_imgui(text_colour));
  int colours = 1;
  if (fill != nullptr) {
    ImGui::PushStyleColor(ImGuiCol_Button, to_imgui(fill->fill));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, to_imgui(fill->fill_hovered));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, to_imgui(fill->fill_pressed));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
    colours += 3;
  }
  ImGui::PushID(id);
  const bool clicked = ImGui::Button(text, size);
  ImGui::PopID();
  if (fill != nullptr) ImGui::PopStyleVar();
  ImGui::PopStyleColor(colours);
  ImGui::PopFont();
  return clicked;
}

// Lines of `text` within `width`: a run of Latin letters, digits and punctuation (a file
// extension such as "(.ovproj)") is never split, and closing CJK punctuation stays with the
// character before it. A single token wider than the line is put on a line of its own.
std::vector<std::string> wrap_message(std::string_view text, const FontRef& f, float width) {
  std::vector<std::string> tokens;
  const auto closing = [](std::string_view ch) {
    for (std::string_view p : {"，", "。", "？", "！", "；", "：", "、", "）", "」"}) {
      if (ch == p) return true;
    }
    return false;
  };
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // Length of the UTF-8 character from its lead byte: 0xE5, the start of 存, gives 3. The cap on
    // the next line keeps text cut off in mid-character from being read past its end.
    std::size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    n = std::min(n, text.size() - i);
    if (c < 0x80 && c != ' ') {
      while (i + n < text.size() && static_cast<unsigned char>(text[i + n]) < 0x80 &&
             text[i + n] != ' ') {
        ++n;
      }
    }
    const std::string_view piece = text.substr(i, n);
    // In the exit message "(.ovproj)" is one token, and the ？ after it is appended to that token,
    // so the mark cannot open a line.
    if (!tokens.empty() && closing(piece)) {
      tokens.back() += piece;
    } else {
      tokens.emplace_back(piece);
    }
    i += n;
  }
  std::vector<std::string> lines(1);
  for (const std::string& t : tokens) {
    const std::string candidate = lines.back() + t;
    const float w = f.font->CalcTextSizeA(f.size, FLT_MAX, -1.0f, candidate.c_str()).x;
    // An empty line takes its token whatever the width; without that test a token that is too wide
    // would leave a blank line above it.
    if (w > width && !lines.back().empty()) {
      while (!lines.back().empty() && lines.back().back() == ' ') lines.back().pop_back();
      // A space that falls on the break is dropped rather than indenting the new line.
      lines.push_back(t == " " ? std::string() : t);
    } else {
      lines.back() = candidate;
    }
  }
  return lines;
}

}  // namespace

// 1280 points give 390, 400 give 352 and 300 give 260, where the floor wins over the 48-point
// allowance.
float unsaved_card_width(float screen_width) {
  return std::min(std::max(screen_width - 48.0f, 260.0f), 390.0f);
}

// At 1280 × 720 the card may move 437 points sideways and 276 up or down. The floor at zero
// matters to unsaved_card_rect: a negative travel would give std::clamp a lower bound above its
// upper one, which is undefined.
ImVec2 unsaved_card_travel(const ImRect& s) {
  const float w = unsaved_card_width(s.GetWidth());
  return {std::max((s.GetWidth() - w) * 0.5f - 8.0f, 0.0f),
          std::max((s.GetHeight() - kUnsavedCardHeight) * 0.5f - 8.0f, 0.0f)};
}

// Clamping at each use means an offset stored in a large window still fits after the window
// shrinks. At 1280 × 720 an offset of 500 becomes 437, so the right edge lands at 640 + 437 + 195
// = 1272.
ImRect unsaved_card_rect(const ImRect& s, ImVec2 offset) {
  const float w = unsaved_card_width(s.GetWidth());
  const ImVec2 travel = unsaved_card_travel(s);
  const ImVec2 o{std::clamp(offset.x, -travel.x, travel.x),
                 std::clamp(offset.y, -travel.y, travel.y)};
  const ImVec2 c{s.GetCenter().x + o.x, s.GetCenter().y + o.y};
  return {c.x - w * 0.5f, c.y - kUnsavedCardHeight * 0.5f, c.x + w * 0.5f,
          c.y + kUnsavedCardHeight * 0.5f};
}

Color32 unsaved_backdrop_color(bool light) {
  return light ? Color32{6, 9, 13, 110} : Color32{0, 0, 0, 155};
}

UnsavedPromptTexts unsaved_prompt_texts(bool exit) {
  if (exit) {
    return {"当前工程有未保存的修改",
            "退出软件前，是否将当前的开孔与工艺修改保存为工程文件 (.ovproj)？", "保存并退出",
            "不保存退出", "取消"};
  }
  return {"当前工程有未保存的修改", "打开新资料将替换当前工作区，是否先保存当前的开孔与工艺修改？",
          "保存并继续", "不保存", "取消"};
}

std::optional<UnsavedAnswer> unsaved_confirm_window(const ImRect& screen, Color32 backdrop,
                                                    const DesignTokens& t, bool exit) {
  ImGuiContext* ctx = ImGui::GetCurrentContext();
  const ImGuiID drag_id = window_frame_id(kUnsavedDragId);
  const UnsavedPromptTexts texts = unsaved_prompt_texts(exit);
  ImGui::SetNextWindowPos(screen.Min);
  ImGui::SetNextWindowSize(screen.GetSize());
  // Begin reads these two values, so they are popped straight after it and do not reach the
  // content.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0.0f, 0.0f});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::Begin(kUnsavedModalId, nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoScrollWithMouse);
  ImGui::PopStyleVar(2);
  keep_on_top(ImGui::GetCurrentWindow()->ID);
  ImDrawList* list = ImGui::GetWindowDrawList();

  // The backdrop takes every press beside the card; it does nothing with it.
  ImGui::SetCursorScreenPos(screen.Min);
  interact_rect(screen.Min, screen.Max, Sense::Click, ImGui::GetID("kv_unsaved_backdrop"), false);
  // Lets the drag bar and the buttons, submitted later over the same area, take the pointer from
  // the backdrop.
  ImGui::SetItemAllowOverlap();
  list->AddRectFilled(screen.Min, screen.Max, to_imgui(backdrop));

  const ImRect card =
      unsaved_card_rect(screen, modal_drag_offset(ctx, drag_id).value_or(ImVec2(0.0f, 0.0f)));
  const CardStyle style = panel_card(t, 10.0f, CardStyle{}.margin, {0.0f, 10.0f}, 30.0f);
  paint_card_frame(list, card.Min, card.Max, style);

  const ImVec2 inner_min{card.Min.x + kMargin.x, card.Min.y + kMargin.y};
  const float inner_w = card.GetWidth() - 2.0f * kMargin.x;
  ImGui::PushClipRect(card.Min, card.Max, true);
  ImGui::SetCursorScreenPos(inner_min);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0.0f, 0.0f});
  // The drag handle over the top 26 points of the content; it takes no room.
  window_drag_bar(drag_id, 26.0f, screen.Min, screen.Max, card.GetWidth(), kUnsavedCardHeight);

  // Title row.
  const FontRef glyph_font = ui_font(FontFamily::Icon, 20.0f);
  const FontRef title_font = ui_font(FontFamily::Proportional, 14.0f);
  const FontRef body_font = ui_font(FontFamily::Proportional, 12.0f);
  const ImVec2 glyph_s = glyph_font.font->CalcTextSizeA(glyph_font.size, FLT_MAX, -1.0f, "\uE4E2");
  const ImVec2 title_s =
      title_font.font->CalcTextSizeA(title_font.size, FLT_MAX, -1.0f, texts.title);
  const float row_h = std::max(glyph_s.y, title_s.y);
  float y = inner_min.y;
  list->AddText(glyph_font.font, glyph_font.size, {inner_min.x, y + (row_h - glyph_s.y) * 0.5f},
                to_imgui(t.warn_fg_color), "\uE4E2");
  list->AddText(title_font.font, title_font.size,
                {inner_min.x + glyph_s.x + 4.0f, y + (row_h - title_s.y) * 0.5f},
                to_imgui(t.text_strong), texts.title);
  y += row_h + 8.0f;
  for (const std::string& line : wrap_message(texts.message, body_font, inner_w)) {
    list->AddText(body_font.font, body_font.size, {inner_min.x, y}, to_imgui(t.text_default),
                  line.c_str());
    y += body_font.size;
  }

  // Buttons, right to left at the card's foot.
  std::optional<UnsavedAnswer> answer;
  // Measured from the bottom edge, so the buttons stay put however many lines the message takes:
  // 110 points below the card's top.
  const float by = card.Max.y - kMargin.y - 26.0f;
  float x = card.Max.x - kMargin.x;
  x -= 92.0f;
  ImGui::SetCursorScreenPos({x, by});
  if (prompt_button("kv_unsaved_save", texts.save, {92.0f, 26.0f}, t.button_blue.text,
                    &t.button_blue)) {
    answer = UnsavedAnswer::Save;
  }
  // `x` is the left edge of the button before; stepping back by the gap and this button's own
  // width gives the next left edge. On a 390-point card the three start at 278, 188 and 116.
  x -= 8.0f + 82.0f;
  ImGui::SetCursorScreenPos({x, by});
  if (prompt_button("kv_unsaved_discard", texts.discard, {82.0f, 26.0f}, t.warn_fg_color,
                    nullptr)) {
    answer = UnsavedAnswer::Discard;
  }
  x -= 8.0f + 64.0f;
  ImGui::SetCursorScreenPos({x, by});
  if (prompt_button("kv_unsaved_cancel", texts.cancel, {64.0f, 26.0f}, t.text_default, nullptr)) {
    answer = UnsavedAnswer::Cancel;
  }
  ImGui::PopStyleVar();
  ImGui::PopClipRect();
  ImGui::End();
  return answer;
}

void chrome_unsaved_prompt(App& app, bool escape_pressed, const FrameHooks& hooks,
                           WindowRunner* runner) {
  ImGuiContext* ctx = ImGui::GetCurrentContext();
  const ImGuiID drag_id = window_frame_id(kUnsavedDragId);
  // Runs on every frame without a prompt, so the next one opens centred.
  if (!unsaved_prompt_open(app)) {
    forget_modal_drag_offset(ctx, drag_id);
    return;
  }
  // Handled before drawing, so no button can answer in the same frame as Escape.
  if (escape_pressed) {
    dismiss_unsaved_prompt(app);
    return;
  }
  const bool light = shown_theme() == Theme::Light;
  const ImRect screen({0.0f, 0.0f}, ImGui::GetIO().DisplaySize);
  const std::optional<UnsavedAnswer> answer = unsaved_confirm_window(
      screen, unsaved_backdrop_color(light), design_tokens(), unsaved_prompt_for_exit(app));
  if (!answer) return;
  if (hooks.answer_unsaved_prompt) {
    hooks.answer_unsaved_prompt(app, *answer, runner);
  } else {
    answer_unsaved_prompt(app, *answer, runner);
  }
}

}  // namespace kv::ui
