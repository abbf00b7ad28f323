/*
 * Draws the frame's regions with plain ImGui windows: the bar with the window buttons, two side
 * panels, the central panes and the save question. side_panels has to run before central_area,
 * because the span it returns places the central window. Panel widths and the bar's move flag live
 * in ImGui's storage between frames; the content comes from the App. Clicks leave through the
 * WindowRunner or the hooks, and the bar's drag id goes back to the caller, which needs it to tell
 * a press on the bar from one on a widget.
 */
#include "ui/frame/plain_panes.h"

#include <fmt/format.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "ui/canvas/viewport_ui.h"
#include "ui/frame/frame_layout.h"
#include "ui/theme/theme_state.h"
#include "ui/widgets/buttons.h"

namespace kv::ui {

namespace {

// Position and size are set anew each frame, so nothing is saved, and a click does not raise such
// a window over those in front of it.
constexpr ImGuiWindowFlags kFixedPanel = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                         ImGuiWindowFlags_NoBringToFrontOnFocus |
                                         ImGuiWindowFlags_NoSavedSettings;

constexpr float kWindowButtonWidth = 38.0f;

// One window button, right to left from `right`; returns whether it was clicked.
bool window_button(const char* id, float right, const char* glyph, ImU32 hover_fill,
                   ImU32 glyph_colour, ImU32 hover_glyph_colour, bool* hovered_out) {
  const ImVec2 min{right - kWindowButtonWidth, 0.0f};
  ImGui::SetCursorScreenPos(min);
  const bool clicked = ImGui::InvisibleButton(id, {kWindowButtonWidth, kTopBarHeight});
  // OR-ed into the caller's flag below, so one bool tells after three calls whether the pointer is
  // on a window button.
  const bool hovered = ImGui::IsItemHovered();
  *hovered_out = *hovered_out || hovered;
  ImDrawList* list = ImGui::GetWindowDrawList();
  const ImVec2 max{right, kTopBarHeight};
  if (hovered) list->AddRectFilled(min, max, hover_fill);
  paint_icon_glyph(list, min, max, glyph, from_imgui(hovered ? hover_glyph_colour : glyph_colour));
  return clicked;
}

// Paints only and submits no widget, so the caller can put content over it. The order is the
// layering: body, title strip, divider, border, then label; a border drawn earlier would be
// covered by the fills.
void pane(const char* glyph, const char* title, ImVec2 min, ImVec2 max) {
  const DesignTokens& t = design_tokens();
  ImDrawList* list = ImGui::GetWindowDrawList();
  const ImVec2 strip_max{max.x, min.y + kPaneTitleHeight};
  list->AddRectFilled(min, max, canvas_clear_colour(), 6.0f);
  list->AddRectFilled(min, strip_max, to_imgui(t.panel_bg_color), 6.0f,
                      ImDrawFlags_RoundCornersTop);
  list->AddLine({min.x, strip_max.y}, strip_max, to_imgui(t.divider_stroke.color),
                std::max(t.divider_stroke.width, 1.0f));
  list->AddRect(min, max, to_imgui(t.divider_stroke.color), 6.0f, 0,
                std::max(t.divider_stroke.width, 1.0f));
  const std::string label = icon_text(glyph, title);
  const ImVec2 size = ImGui::CalcTextSize(label.c_str());
  list->AddText({min.x + 10.0f, min.y + (kPaneTitleHeight - size.y) * 0.5f},
                to_imgui(t.text_strong), label.c_str());
}

// The start page's invitation, centred in the pane's body; true when its button was clicked.
bool start_page(const App& app, ImVec2 min, ImVec2 max) {
  const DesignTokens& t = design_tokens();
  const char* lines[] = {"拖入 Gerber 文件夹，或点击下方打开",
                         "支持 RS-274X / X2 · Excellon 钻孔 · ZIP · .ovproj 工程"};
  const std::string button = icon_text("\uE256", "打开 Gerber 文件夹 (Ctrl+O)");
  const float cx = std::round((min.x + max.x) * 0.5f);
  // Starts 40 points above the middle of the area below the title strip. With min.y 42 and max.y
  // 714 the middle is 393 and the first line goes at 353.
  float y = std::round((min.y + kPaneTitleHeight + max.y) * 0.5f) - 40.0f;
  ImDrawList* list = ImGui::GetWindowDrawList();
  for (int i = 0; i < 2; ++i) {
    const ImVec2 size = ImGui::CalcTextSize(lines[i]);
    list->AddText({cx - size.x * 0.5f, y}, to_imgui(i == 0 ? t.text_strong : t.text_muted),
                  lines[i]);
    y += size.y + (i == 0 ? 4.0f : 14.0f);
  }
  const ImVec2 button_size = ImGui::CalcTextSize(button.c_str());
  ImGui::SetCursorScreenPos({cx - button_size.x * 0.5f - 10.0f, y});
  ImGui::PushStyleColor(ImGuiCol_Button, to_imgui(t.button_blue.fill));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, to_imgui(t.button_blue.fill_hovered));
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, to_imgui(t.button_blue.fill_pressed));
  ImGui::PushStyleColor(ImGuiCol_Text, to_imgui(t.button_blue.text));
  const bool clicked = ImGui::Button(button.c_str(), {button_size.x + 20.0f, 0.0f});
  ImGui::PopStyleColor(4);
  if (app.load_message) {
    const float width = 380.0f;
    ImGui::SetCursorScreenPos({cx - width * 0.5f, ImGui::GetCursorScreenPos().y + 8.0f});
    // The wrap position is relative to the window, unlike the screen position just set, hence
    // GetCursorPosX after the cursor has moved.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
    ImGui::PushStyleColor(ImGuiCol_Text, to_imgui(t.error_fg_color));
    ImGui::TextUnformatted(app.load_message->c_str());
    ImGui::PopStyleColor();
    ImGui::PopTextWrapPos();
  }
  return clicked;
}

// The 2-D canvas in a pane's body, below its title strip and inside its border.
void canvas_pane_body(App& app, ImVec2 min, ImVec2 max, const FrameHooks& hooks,
                      WindowRunner* runner) {
  // One point is left free on each side so that the canvas does not cover the pane's border or the
  // strip's divider.
  viewport_ui(app, {min.x + 1.0f, min.y + kPaneTitleHeight + 1.0f}, {max.x - 1.0f, max.y - 1.0f},
              hooks, runner);
}

}  // namespace

// Gives no lines without a board, otherwise two to five: layers and pads are always reported,
// apertures only with pads, outline size and summary only when present.
std::vector<std::string> board_summary_lines(const App& app) {
  std::vector<std::string> lines;
  if (!app.board) return lines;
  const Board& b = *app.board;
  // Layers are the files read as Gerber or Excellon; a README or licence in the folder is not.
  const auto layer_count = std::count_if(b.layers.begin(), b.layers.end(), [](const auto& l) {
    return l.file_kind == FileKind::Gerber || l.file_kind == FileKind::Excellon;
  });
  lines.push_back(fmt::format("图层：{} 个", layer_count));
  // Both sides must be empty to count as not extracted; a board with pads on one side reports 0
  // for the other.
  if (b.top_pads.empty() && b.bottom_pads.empty()) {
    lines.emplace_back("焊盘：尚未提取");
  } else {
    lines.push_back(
        fmt::format("焊盘：顶面 {} · 底面 {}", b.top_pads.size(), b.bottom_pads.size()));
    lines.push_back(fmt::format("开孔：顶面 {} · 底面 {}", app.top_apertures.size(),
                                app.bottom_apertures.size()));
  }
  if (bbox_valid(b.bbox)) {
    lines.push_back(fmt::format("外形：{:.2f} × {:.2f} mm", b.bbox.max_x - b.bbox.min_x,
                                b.bbox.max_y - b.bbox.min_y));
  }
  if (b.summary) lines.push_back(*b.summary);
  return lines;
}

// Draws into the current window, so it must be called between that window's Begin and End. A
// running job comes first and the status follows after four spaces; with neither, nothing is
// drawn.
void canvas_status_line(const App& app, ImVec2 min, ImVec2 max) {
  const DesignTokens& t = design_tokens();
  std::string line;
  if (app.load_job) line = "后台处理中：" + app.load_job->tags.label;
  if (app.status) line = line.empty() ? *app.status : line + "    " + *app.status;
  if (line.empty()) return;
  const float h = ImGui::GetTextLineHeight();
  ImDrawList* list = ImGui::GetWindowDrawList();
  list->PushClipRect(min, max, true);
  list->AddText({min.x + 10.0f, max.y - h - 8.0f}, to_imgui(t.text_default), line.c_str());
  list->PopClipRect();
}

ImU32 canvas_clear_colour() {
  return shown_theme() == Theme::Light ? ImGui::GetColorU32(ImVec4(0.92f, 0.93f, 0.95f, 1.0f))
                                       : ImGui::GetColorU32(ImVec4(0.068f, 0.072f, 0.082f, 1.0f));
}

ImGuiID top_bar(App& app, WindowRunner& runner, bool maximised, bool resize_pressed) {
  const DesignTokens& t = design_tokens();
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  ImGui::SetNextWindowPos({0.0f, 0.0f});
  ImGui::SetNextWindowSize({display.x, kTopBarHeight});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {kTopBarLeftMargin, 0.0f});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, to_imgui(t.top_bar_color));
  ImGui::Begin("kv_top_bar", nullptr, kFixedPanel | ImGuiWindowFlags_NoScrollWithMouse);
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(3);

  // The whole bar senses the pointer, its padding too.
  ImGui::PushClipRect({0.0f, 0.0f}, {display.x, kTopBarHeight}, false);
  // The drag area first: every later control takes the pointer over it.
  ImGui::SetCursorScreenPos({0.0f, 0.0f});
  ImGui::InvisibleButton("kv_top_bar_drag", {display.x, kTopBarHeight});
  ImGui::SetItemAllowOverlap();
  const ImGuiID drag_id = ImGui::GetItemID();
  const bool drag_hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenOverlapped);
  const bool drag_active = ImGui::IsItemActive();

  ImDrawList* list = ImGui::GetWindowDrawList();
  const float text_h = ImGui::GetTextLineHeight();
  list->AddText({kTopBarLeftMargin, (kTopBarHeight - text_h) * 0.5f}, to_imgui(t.text_strong),
                kWindowTitle);

  bool over_button = false;
  // Moves left by 38 points a button: at 1280 wide, close takes 1242 to 1280, maximise 1204 to
  // 1242 and minimise 1166 to 1204.
  float right = display.x;
  if (window_button("kv_window_close", right, "\uE4F6",
                    to_imgui(t.windows_close_button_hover_color), to_imgui(t.text_default),
                    IM_COL32_WHITE, &over_button)) {
    runner.close();
  }
  right -= kWindowButtonWidth;
  if (window_button("kv_window_maximise", right, maximised ? "\uE1CE" : "\uE45E",
                    to_imgui(t.button_ghost.fill_hovered), to_imgui(t.text_default),
                    to_imgui(t.text_strong), &over_button)) {
    runner.maximise(!maximised);
  }
  right -= kWindowButtonWidth;
  if (window_button("kv_window_minimise", right, "\uE32A", to_imgui(t.button_ghost.fill_hovered),
                    to_imgui(t.text_default), to_imgui(t.text_strong), &over_button)) {
    runner.minimise();
  }
  list->AddLine({0.0f, kTopBarHeight - 0.5f}, {display.x, kTopBarHeight - 0.5f},
                to_imgui(t.divider_stroke.color), std::max(t.divider_stroke.width, 1.0f));
  ImGui::PopClipRect();

  // A move starts once per press, when the pointer has moved while pressed on the bar.
  ImGuiStorage* storage = ImGui::GetStateStorage();
  // Kept in the bar window's own storage, the flag outlives the frame. It is cleared while the
  // drag area is not held and set by the first move or resize, so one press calls begin_move at
  // most once. IsMouseDragging waits for ImGui's drag threshold, so a slightly shaky click moves
  // nothing.
  const ImGuiID moving_key = ImGui::GetID("kv_top_bar_moving");
  if (!drag_active) {
    storage->SetBool(moving_key, false);
  } else if (resize_pressed) {
    storage->SetBool(moving_key, true);  // this press resizes: it does not also move
  } else if (!storage->GetBool(moving_key) && ImGui::IsMouseDragging(0)) {
    storage->SetBool(moving_key, true);
    runner.begin_move();
  }
  // A double click on the bar toggles maximise; `over_button` excludes one that lands on a window
  // button, which acts by itself.
  if (drag_hovered && !over_button && ImGui::IsMouseDoubleClicked(0)) runner.maximise(!maximised);
  ImGui::End();
  (void)app;
  return drag_id;
}

namespace {

// A side panel: a fixed window whose inner edge is a splitter that drags its width within its
// range. The width lives in the GUI context's memory for the run of the program.
struct SidePanel {
  // Serves as window name and as key of the stored width, so it must differ between panels.
  const char* id;
  bool right;  // anchored to the right edge of the window
  float default_width;
  float min_width;
  float max_width;
};

constexpr float kSplitterWidth = 4.0f;  // inside the panel's inner edge

// Draws the panel with `body`; returns its inner edge's x.
template <class Body>
float side_panel(const SidePanel& p, Body&& body) {
  const DesignTokens& t = design_tokens();
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  const float h = std::max(display.y - kTopBarHeight, 1.0f);
  // Fetched before Begin, so this is the storage of the window current outside the panel, and both
  // panels share it; the keys have to keep them apart.
  ImGuiStorage* memory = ImGui::GetStateStorage();
  const ImGuiID width_key = ImGui::GetID(p.id);
  float width =
      clamp_panel_width(memory->GetFloat(width_key, p.default_width), p.min_width, p.max_width);
  const float x = p.right ? display.x - width : 0.0f;
  ImGui::SetNextWindowPos({x, kTopBarHeight});
  ImGui::SetNextWindowSize({width, h});
  ImGui::Begin(p.id, nullptr,
               ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize |
                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBringToFrontOnFocus |
                   ImGuiWindowFlags_NoSavedSettings);
  body();
  // Taken before the splitter changes `width`, so the returned edge matches the window as placed
  // in this frame; a drag shows in the next one.
  const float edge = p.right ? x : x + width;
  ImGui::PushClipRect({x, kTopBarHeight}, {x + width, display.y}, false);
  ImGui::SetCursorScreenPos({p.right ? edge : edge - kSplitterWidth, kTopBarHeight});
  ImGui::InvisibleButton("kv_panel_splitter", {kSplitterWidth, h});
  if (ImGui::IsItemHovered() || ImGui::IsItemActive()) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
  }
  // This id is seeded by the panel's window, so the same string gives each panel its own key.
  const ImGuiID press_key = ImGui::GetID("kv_panel_width_at_press");
  if (ImGui::IsItemActivated()) memory->SetFloat(press_key, width);
  if (ImGui::IsItemActive()) {
    const ImGuiIO& io = ImGui::GetIO();
    const float dx = io.MousePos.x - io.MouseClickedPos[0].x;
    // Adds the whole movement since the press to the width at the press, rather than summing
    // steps, so the edge meets the pointer again after an overshoot. From 268, moving 200 points
    // to the right stops at 390, and going back to 50 gives 318. For the right panel the sign
    // turns: moving left widens it.
    width = clamp_panel_width(memory->GetFloat(press_key, width) + (p.right ? -dx : dx),
                              p.min_width, p.max_width);
  }
  const float line_x = p.right ? edge + 0.5f : edge - 0.5f;
  ImGui::GetWindowDrawList()->AddLine({line_x, kTopBarHeight}, {line_x, display.y},
                                      to_imgui(t.divider_stroke.color));
  ImGui::PopClipRect();
  ImGui::End();
  memory->SetFloat(width_key, width);
  return edge;
}

}  // namespace

CentralSpan side_panels(App& app) {
  const DesignTokens& t = design_tokens();
  CentralSpan span{0.0f, ImGui::GetIO().DisplaySize.x};
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, to_imgui(t.panel_bg_color));
  if (app.show_left_panel) {
    span.x0 =
        side_panel({"kv_left_outliner", false, kLeftPanelWidth, kLeftPanelMin, kLeftPanelMax}, [&] {
          if (!app.board) return;
          for (const LayerRecord& layer : app.board->layers) {
            ImGui::TextUnformatted(layer.name.c_str());
          }
        });
  }
  if (app.open_right_panel_request) app.open_right_panel_request = false;
  if (app.show_right_panel) {
    span.x1 = side_panel(
        {"kv_right_inspector", true, kRightPanelWidth, kRightPanelMin, kRightPanelMax}, [&] {
          if (!app.board) return;
          ImGui::PushTextWrapPos(0.0f);
          for (const std::string& line : board_summary_lines(app)) {
            ImGui::TextUnformatted(line.c_str());
          }
          ImGui::PopTextWrapPos();
        });
  }
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(2);
  // In a narrow window the panels overlap: at 500 points wide the left one ends at 268 and the
  // right one starts at 170. The span then collapses to 268..268 instead of turning negative, and
  // central_area widens it to one point.
  if (span.x1 < span.x0) span.x1 = span.x0;
  return span;
}

void central_area(App& app, CentralSpan span, const FrameHooks& hooks, WindowRunner* runner) {
  const DesignTokens& t = design_tokens();
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  ImGui::SetNextWindowPos({span.x0, kTopBarHeight});
  ImGui::SetNextWindowSize(
      {std::max(span.x1 - span.x0, 1.0f), std::max(display.y - kTopBarHeight, 1.0f)});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {kCentralMargin, kCentralMargin});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, to_imgui(t.top_bar_color));
  ImGui::Begin("kv_central", nullptr, kFixedPanel | ImGuiWindowFlags_NoScrollWithMouse);
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(3);
  // With a 1280 × 720 window and both panels at their default widths the span is 268..950, so the
  // panes fill 274..944 by 42..714.
  const ImVec2 min{span.x0 + kCentralMargin, kTopBarHeight + kCentralMargin};
  const ImVec2 max{span.x1 - kCentralMargin, display.y - kCentralMargin};
  if (!app.board) {
    pane("\uE464", "2D 视口", min, max);
    // The start page's button opens the folder dialog at once (nothing loaded to lose).
    if (start_page(app, min, max) && hooks.run_file_command) {
      hooks.run_file_command(app, FileCommand{FileCommandKind::OpenFolderDialog, {}}, runner);
    }
  } else if (app.view_mode == 2) {
    // For 274..944 each pane is 332 points wide: 274..606 and 612..944.
    const SplitPanes panes = split_panes(min.x, max.x);
    pane("\uE464", "2D 视图", {panes.left.min, min.y}, {panes.left.max, max.y});
    pane("\uE1DA", "3D 纵深", {panes.right.min, min.y}, {panes.right.max, max.y});
    canvas_pane_body(app, {panes.left.min, min.y}, {panes.left.max, max.y}, hooks, runner);
  } else if (app.view_mode == 1) {
    pane("\uE1DA", "3D 纵深", min, max);
  } else {
    // Any view mode other than 1 and 2 ends up here.
    pane("\uE464", "2D 视图", min, max);
    canvas_pane_body(app, min, max, hooks, runner);
  }
  // Comes last so that its text lies over the panes' fills; in the split view it spans both panes.
  canvas_status_line(app, min, max);
  ImGui::End();
}

// Keeps an ImGui modal in step with app.pending_command, which alone decides whether the question
// is up: a command without a popup opens one, a popup without a command is closed.
void unsaved_prompt(App& app, bool escape_pressed, const FrameHooks& hooks, WindowRunner* runner) {
  // ImGui hashes the id from ### on, so the title before it can change without making another
  // popup.
  constexpr const char* kPopup = "当前工程有未保存的修改###kv_unsaved_confirm_modal";
  if (app.pending_command && escape_pressed) app.pending_command.reset();
  if (!app.pending_command) {
    // Dropped this frame (or elsewhere): close the modal ImGui still holds open.
    if (ImGui::IsPopupOpen(kPopup) && ImGui::BeginPopupModal(kPopup)) {
      // Works only between the popup's Begin and End, hence the BeginPopupModal just to close it.
      ImGui::CloseCurrentPopup();
      ImGui::EndPopup();
    }
    return;
  }
  if (!ImGui::IsPopupOpen(kPopup)) ImGui::OpenPopup(kPopup);
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  ImGui::SetNextWindowPos({display.x * 0.5f, display.y * 0.5f}, ImGuiCond_Always, {0.5f, 0.5f});
  // False means nothing was begun, so EndPopup must not be called.
  if (!ImGui::BeginPopupModal(kPopup, nullptr,
                              ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove |
                                  ImGuiWindowFlags_NoSavedSettings)) {
    return;
  }
  const bool exit = app.pending_command->kind == FileCommandKind::Exit;
  ImGui::TextUnformatted(exit ? "退出软件前，是否将当前的开孔与工艺修改保存为工程文件 (.ovproj)？"
                              : "打开新资料将替换当前工作区，是否先保存当前的开孔与工艺修改？");
  ImGui::Spacing();
  std::optional<PromptAnswer> answer;
  if (ImGui::Button(exit ? "保存并退出" : "保存并继续")) answer = PromptAnswer::Save;
  ImGui::SameLine();
  if (ImGui::Button(exit ? "不保存退出" : "不保存")) answer = PromptAnswer::Discard;
  ImGui::SameLine();
  if (ImGui::Button("取消")) answer = PromptAnswer::Cancel;
  if (answer && hooks.answer_unsaved_prompt) hooks.answer_unsaved_prompt(app, *answer, runner);
  // Looks again after the hook, which receives the App and may have cleared the command; the popup
  // then closes in the same frame. If the command is still there, the prompt stays up.
  if (!app.pending_command) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

}  // namespace kv::ui
