/*
 * Shows what a file drag would do, in three steps. show_file_drop_overlay moves the fade kept in
 * the ImGui context's UI state and gathers the drag state, theme and stored colour;
 * file_drop_overlay_content turns them into texts and colours without touching ImGui;
 * file_drop_overlay_window paints the result. Scrim, border and glyph colours arrive there already
 * faded, while the accent arrives at full strength and is faded at each use. The card's height and
 * the column inside it are worked out separately, so a changed spacing affects both.
 */
#include "ui/chrome/drop_overlay.h"

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>

#include "app/app.h"
#include "app/file_drop.h"
#include "app/overlay_content.h"
#include "platform/fs.h"
#include "ui/chrome/card_area.h"
#include "ui/theme/icon_roles.h"
#include "ui/theme/theme_state.h"
#include "ui/widgets/text_helpers.h"

namespace kv::ui {

namespace {

Color32 from_rgba8(const Rgba8& c) { return {c[0], c[1], c[2], c[3]}; }
Rgba8 to_rgba8(Color32 c) { return {c.r, c.g, c.b, c.a}; }

// Points along the rounded rectangle's outline, clockwise from the top-left arc's end.
std::vector<ImVec2> rounded_outline(const ImRect& r, float radius) {
  std::vector<ImVec2> pts;
  // Capped at half of each side so that opposite arcs cannot overlap: a 100 by 16 rectangle asked
  // for radius 12 gets 8.
  const float rad = std::min({radius, r.GetWidth() * 0.5f, r.GetHeight() * 0.5f});
  const ImVec2 centres[4] = {{r.Max.x - rad, r.Min.y + rad},
                             {r.Max.x - rad, r.Max.y - rad},
                             {r.Min.x + rad, r.Max.y - rad},
                             {r.Min.x + rad, r.Min.y + rad}};
  constexpr float kPi = 3.14159265f;
  for (int corner = 0; corner < 4; ++corner) {
    // With y growing downwards, -π/2 points up and rising angles run clockwise. Corner 0 therefore
    // sweeps from top to right about the top-right centre, and the order of `centres` must follow
    // the same turn.
    const float a0 = -kPi * 0.5f + corner * kPi * 0.5f;
    // Both ends of the quarter turn are included, nine points per corner. The straight sides need
    // no points of their own: they are the segments from one arc's last point to the next arc's
    // first.
    for (int i = 0; i <= 8; ++i) {
      const float a = a0 + kPi * 0.5f * static_cast<float>(i) / 8.0f;
      pts.push_back({centres[corner].x + rad * std::cos(a), centres[corner].y + rad * std::sin(a)});
    }
  }
  // Repeating the first point closes the loop; this last segment is the top edge.
  pts.push_back(pts.front());
  return pts;
}

void text_centred(ImDrawList* list, const FontRef& f, float cx, float y, Color32 colour,
                  const std::string& text) {
  // Measured without wrapping, since FLT_MAX sets no width limit and -1 turns wrapping off. Only x
  // is rounded; y is the top of the text and is used as given.
  const ImVec2 s = f.font->CalcTextSizeA(f.size, FLT_MAX, -1.0f, text.c_str());
  list->AddText(f.font, f.size, {std::round(cx - s.x * 0.5f), y}, to_imgui(colour), text.c_str());
}

ImVec2 measure(const FontRef& f, const std::string& text) {
  return f.font->CalcTextSizeA(f.size, FLT_MAX, -1.0f, text.c_str());
}

}  // namespace

FileDropOverlayContent file_drop_overlay_content(const std::vector<std::filesystem::path>& items,
                                                 bool shift_held, bool board_loaded,
                                                 ImRect screen_rect, float fade, bool dark,
                                                 Color32 blue_fill,
                                                 std::optional<Rgb> compare_ref) {
  FileDropOverlayContent c;
  c.screen_rect = screen_rect;
  // Clamped before the faded colours are derived, so they see the same value the window later
  // reads.
  c.fade = std::clamp(fade, 0.0f, 1.0f);
  std::optional<std::filesystem::path> first;
  if (!items.empty()) first = items.front();
  const DropOverlayTexts texts = drop_overlay_texts(first, shift_held, board_loaded);
  c.glyph = utf8_of(texts.glyph);
  c.title = texts.title;
  c.detail = texts.subtitle;
  // The chosen texts, not the Shift flag, decide the variant, so wording and colours always agree.
  c.reference_mode = texts.reference;
  if (first) c.name = file_name_text(*first);
  // The palette is computed twice: at fade 1 for the accent, which the window scales by its own
  // factors, and at the current fade for colours used as they are. Taking the accent from the
  // second would fade it twice.
  const DropOverlayColours full =
      drop_overlay_colours(dark, 1.0f, c.reference_mode, compare_ref, to_rgba8(blue_fill));
  const DropOverlayColours now =
      drop_overlay_colours(dark, c.fade, c.reference_mode, compare_ref, to_rgba8(blue_fill));
  c.accent = from_rgba8(full.accent_t);
  c.scrim_color = from_rgba8(now.scrim);
  c.border_color = from_rgba8(now.accent);
  c.glyph_color = from_rgba8(now.accent_t);
  return c;
}

ImVec2 drop_card_size(float screen_width, bool has_name) {
  // Leaves 32 points on either side within the limits: a screen 400 wide gives 336, 800 gives the
  // maximum of 408, and 280 gives the minimum of 240. The name pill accounts for the taller card.
  return {std::clamp(screen_width - 64.0f, 240.0f, 408.0f), has_name ? 160.0f : 130.0f};
}

std::optional<ImRect> drop_border_rect(const ImRect& s) {
  const ImRect inset(s.Min.x + 20.0f, s.Min.y + 20.0f, s.Max.x - 20.0f, s.Max.y - 20.0f);
  // A screen 100 points wide leaves exactly 60 and gets no border; 101 leaves 61 and may have one.
  // Below 40 the inset turns inside out with a negative width, which this test rejects too.
  if (inset.GetWidth() > 60.0f && inset.GetHeight() > 60.0f) return inset;
  return std::nullopt;
}

Color32 drop_badge_text_colour(Color32 a) {
  // The weights add up to 1, so the result stays within 0 to 255; alpha is ignored. For example
  // (255, 200, 0) gives about 194 and takes dark text, while (0, 120, 255) gives about 100 and
  // takes white.
  const double lum = 0.299 * a.r + 0.587 * a.g + 0.114 * a.b;
  return lum <= 150.0 ? rgb(255, 255, 255) : rgb(24, 20, 10);
}

void paint_dashed_rounded_rect(ImDrawList* list, const ImRect& rect, float radius, float dash,
                               float gap, float width, Color32 colour) {
  const std::vector<ImVec2> pts = rounded_outline(rect, radius);
  const ImU32 col = to_imgui(colour);
  // The pattern's state lives outside the segment loop, so dashes bend round corners instead of
  // restarting at each point. With dash 8 and gap 6, a segment of 10 draws 8, skips 2 and leaves 4
  // of the gap for the next one.
  bool on = true;
  float left = dash;  // of the current dash or gap
  for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
    ImVec2 a = pts[i];
    const ImVec2 b = pts[i + 1];
    float seg = std::hypot(b.x - a.x, b.y - a.y);
    // Coincident points have length zero and skip the loop, which also keeps the division below
    // from having a zero divisor. At least one of `dash` and `gap` must be positive, or no step
    // would shorten the segment.
    while (seg > 0.0f) {
      const float step = std::min(seg, left);
      // `a` and `seg` both shrink to the undrawn rest, so this is a fraction of what remains, not
      // of the whole segment.
      const float k = step / seg;
      const ImVec2 m{a.x + (b.x - a.x) * k, a.y + (b.y - a.y) * k};
      if (on) list->AddLine(a, m, col, width);
      a = m;
      seg -= step;
      left -= step;
      if (left <= 0.0f) {
        on = !on;
        left = on ? dash : gap;
      }
    }
  }
}

void file_drop_overlay_window(const FileDropOverlayContent& c) {
  if (c.fade <= 0.01f) return;
  const DesignTokens& t = design_tokens();
  const float f = c.fade;
  ImGui::SetNextWindowPos(c.screen_rect.Min);
  ImGui::SetNextWindowSize(c.screen_rect.GetSize());
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0.0f, 0.0f});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::Begin(kFileDropOverlayId, nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoInputs |
                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                   ImGuiWindowFlags_NoNav);
  // Begin has already read both style values, so they can be popped here and do not reach anything
  // drawn later.
  ImGui::PopStyleVar(2);
  keep_on_top(ImGui::GetCurrentWindow()->ID);
  ImDrawList* list = ImGui::GetWindowDrawList();
  // Everything goes into one draw list, so call order is stacking order: scrim, border, card, then
  // text.
  list->AddRectFilled(c.screen_rect.Min, c.screen_rect.Max, to_imgui(c.scrim_color));
  if (auto border = drop_border_rect(c.screen_rect)) {
    paint_dashed_rounded_rect(list, *border, 12.0f, 8.0f, 6.0f, c.reference_mode ? 1.6f : 1.25f,
                              c.border_color);
  }
  const ImVec2 size = drop_card_size(c.screen_rect.GetWidth(), !c.name.empty());
  const ImVec2 centre = c.screen_rect.GetCenter();
  const ImRect card(centre.x - size.x * 0.5f, centre.y - size.y * 0.5f, centre.x + size.x * 0.5f,
                    centre.y + size.y * 0.5f);
  CardStyle style;
  style.fill = fade(t.notification_panel_background_color, f);
  style.stroke = {c.reference_mode ? 1.5f : 1.0f,
                  fade(c.accent, (c.reference_mode ? 0.9f : 0.55f) * f)};
  style.radius = 10.0f;
  style.shadow_offset = {0.0f, 10.0f};
  style.shadow_blur = 28.0f;
  style.shadow = fade(t.popup_shadow_color, f);
  paint_card_frame(list, card.Min, card.Max, style);

  // The column, centred horizontally and vertically in the card's inner area.
  const FontRef glyph_font = ui_font(FontFamily::Icon, 30.0f);
  const FontRef title_font = ui_font(FontFamily::Proportional, 14.0f);
  const FontRef name_font = ui_font(FontFamily::Monospace, 12.0f);
  const FontRef small_font = ui_font(FontFamily::Proportional, 12.0f);
  const float glyph_h = measure(glyph_font, c.glyph).y;
  const float title_h = measure(title_font, c.title).y;
  const ImVec2 name_s = measure(name_font, c.name);
  const float pill_h = name_s.y + 6.0f;
  const float line_h = measure(small_font, c.detail).y;
  // This sum must match the steps by which `y` advances below; a gap changed in one place only
  // would push the column off centre.
  float h = glyph_h + 8.0f + title_h + 7.0f + line_h;
  if (!c.name.empty()) h += 6.0f + pill_h;
  const float cx = centre.x;
  // The column starts at least 18 points below the card's top. One 130 high in a 160 card would be
  // centred at 15, so it moves to 18 and any excess goes towards the bottom.
  float y = std::round(card.Min.y + std::max((size.y - h) * 0.5f, 18.0f));
  text_centred(list, glyph_font, cx, y, c.glyph_color, c.glyph);
  y += glyph_h + 8.0f;
  text_centred(list, title_font, cx, y,
               c.reference_mode ? fade(c.accent, f) : fade(t.text_strong, f), c.title);
  y += title_h;
  if (!c.name.empty()) {
    y += 6.0f;
    const float inner_w = size.x - 48.0f;
    // The name plus 10 points on each side, limited to the card less 24 on each side: in a 408
    // card, a name 400 wide gets a pill of 360.
    const float pill_w = std::min(name_s.x + 20.0f, inner_w);
    const ImVec2 p0{std::round(cx - pill_w * 0.5f), y};
    const ImVec2 p1{p0.x + pill_w, y + pill_h};
    list->AddRectFilled(p0, p1, to_imgui(fade(c.accent, (c.reference_mode ? 0.20f : 0.14f) * f)),
                        6.0f);
    list->AddRect(p0, p1, to_imgui(fade(c.accent, (c.reference_mode ? 0.65f : 0.40f) * f)), 6.0f, 0,
                  1.0f);
    // The name stays centred even when too long, so clipping cuts both of its ends rather than
    // letting it run over the pill's padding.
    list->PushClipRect({p0.x + 10.0f, p0.y}, {p1.x - 10.0f, p1.y}, true);
    text_centred(list, name_font, cx, y + 3.0f, fade(t.text_strong, f), c.name);
    list->PopClipRect();
    y += pill_h;
  }
  y += 7.0f;
  if (c.reference_mode) {
    // The spaces are measured with the text and so form the badge's side padding. Badge and
    // remainder are measured apart but centred as one line.
    const std::string badge = " Shift 已按住 ";
    const std::string rest = "  " + c.detail;
    const float bw = measure(small_font, badge).x;
    const float rw = measure(small_font, rest).x;
    float x = std::round(cx - (bw + rw) * 0.5f);
    list->AddRectFilled({x, y}, {x + bw, y + line_h}, to_imgui(fade(c.accent, f)), 3.0f);
    // Picked from the unfaded accent, so the choice between white and dark cannot change during
    // the fade.
    list->AddText(small_font.font, small_font.size, {x, y},
                  to_imgui(fade(drop_badge_text_colour(c.accent), f)), badge.c_str());
    x += bw;
    list->AddText(small_font.font, small_font.size, {x, y}, to_imgui(fade(c.accent, f)),
                  rest.c_str());
  } else {
    text_centred(list, small_font, cx, y, fade(t.text_muted, f), c.detail);
  }
  ImGui::End();
}

void show_file_drop_overlay(App& app) {
  ImGuiContext* ctx = ImGui::GetCurrentContext();
  UiState& state = ui_state(ctx);
  BoolAnimation& anim = state.animations[ImHashStr(kFileDropOverlayAnimId)];
  const double now = ctx->Time;
  // Linear in time from `from`, up or down by target, and clamped so it rests at its end. With a
  // fade of 0.12 s, falling from 0.4 gives 0.15 after 0.03 s.
  const auto value_at = [&](double time) {
    const float run = static_cast<float>(time - anim.started_at) / kFileDropFadeSeconds;
    return std::clamp(anim.target ? anim.from + run : anim.from - run, 0.0f, 1.0f);
  };
  const bool over = app.drag_items_over;
  if (over != anim.target) {
    // Must be read before target and start time change, because value_at uses all three. A
    // reversal halfway then continues from the level on screen instead of jumping.
    anim.from = value_at(now);
    anim.target = over;
    anim.started_at = now;
  }
  if (app.drag_items_dropped) {
    // A drop without a reported hover: the card shows at once, then fades out.
    anim.from = 1.0f;
    // With the target off, the fade runs down from 1; with it on, the clamp holds it at 1.
    anim.started_at = now;
  }
  const float fade_now = value_at(now);
  if (fade_now <= 0.01f) return;
  if (over) {
    app_ui(app).request_repaint(std::chrono::milliseconds(25));
  } else {
    request_repaint(ctx);
  }
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  const DesignTokens& t = design_tokens();
  std::optional<Rgb> compare_ref;
  if (auto it = app.layer_colours.find("CompareRef"); it != app.layer_colours.end()) {
    compare_ref = it->second;
  }
  // While nothing hovers (fading out) the first variant is shown, without a name.
  static const std::vector<std::filesystem::path> kNone;
  const FileDropOverlayContent content = file_drop_overlay_content(
      over ? app.drag_items : kNone, app.drag_shift_latch || ImGui::GetIO().KeyShift,
      app.board != nullptr, ImRect({0.0f, 0.0f}, display), fade_now, shown_theme() == Theme::Dark,
      t.button_blue.fill, compare_ref);
  file_drop_overlay_window(content);
}

}  // namespace kv::ui
