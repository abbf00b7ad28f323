/*
 * Draws panel sections in immediate mode: a header bar whose click opens or closes a body, and a
 * fixed title bar with controls at its right end. The open flag, measured body height and last
 * openness sit in the current window's storage, while the animation clock sits in the shared UI
 * state. Each frame takes the header rectangle, then the click, then the animation step, and then
 * draws the body, whose measured height is stored for the next frame. The query functions read the
 * same storage, so they must run under the window and id stack that drew the section.
 */
#include "ui/widgets/sections.h"

#include <algorithm>
#include <cmath>

#include <imgui_internal.h>

#include "ui/theme/theme_state.h"
#include "ui/widgets/text_helpers.h"
#include "ui/widgets/widget_frame.h"

namespace kv::ui {
namespace {

// Rounds to the nearest 1/32 point: 10.02 * 32 = 320.64 becomes 321 / 32 = 10.03125.
float snap32(float v) { return std::round(v * 32.0f) / 32.0f; }

// `open` has three roles: storage key of the flag, widget id of the header and key of the
// animation. The other two are hashed from it, so they are as distinct per section as it is.
struct Keys {
  ImGuiID open;
  ImGuiID body_height;
  ImGuiID openness;
};

Keys section_keys(ImGuiWindow* window, std::string_view id) {
  // ImGui's hash takes a length of 0 as "read up to the terminator", so an empty view, whose data
  // may be null, is pointed at a real empty string.
  const char* p = id.empty() ? "" : id.data();
  const ImGuiID key = window->GetID(p, p + id.size());
  return {key, ImHashStr("kv_body_height", 0, key), ImHashStr("kv_openness", 0, key)};
}

struct HeaderRect {
  ImVec2 min;
  ImVec2 max;
};

// Reads the cursor without moving it, so it has to run before the caller's ItemSize. A negative
// available width gives a bar of zero width, not an inverted one.
HeaderRect header_rect() {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImVec2 cursor = window->DC.CursorPos;
  const float avail = ImGui::GetContentRegionAvail().x;
  const float left = snap32(cursor.x);
  const float top = snap32(cursor.y);
  const float right = snap32(cursor.x + std::max(avail, 0.0f));
  return {{left, top}, {right, top + kSectionHeaderHeight}};
}

// A horizontal divider along y, drawn on the side `toward` (-1 above, +1 below) of the edge so
// that a 1-point stroke covers whole pixel rows instead of two half-covered ones.
void divider(ImDrawList* list, float x0, float x1, float y, float toward, const Stroke& s) {
  if (s.width <= 0.0f || s.color.a == 0) return;
  const float cy = y + toward * s.width * 0.5f;
  list->AddLine(ImVec2(x0, cy), ImVec2(x1, cy), to_imgui(s.color), s.width);
}

// Linear progress of an open/closed animation, eased 1 - (1 - t)^3. A key seen for the first
// time starts at its target.
float animate_open(ImGuiID key, bool open) {
  UiState& state = ui_state();
  const double now = ImGui::GetTime();
  const float duration = gui_style().animation_time;
  // Progress before easing. Opening counts up from `from` and closing counts down; a duration of
  // zero or less jumps to the target and avoids the division.
  const auto linear_at = [&](const BoolAnimation& a) {
    if (duration <= 0.0f) return a.target ? 1.0f : 0.0f;
    const float step = static_cast<float>(now - a.started_at) / duration;
    return std::clamp(a.target ? a.from + step : a.from - step, 0.0f, 1.0f);
  };
  auto [it, inserted] = state.animations.try_emplace(key);
  BoolAnimation& a = it->second;
  if (inserted) {
    a = {open, open ? 1.0f : 0.0f, now};
  } else if (a.target != open) {
    // A reversal halfway starts from the progress reached under the old target, so the motion does
    // not jump. With a duration of 0.1 s, a section clicked shut 0.04 s after it began opening
    // closes from 0.4. The linear value is kept, because storing the eased one (0.784) would ease
    // it twice.
    const float current = linear_at(a);
    a = {open, current, now};
  }
  const float p = linear_at(a);
  if (a.target ? p < 1.0f : p > 0.0f) request_repaint();  // still moving
  return 1.0f - (1.0f - p) * (1.0f - p) * (1.0f - p);
}

// Draws the body inside the body frame from the cursor (margins 10 left and right, 6 top and
// bottom), clipped to `clip_height` below the top when given; returns the frame's full
// height. The cursor and the extent of the window are left where they were.
float draw_body(HeaderRect header, std::optional<float> clip_height, FunctionRef<void()> body) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  ImGuiWindowTempData& dc = window->DC;
  const ImVec2 saved_cursor = dc.CursorPos;
  const ImVec2 saved_max = dc.CursorMaxPos;
  const float saved_indent = dc.Indent.x;
  const float saved_work_right = window->WorkRect.Max.x;
  const float saved_content_right = window->ContentRegionRect.Max.x;
  const float top = saved_cursor.y;

  // Intersected with the current clip rectangle, so a section in a scrolled panel cannot draw
  // outside the panel. The matching pop below tests the same optional.
  if (clip_height) {
    ImGui::PushClipRect(ImVec2(header.min.x, top), ImVec2(header.max.x, top + *clip_height), true);
  }
  const float left = header.min.x + kSectionBodyMarginX;
  // ImGui starts each new line at window position + indent + column offset, so the indent is
  // solved for `left`; otherwise only the first body item would have the margin.
  dc.Indent.x = left - window->Pos.x - dc.ColumnsOffset.x;
  dc.CursorPos = ImVec2(left, top + kSectionBodyMarginY);
  // The extent is restarted at the body's own origin, so that what it reaches afterwards measures
  // this body and not earlier content of the window.
  dc.CursorMaxPos = dc.CursorPos;
  dc.CurrLineSize = ImVec2(0.0f, 0.0f);
  // Items that fill the available width read these right edges; both are narrowed for the body and
  // restored after it.
  window->WorkRect.Max.x = header.max.x - kSectionBodyMarginX;
  window->ContentRegionRect.Max.x = header.max.x - kSectionBodyMarginX;

  body();

  // A body that draws nothing still gets both margins, giving a frame 12 points high.
  const float content_bottom = std::max(dc.CursorMaxPos.y, top + kSectionBodyMarginY);
  const float frame_height = content_bottom + kSectionBodyMarginY - top;
  const float content_right = dc.CursorMaxPos.x;
  window->WorkRect.Max.x = saved_work_right;
  window->ContentRegionRect.Max.x = saved_content_right;
  dc.Indent.x = saved_indent;
  dc.CursorPos = saved_cursor;
  dc.CurrLineSize = ImVec2(0.0f, 0.0f);
  // Only the horizontal extent is merged back. The caller reserves the height with ItemSize, which
  // may be less than the full body while the section is animating.
  dc.CursorMaxPos = ImVec2(std::max(saved_max.x, content_right), saved_max.y);
  if (clip_height) ImGui::PopClipRect();
  return frame_height;
}

}  // namespace

void collapsible_section(std::string_view id, std::string_view title, bool default_open,
                         std::optional<std::string_view> hint, FunctionRef<void()> body) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (window->SkipItems) return;
  const DesignTokens& t = design_tokens();
  const Keys keys = section_keys(window, id);
  ImGuiStorage* storage = window->DC.StateStorage;
  // Until something is stored the caller's default applies; after the first drawn frame the stored
  // flag wins, and a different `default_open` has no effect.
  bool open = storage->GetInt(keys.open, default_open ? 1 : 0) != 0;
  const float stored_height = storage->GetFloat(keys.body_height, -1.0f);
  std::optional<float> body_height;
  if (stored_height >= 0.0f) body_height = stored_height;

  const HeaderRect header = header_rect();
  ImDrawList* list = ImGui::GetWindowDrawList();
  divider(list, header.min.x, header.max.x, header.min.y, -1.0f, t.divider_stroke);

  ImGui::ItemSize(ImVec2(header.max.x - header.min.x, kSectionHeaderHeight));
  const Response r = interact_rect(header.min, header.max, Sense::Click, keys.open);
  list->AddRectFilled(header.min, header.max,
                      to_imgui(r.hovered ? t.list_item_hovered_bg : t.section_header_color));
  // The flip happens before the caret and the animation are evaluated, so both follow the click in
  // the same frame.
  if (r.clicked) {
    open = !open;
    request_repaint();
  }

  // Header content: caret, title, and the hint ending 12 points from the right edge.
  const float cy = (header.min.y + header.max.y) * 0.5f;
  float x = header.min.x + kSectionHeaderInset;
  const Galley caret =
      layout_text(open ? "\uE136" : "\uE13A", ui_font(FontFamily::Icon, kSectionCaretSize),
                  t.list_item_default_icon);
  paint_galley(list, ImVec2(x, cy - caret.size.y * 0.5f), caret);
  x += caret.size.x + 5.0f;
  const RichText label = styled_label(t, title);
  const FontRef body_font = ui_font(FontFamily::Proportional, t.body_font_size);
  const ImVec2 label_size = rich_text_size(label, body_font);
  paint_rich_text(list, ImVec2(x, cy - label_size.y * 0.5f), label, body_font, t.text_strong);
  if (hint) {
    const Galley g =
        layout_text(*hint, ui_font(FontFamily::Proportional, kSectionHintSize), t.text_muted);
    paint_galley(list, ImVec2(header.max.x - kSectionHeaderInset - g.size.x, cy - g.size.y * 0.5f),
                 g);
  }

  // Openness: everything is laid out as open while ImGui measures a window not yet shown.
  float openness = animate_open(keys.open, open);
  if (window->HiddenFramesCannotSkipItems > 0) openness = 1.0f;
  storage->SetFloat(keys.openness, openness);

  // Fully closed: `body` is not called, and the stored height stays as the estimate for the next
  // opening.
  if (openness <= 0.0f) {
    storage->SetInt(keys.open, open ? 1 : 0);
    return;
  }
  const float s = ImGui::GetStyle().ItemSpacing.y;
  if (openness < 1.0f) {
    const float h = body_height.value_or(kSectionFirstBodyHeight);
    // The spacing is part of the animated distance, so the content below moves without a jump at
    // either end. With h = 100 and s = 4, openness 0.5 gives 48, openness near 0 gives about -4
    // and openness 1 would give 100.
    const float m = snap32(openness * (h + s) - s);
    // A negative value pulls the cursor back into the gap under the header, cancelling the spacing
    // that the ItemSize below adds even for a height of 0.
    if (m < 0.0f) window->DC.CursorPos.y += m;
    const float visible = std::max(m, 0.0f);
    // The return value is the full height, not the clipped one, so an opening that began with the
    // assumed first height aims at the real height from the next frame on.
    const float drawn = draw_body(header, visible, body);
    storage->SetFloat(keys.body_height, drawn);
    storage->SetInt(keys.open, open ? 1 : 0);
    ImGui::ItemSize(ImVec2(0.0f, visible));
    return;
  }
  const float drawn = draw_body(header, std::nullopt, body);
  storage->SetFloat(keys.body_height, drawn);
  storage->SetInt(keys.open, open ? 1 : 0);
  ImGui::ItemSize(ImVec2(0.0f, drawn));
}

void section_card(std::string_view title, std::optional<std::string_view> icon,
                  FunctionRef<void()> trailing) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (window->SkipItems) return;
  const DesignTokens& t = design_tokens();
  const HeaderRect header = header_rect();
  ImDrawList* list = ImGui::GetWindowDrawList();
  list->AddRectFilled(header.min, header.max, to_imgui(t.section_header_color));
  ImGui::ItemSize(ImVec2(header.max.x - header.min.x, kSectionHeaderHeight));
  const ImGuiID id = widget_id("kv_section_card", title);
  interact_rect(header.min, header.max, Sense::Hover, id, false);
  // Taken after the header's ItemSize and restored at the end, so the trailing controls neither
  // move the following content nor enlarge the window's extent.
  const ImVec2 after_header = window->DC.CursorPos;
  const ImVec2 saved_max = window->DC.CursorMaxPos;

  const float cy = (header.min.y + header.max.y) * 0.5f;
  float x = header.min.x + kSectionHeaderInset;
  if (icon) {
    const Galley g =
        layout_text(*icon, ui_font(FontFamily::Icon, kCardIconSize), t.list_item_default_icon);
    paint_galley(list, ImVec2(x, cy - g.size.y * 0.5f), g);
    x += g.size.x + 6.0f;
  }
  const RichText label = styled_label(t, title);
  const FontRef body_font = ui_font(FontFamily::Proportional, t.body_font_size);
  const ImVec2 label_size = rich_text_size(label, body_font);
  paint_rich_text(list, ImVec2(x, cy - label_size.y * 0.5f), label, body_font, t.text_strong);

  // Trailing content, right-aligned from last frame's extent and centred vertically.
  ImGuiStorage* storage = window->DC.StateStorage;
  const ImGuiID width_key = ImHashStr("kv_trailing_w", 0, id);
  const ImGuiID height_key = ImHashStr("kv_trailing_h", 0, id);
  // With no stored size yet, both are 0 and the controls start at the right inset, cut off by the
  // header's clip rectangle. The measured size then triggers a repaint that places them: a bar
  // ending at x = 300 with controls 40 wide starts them at 300 - 12 - 40 = 248.
  const float w = storage->GetFloat(width_key, 0.0f);
  const float h = storage->GetFloat(height_key, 0.0f);
  const float right = header.max.x - kSectionHeaderInset;
  ImGui::PushClipRect(header.min, header.max, true);
  window->DC.CursorPos = ImVec2(std::floor(right - w), std::floor(cy - h * 0.5f));
  window->DC.CurrLineSize = ImVec2(0.0f, 0.0f);
  // The group turns whatever `trailing` draws into one item, whose rectangle is the size to
  // remember.
  ImGui::BeginGroup();
  trailing();
  ImGui::EndGroup();
  const ImVec2 size = ImGui::GetItemRectSize();
  ImGui::PopClipRect();
  // Only a changed size is stored and repainted; an unconditional request would keep the interface
  // redrawing forever.
  if (size.x != w || size.y != h) {
    storage->SetFloat(width_key, size.x);
    storage->SetFloat(height_key, size.y);
    request_repaint();
  }
  window->DC.CursorPos = after_header;
  window->DC.CursorMaxPos = saved_max;
  window->DC.CurrLineSize = ImVec2(0.0f, 0.0f);

  divider(list, header.min.x, header.max.x, header.max.y, -1.0f, t.divider_stroke);
}

std::optional<SectionState> stored_section_state(std::string_view id) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const Keys keys = section_keys(window, id);
  ImGuiStorage* storage = window->DC.StateStorage;
  const int open = storage->GetInt(keys.open, -1);
  // -1 can't be a stored flag, which is 0 or 1, so it marks a section that has not been drawn in
  // this window.
  if (open < 0) return std::nullopt;
  SectionState s;
  s.open = open != 0;
  const float h = storage->GetFloat(keys.body_height, -1.0f);
  if (h >= 0.0f) s.body_height = h;
  return s;
}

// The value is the eased openness, not linear progress, and is 0 for a section that was never
// drawn.
float section_openness(std::string_view id) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  return window->DC.StateStorage->GetFloat(section_keys(window, id).openness, 0.0f);
}

}  // namespace kv::ui
