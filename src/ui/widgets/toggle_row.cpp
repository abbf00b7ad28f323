/*
 * Draws a checkbox with a label as one clickable row and flips the caller's bool on a click. The
 * string version wraps its label in an unstyled rich text and hands it to the other, which sizes
 * the row, applies the click and then paints the box and label from the updated value.
 */
#include "ui/widgets/toggle_row.h"

#include <imgui_internal.h>

#include <algorithm>

#include "ui/theme/gui_style.h"
#include "ui/theme/theme_state.h"
#include "ui/widgets/widget_frame.h"

namespace kv::ui {

Response toggle_row(bool& value, std::string_view label) {
  RichText rich;
  rich.text = std::string(label);
  return toggle_row(value, rich);
}

Response toggle_row(bool& value, const RichText& label) {
  const DesignTokens& t = design_tokens();
  const TextStyleFont body_style = gui_style().text_styles[static_cast<int>(TextStyle::Body)];
  const FontRef body = ui_font(body_style.family, body_style.size);
  ImVec2 label_size(0.0f, 0.0f);
  ImVec2 row(kToggleEmptyRowWidth, kToggleMinRowHeight);
  if (!label.text.empty()) {
    label_size = rich_text_size(label, body);
    // The row grows with a tall label but never falls below the minimum height; box and label are
    // both centred on its middle.
    row = ImVec2(label_size.x + kToggleLabelOffset, std::max(kToggleMinRowHeight, label_size.y));
  }
  Response r = allocate_widget(row, Sense::Click, widget_id("kv_toggle", label.text));
  // Handled before the visibility test, so a click reported for a clipped row still changes the
  // value. MarkItemEdited lets ImGui's own edited queries see the change too.
  if (r.clicked) {
    value = !value;
    r.changed = true;
    ImGui::MarkItemEdited(r.id);
  }
  if (!r.visible) return r;

  ImDrawList* list = ImGui::GetWindowDrawList();
  const float cy = (r.min.y + r.max.y) * 0.5f;
  const ImVec2 box_min(r.min.x, cy - kToggleBoxSize * 0.5f);
  const ImVec2 box_max(r.min.x + kToggleBoxSize, cy + kToggleBoxSize * 0.5f);
  if (value) {
    const Color32 fill = r.pressed   ? t.button_blue.fill_pressed
                         : r.hovered ? t.button_blue.fill_hovered
                                     : t.button_blue.fill;
    list->AddRectFilled(box_min, box_max, to_imgui(fill), 3.0f);
    // Maps fractions of the box to screen points, so the tick scales with the box size.
    const auto at = [&](float fx, float fy) {
      return ImVec2(box_min.x + fx * kToggleBoxSize, box_min.y + fy * kToggleBoxSize);
    };
    const ImVec2 tick[3] = {at(0.24f, 0.52f), at(0.44f, 0.72f), at(0.77f, 0.30f)};
    list->AddPolyline(tick, 3, to_imgui(t.button_blue.text), ImDrawFlags_None, 1.8f);
  } else {
    Color32 fill = t.faint_bg_color;
    Stroke stroke{1.0f, fade(t.text_muted, 0.55f)};
    if (r.pressed) {
      fill = t.list_item_active_bg;
      // The pointer may leave during a press; the accent outline then goes away while the pressed
      // fill stays.
      if (r.hovered) stroke = {1.1f, t.info_text_color};
    } else if (r.hovered) {
      fill = t.list_item_hovered_bg;
      stroke = {1.1f, t.info_text_color};
    }
    list->AddRectFilled(box_min, box_max, to_imgui(fill), 3.0f);
    // The stroke lies inside the box outline.
    const float h = stroke.width * 0.5f;
    list->AddRect(ImVec2(box_min.x + h, box_min.y + h), ImVec2(box_max.x - h, box_max.y - h),
                  to_imgui(stroke.color), 3.0f - h, ImDrawFlags_None, stroke.width);
  }
  if (!label.text.empty()) {
    const ImVec2 pos(r.min.x + kToggleLabelOffset, cy - label_size.y * 0.5f);
    // The hover colour applies only to labels that set no colour of their own.
    paint_rich_text(list, pos, label, body, r.hovered ? t.text_strong : t.text_default);
  }
  return r;
}

}  // namespace kv::ui
