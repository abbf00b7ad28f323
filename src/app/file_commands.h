#pragma once
// The file commands: opening a Gerber folder, a ZIP archive or a project file (by dialog,
// path or recent entry), saving the project, and leaving the program. Menus, shortcuts, file
// drops and the unsaved-changes prompt express their requests as a FileCommand
// (app_types.h); while a loaded board has unsaved changes they park it instead of running it,
// and the prompt decides (unsaved_prompt.h). Opening never parses fabrication data here: it
// checks the path and starts the load (file_open.h).
#include <filesystem>
#include <string>

#include "app/app_types.h"
#include "app/ui_services.h"

namespace kv {

struct App;
class WindowRunner;

// The native dialogs of the commands.
FileDialog folder_dialog();        // "选择 Gerber 文件夹"
FileDialog zip_dialog();           // "选择 Gerber ZIP 压缩包", ZIP 压缩包: zip
FileDialog open_project_dialog();  // "打开 Orvanta 工程 (.ovproj)", Orvanta 工程: ovproj, kvcm
// "保存 Orvanta 工程 (.ovproj)" (save as: "另存为 …"), Orvanta 工程: ovproj; proposes
// proposed_project_name and starts in the current project file's folder when it exists.
FileDialog save_project_dialog(const App& app, bool save_as);

// "{stem}.ovproj": the stem (name without its last extension) of the current project file,
// else of the board's source path; "project" when there is none, it is empty or it is not
// UTF-8 text.
std::string proposed_project_name(const App& app);

// Runs a command at once. `runner` is only used by Exit, which sets `exiting` and, with a
// runner, hides the window and closes it.
void run_file_command(App& app, const FileCommand& command, WindowRunner* runner = nullptr);

// How menus, shortcuts and drops start a command: parked in `pending_command` (dropping one
// parked earlier) while a board is loaded and `dirty` is set, else run at once.
void run_or_park_file_command(App& app, FileCommand command, WindowRunner* runner = nullptr);

// The folder dialog, then open_path with the chosen folder; nothing on cancel.
void open_folder_dialog(App& app);

// Loads a recent entry. An entry that no longer exists is removed from the recent list (every
// entry naming the same path), the list is written, and "「{}」路径已不存在，已从最近打开记录中
// 移除" (the entry's last component) is reported and kept as the load message.
void open_recent(App& app, const std::filesystem::path& path);

// Saves the project: to `project_path`, or to a file chosen in the save dialog when `save_as`
// is set or there is no project file yet. True when the file was written (then `dirty` is
// cleared and `project_path` is the file); every outcome but a cancelled dialog is reported.
bool save_project(App& app, bool save_as);

}  // namespace kv
