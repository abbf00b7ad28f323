/*
 * Paints soft shadows and card frames, and runs the window behind a floating card. begin_card and
 * end_card form a pair: the first opens the window and sends its content to the upper of two draw
 * channels, the second measures that content, paints the frame into the lower channel and merges
 * the two. keep_on_top collects window ids during a frame, and a context hook raises them as the
 * frame ends.
 */
#include "ui/chrome/card_area.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kv::ui {

namespace {

const ImGuiID kOnTopHookOwner = ImHashStr("kv_chrome_on_top");

struct OnTopList {
  ImGuiContext* ctx = nullptr;
  std::vector<ImGuiID> ids;
};

OnTopList& on_top_list() {
  static OnTopList list;
  return list;
}

// Raises the windows in the order they were registered, so the last id ends topmost. An id without
// a window is skipped. The list is emptied here, so a window must be registered again in each
// frame to stay on top.
void bring_front(ImGuiContext* ctx, ImGuiContextHook*) {
  OnTopList& l = on_top_list();
  if (l.ctx != ctx) return;
  for (ImGuiID id : l.ids) {
    if (ImGuiWindow* w = ImGui::FindWindowByID(id)) ImGui::BringWindowToDisplayFront(w);
  }
  l.ids.clear();
}

}  // namespace

void paint_shadow(ImDrawList* list, ImVec2 min, ImVec2 max, float radius, ImVec2 offset, float blur,
                  Color32 colour) {
  if (colour.a == 0) return;
  // A blur of 20 gives 6 rings, growing from about 0.8 to 9.2 points; the clamp keeps the count
  // within 3 and 10.
  const int steps = std::clamp(static_cast<int>(blur / 3.0f), 3, 10);
  // Each ring grows by blur / (2 steps); together their alphas make the shadow's.
  const float alpha_each = 1.0f / static_cast<float>(steps);
  for (int i = 0; i < steps; ++i) {
    const float grow = blur * 0.5f * (static_cast<float>(i) + 0.5f) / static_cast<float>(steps);
    const Color32 c = fade(colour, alpha_each * (1.0f - 0.5f * i / static_cast<float>(steps)));
    list->AddRectFilled({min.x + offset.x - grow, min.y + offset.y - grow},
                        {max.x + offset.x + grow, max.y + offset.y + grow}, to_imgui(c),
                        radius + grow);
  }
}

void paint_card_frame(ImDrawList* list, ImVec2 min, ImVec2 max, const CardStyle& s) {
  // The shadow reaches past the window, whose own clip rectangle would cut it off.
  list->PushClipRectFullScreen();
  paint_shadow(list, min, max, s.radius, s.shadow_offset, s.shadow_blur, s.shadow);
  list->AddRectFilled(min, max, to_imgui(s.fill), s.radius);
  if (s.stroke.width > 0.0f && s.stroke.color.a > 0) {
    list->AddRect(min, max, to_imgui(s.stroke.color), s.radius, 0, s.stroke.width);
  }
  list->PopClipRect();
}

void begin_card(const char* name, ImVec2 anchor, ImVec2 pivot, const CardStyle& style,
                bool interactive, const ImVec2* size) {
  ImGui::SetNextWindowPos(anchor, ImGuiCond_Always, pivot);
  if (size != nullptr) ImGui::SetNextWindowSize(*size);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, style.margin);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, {1.0f, 1.0f});
  ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                           ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings |
                           ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav;
  if (size == nullptr) flags |= ImGuiWindowFlags_AlwaysAutoResize;
  if (!interactive) flags |= ImGuiWindowFlags_NoInputs;
  ImGui::Begin(name, nullptr, flags);
  // Begin has already taken these values into the window, so they need not reach windows opened
  // inside the card.
  ImGui::PopStyleVar(3);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0.0f, 0.0f});  // cards place their own gaps
  // The content must not split this draw list's channels itself, since ImGui does not nest such
  // splits.
  ImGui::GetWindowDrawList()->ChannelsSplit(2);
  ImGui::GetWindowDrawList()->ChannelsSetCurrent(1);
}

ImRect end_card(const CardStyle& style) {
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  const ImVec2 start(w->Pos.x, w->Pos.y);
  // An auto-sized window still has the size of its earlier content here, so the rectangle comes
  // from this frame's cursor extent: content ending at x = 240 with a margin of 12 gives a right
  // edge of 252.
  const ImVec2 content_max = w->DC.CursorMaxPos;
  const ImRect rect =
      (w->Flags & ImGuiWindowFlags_AlwaysAutoResize) != 0
          ? ImRect(start, {std::max(content_max.x + style.margin.x, start.x + 1.0f),
                           std::max(content_max.y + style.margin.y, start.y + 1.0f)})
          : w->Rect();
  ImDrawList* list = ImGui::GetWindowDrawList();
  list->ChannelsSetCurrent(0);
  paint_card_frame(list, rect.Min, rect.Max, style);
  list->ChannelsMerge();
  ImGui::PopStyleVar();
  ImGui::End();
  return rect;
}

void keep_on_top(ImGuiID window_id) {
  ImGuiContext* ctx = ImGui::GetCurrentContext();
  OnTopList& l = on_top_list();
  if (l.ctx != ctx) {
    l.ctx = ctx;
    l.ids.clear();
  }
  bool registered = false;
  // Searching the context's own hook list gives each context the hook exactly once, also after a
  // switch to a new context.
  for (const ImGuiContextHook& hook : ctx->Hooks) registered |= hook.Owner == kOnTopHookOwner;
  if (!registered) {
    ImGuiContextHook hook;
    hook.Type = ImGuiContextHookType_EndFramePre;
    hook.Owner = kOnTopHookOwner;
    hook.Callback = &bring_front;
    ImGui::AddContextHook(ctx, &hook);
  }
  l.ids.push_back(window_id);
}

}  // namespace kv::ui
