/*
 * Computes where an in-app window stands on the screen and handles the title-bar input that moves
 * or maximises it. The drag bar and the maximise button write a record in ui_state under the
 * window's id, and window_rect reads it back through modal_drag_offset and temp_flag. The drag
 * offset is clamped when a drag stores it and again when a placement uses it, so a change of
 * screen or window size in between cannot push the window out of range.
 */
#include "ui/widgets/window_frame.h"

#include <algorithm>

#include <imgui_internal.h>

#include "ui/theme/icon_roles.h"
#include "ui/theme/theme_state.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/text_helpers.h"
#include "ui/widgets/widget_frame.h"

namespace kv::ui {
namespace {

// Farthest the window's centre may move from the screen's centre on each axis. On a screen 1000
// wide a window 600 wide gets (1000 - 600) / 2 - 8 = 192. A window too large for the screen gets 0
// and stays centred, which also keeps the clamp bounds in order.
ImVec2 room(ImVec2 screen_min, ImVec2 screen_max, float width, float height) {
  return {std::max((screen_max.x - screen_min.x - width) * 0.5f - kDragMargin, 0.0f),
          std::max((screen_max.y - screen_min.y - height) * 0.5f - kDragMargin, 0.0f)};
}

ImVec2 clamp_offset(ImVec2 offset, ImVec2 r) {
  return {std::clamp(offset.x, -r.x, r.x), std::clamp(offset.y, -r.y, r.y)};
}

// The drag handle's rectangle: from the cursor over the available width, clipped.
ImRect drag_bar_rect(float bar_height) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImVec2 pos = window->DC.CursorPos;
  ImRect bb(pos,
            ImVec2(pos.x + std::max(ImGui::GetContentRegionAvail().x, 0.0f), pos.y + bar_height));
  bb.ClipWith(window->ClipRect);
  return bb;
}

void drag_bar(ImGuiID id, float bar_height, ImVec2 screen_min, ImVec2 screen_max, float width,
              float height, bool maximisable) {
  ImGuiContext* ctx = ImGui::GetCurrentContext();
  const ImRect bb = drag_bar_rect(bar_height);
  // Seeding with the window id gives each window's bar its own item id, while the stored record
  // stays under the window id itself.
  const ImGuiID item = ImHashStr("kv_drag_bar", 0, id);
  const Response r = interact_rect(bb.Min, bb.Max, Sense::Click, item, false);
  ImGui::SetItemAllowOverlap();  // title-bar buttons drawn after it take the pointer first
  WindowFrameMemory& mem = ui_state(ctx).windows[id];
  // The return after the toggle keeps this frame's mouse movement from also changing the offset.
  if (maximisable && r.hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
    mem.maximised = !mem.maximised.value_or(false);
    return;
  }
  // The offset stays untouched while maximised, so restoring puts the window back where it was.
  if (maximisable && mem.maximised.value_or(false)) return;
  if (r.pressed && ImGui::IsItemActive()) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeAll);  // ImGui's nearest to "grabbing"
    const ImVec2 delta = ctx->IO.MouseDelta;
    if (delta.x != 0.0f || delta.y != 0.0f) {
      const ImVec2 old = mem.drag_offset.value_or(ImVec2(0.0f, 0.0f));
      // Storing the clamped sum means no overshoot builds up: with 192 of room, 190 plus a
      // movement of 10 stores 192, and moving back by 10 gives 182 at once.
      mem.drag_offset = clamp_offset(ImVec2(old.x + delta.x, old.y + delta.y),
                                     room(screen_min, screen_max, width, height));
    }
  } else if (r.hovered) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);  // "grab"
  }
}

}  // namespace

// Seed 0 instead of the current id stack gives the same id wherever it is computed.
ImGuiID window_frame_id(std::string_view drag_id) {
  return ImHashStr(drag_id.data(), drag_id.size(), 0);
}

// Without a stored offset the window is centred. On a screen from 0 to 1000, a width of 600 with
// an offset of 50 gives a centre of 550 and edges at 250 and 850.
WindowPlacement fixed_window_rect(ImGuiContext* ctx, ImGuiID id, ImVec2 screen_min,
                                  ImVec2 screen_max, float width, float height) {
  const ImVec2 offset = clamp_offset(modal_drag_offset(ctx, id).value_or(ImVec2(0.0f, 0.0f)),
                                     room(screen_min, screen_max, width, height));
  const ImVec2 centre((screen_min.x + screen_max.x) * 0.5f + offset.x,
                      (screen_min.y + screen_max.y) * 0.5f + offset.y);
  return {{width, height},
          {centre.x - width * 0.5f, centre.y - height * 0.5f},
          {centre.x + width * 0.5f, centre.y + height * 0.5f}};
}

WindowPlacement window_rect(ImGuiContext* ctx, ImGuiID id, ImVec2 screen_min, ImVec2 screen_max,
                            float width, float height) {
  // Maximised, the requested size and the offset are ignored: a screen from 0 to 1000 gives edges
  // at 16 and 984, a size of 968.
  if (temp_flag(ctx, id).value_or(false)) {
    const ImVec2 a(screen_min.x + kMaximisedInset, screen_min.y + kMaximisedInset);
    const ImVec2 b(screen_max.x - kMaximisedInset, screen_max.y - kMaximisedInset);
    return {{b.x - a.x, b.y - a.y}, a, b};
  }
  return fixed_window_rect(ctx, id, screen_min, screen_max, width, height);
}

void window_drag_bar(ImGuiID id, float bar_height, ImVec2 screen_min, ImVec2 screen_max,
                     float width, float height) {
  drag_bar(id, bar_height, screen_min, screen_max, width, height, false);
}

void window_drag_bar_maximisable(ImGuiID id, float bar_height, ImVec2 screen_min, ImVec2 screen_max,
                                 float width, float height) {
  drag_bar(id, bar_height, screen_min, screen_max, width, height, true);
}

void window_maximise_button(ImGuiID id) {
  ImGuiContext* ctx = ImGui::GetCurrentContext();
  const DesignTokens& t = design_tokens();
  const Response r = allocate_widget({kMaximiseButtonSize, kMaximiseButtonSize}, Sense::Click,
                                     ImHashStr("kv_maximise", 0, id));
  WindowFrameMemory& mem = ui_state(ctx).windows[id];
  const bool maximised = mem.maximised.value_or(false);
  ImDrawList* list = ImGui::GetWindowDrawList();
  if (r.hovered) {
    list->AddRectFilled(r.min, r.max,
                        to_imgui(r.pressed ? t.list_item_active_bg : t.list_item_hovered_bg), 4.0f);
  }
  hover_tooltip(maximised ? "还原窗口大小（也可双击标题栏）" : "放大全屏（也可双击标题栏）");
  const Galley g = layout_text(maximised ? kIconRestore : kIconMaximise,
                               ui_font(FontFamily::Icon, kMaximiseGlyphSize),
                               r.hovered ? t.text_strong : t.text_muted);
  // The middle of the glyph's ink, not of its layout box, is put on the button's centre, so uneven
  // space around the glyph does not shift it.
  if (!g.ink_empty) {
    const ImVec2 c((r.min.x + r.max.x) * 0.5f, (r.min.y + r.max.y) * 0.5f);
    const ImVec2 ink((g.ink_min.x + g.ink_max.x) * 0.5f, (g.ink_min.y + g.ink_max.y) * 0.5f);
    paint_galley(list, ImVec2(c.x - ink.x, c.y - ink.y), g);
  }
  // Negates the value read before drawing, so the icon and tooltip change on the next call.
  if (r.clicked) mem.maximised = !maximised;
}

std::optional<ImVec2> modal_drag_offset(ImGuiContext* ctx, ImGuiID id) {
  const UiState& s = ui_state(ctx);
  // find instead of operator[] keeps a mere question from creating a record; an unknown window
  // reads as having no offset.
  const auto it = s.windows.find(id);
  return it == s.windows.end() ? std::nullopt : it->second.drag_offset;
}

std::optional<bool> temp_flag(ImGuiContext* ctx, ImGuiID id) {
  const UiState& s = ui_state(ctx);
  const auto it = s.windows.find(id);
  return it == s.windows.end() ? std::nullopt : it->second.maximised;
}

void forget_modal_drag_offset(ImGuiContext* ctx, ImGuiID id) {
  UiState& s = ui_state(ctx);
  const auto it = s.windows.find(id);
  // The maximised flag is left as it is, so a window closed while maximised is still maximised
  // when it reopens.
  if (it != s.windows.end()) it->second.drag_offset.reset();
}

}  // namespace kv::ui
