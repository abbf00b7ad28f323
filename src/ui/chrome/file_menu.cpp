/*
 * Draws the File menu and its recent list and turns clicks into effects. Commands that open
 * something go through raise to run_or_park, saving goes through an optional hook, and the
 * remaining entries start the export, set App state or close the window. The submenu only fills a
 * RecentChoice, which file_menu acts on once the submenu has ended. When a caller passes `boxes`,
 * entries record their rectangles there as they are drawn.
 */
#include "ui/chrome/file_menu.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <string>

#include "app/jobs.h"
#include "ui/chrome/chrome_text.h"
#include "ui/chrome/ui_prefs_write.h"
#include "ui/theme/theme_state.h"
#include "ui/widgets/buttons.h"

namespace kv::ui {

namespace {

// Reads the rectangle of ImGui's last item, so it must follow that item before another is
// submitted.
void note(MenuEntryBoxes* boxes, std::string_view label) {
  if (boxes != nullptr) {
    boxes->push_back({std::string(label), ImGui::GetItemRectMin(), ImGui::GetItemRectMax()});
  }
}

bool entry(std::string_view glyph, std::string_view label, MenuEntryBoxes* boxes) {
  const bool chosen = ImGui::MenuItem(icon_text(glyph, label).c_str());
  note(boxes, label);
  return chosen;
}

void raise(App& app, const FrameHooks& hooks, WindowRunner& runner, FileCommandKind kind,
           std::filesystem::path path = {}) {
  run_or_park(app, hooks, FileCommand{kind, std::move(path)}, &runner);
}

}  // namespace

void file_menu(App& app, const FrameHooks& hooks, WindowRunner& runner, MenuEntryBoxes* boxes) {
  ImGui::Dummy({220.0f, 0.0f});  // the menu's least width
  if (entry("\uE256", "打开 Gerber 文件夹  Ctrl+O", boxes)) {
    raise(app, hooks, runner, FileCommandKind::OpenFolderDialog);
  }
  if (entry("\uE958", "打开 ZIP 压缩包", boxes))
    raise(app, hooks, runner, FileCommandKind::OpenZipDialog);
  RecentChoice choice;
  const bool recent_open = ImGui::BeginMenu(icon_text("\uE1A0", "最近打开").c_str());
  // Noted before the submenu adds its own items, which would replace the last item.
  note(boxes, "最近打开");
  if (recent_open) {
    recent_submenu(app.recent_folders, choice, boxes);
    ImGui::EndMenu();
  }
  // Handled after EndMenu, so the close applies to the File menu's own popup. `picked` holds a
  // copy of the path, independent of later changes to the list.
  if (choice.picked) {
    ImGui::CloseCurrentPopup();
    raise(app, hooks, runner, FileCommandKind::OpenRecent, *choice.picked);
  } else if (choice.clear) {
    ImGui::CloseCurrentPopup();
    (void)clear_recent_folders(app.recent_folders);
  }
  if (entry("\uE61E", "打开工程  Ctrl+Shift+O", boxes)) {
    raise(app, hooks, runner, FileCommandKind::OpenProjectDialog);
  }
  // The entry stands first in the condition so that it is drawn and recorded even without a hook;
  // swapping the operands would make it disappear.
  if (entry("\uE248", "保存工程  Ctrl+S", boxes) && hooks.save_project)
    hooks.save_project(app, false);
  if (entry("\uEAF4", "另存为工程  Ctrl+Shift+S", boxes) && hooks.save_project) {
    hooks.save_project(app, true);
  }
  ImGui::Separator();
  if (entry("\uEAF0", "导出开孔  Ctrl+E", boxes)) start_export_job(app);
  if (entry("\uE0F6", "新建窗口", boxes) && hooks.open_new_window) hooks.open_new_window();
  // Refers to the entry just above; an item placed between them would take over the tooltip.
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("打开一个新的独立 Orvanta 窗口，方便多工程对照");
  // The frame-rate switch shows its state: the menu stays open.
  ImGui::PushItemFlag(ImGuiItemFlags_SelectableDontClosePopup, true);
  // The glyph is chosen before the click flips the flag, so it changes in the next frame. The
  // preference is saved after the flip and so sees the new value.
  if (entry(app.show_fps ? "\uE186" : "\uE45E", "显示性能帧率 (FPS)", boxes)) {
    app.show_fps = !app.show_fps;
    save_changed_ui_pref(app, UiPref::ShowFps);
  }
  ImGui::PopItemFlag();
  ImGui::Separator();
  if (entry("\uE2CE", "关于", boxes)) app.about_open = true;
  if (entry("\uE42A", "退出", boxes)) runner.close();
}

void recent_submenu(const RecentFolders& recent, RecentChoice& choice, MenuEntryBoxes* boxes) {
  const DesignTokens& t = design_tokens();
  ImGui::Dummy({240.0f, 0.0f});  // the submenu's least width
  if (recent.empty()) {
    ImGui::PushStyleColor(ImGuiCol_Text, to_imgui(t.text_muted));
    ImGui::TextUnformatted("暂无历史记录");
    ImGui::PopStyleColor();
    return;
  }
  for (std::size_t i = 0; i < recent.size(); ++i) {
    const std::filesystem::path& path = recent[i];
    // The index keeps ImGui IDs distinct when two paths yield the same icon and label.
    ImGui::PushID(static_cast<int>(i));
    if (entry(recent_icon(path), recent_label(path), boxes)) choice.picked = path;
    // Passed through "%s" so that a percent sign in a path is not taken as a format.
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", recent_hover_text(path).c_str());
    ImGui::PopID();
  }
  ImGui::Separator();
  if (ImGui::MenuItem("清空历史记录")) choice.clear = true;
  note(boxes, "清空历史记录");
}

void recent_row_menu(std::optional<std::size_t>& removal, std::size_t row) {
  if (ImGui::MenuItem("从此列表移除")) removal = row;
}

}  // namespace kv::ui
