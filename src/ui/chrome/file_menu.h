#pragma once
// The File menu (the drop-down of the top bar's brand button), its "最近打开" submenu and the
// small context menu of one row of the outliner's recent list. The bodies only raise file
// commands (run at once, or parked for the unsaved-changes prompt while a loaded board has
// unsaved changes), call the save and export operations, and set App flags; every entry but
// the frame-rate switch closes the menu. GUI thread only, inside an open ImGui popup.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <imgui.h>

#include "app/app.h"
#include "app/frame_hooks.h"
#include "app/window_runner.h"
#include "store/recent_folders.h"

namespace kv::ui {

// Where one entry of a menu was drawn this frame, by its label (for tests).
struct MenuEntryBox {
  std::string label;
  ImVec2 min;
  ImVec2 max;
};
using MenuEntryBoxes = std::vector<MenuEntryBox>;

void file_menu(App& app, const FrameHooks& hooks, WindowRunner& runner,
               MenuEntryBoxes* boxes = nullptr);

// What the recent submenu asks for in this frame.
struct RecentChoice {
  std::optional<std::filesystem::path> picked;
  bool clear = false;
};
void recent_submenu(const RecentFolders& recent, RecentChoice& choice,
                    MenuEntryBoxes* boxes = nullptr);

// "从此列表移除": writes the row's index into `removal`.
void recent_row_menu(std::optional<std::size_t>& removal, std::size_t row);

}  // namespace kv::ui
