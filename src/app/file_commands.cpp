/*
 * Turns file commands into dialogs, load starts and project saves. A command from the interface
 * enters through run_or_park_file_command, which either stores it in app.pending_command or passes
 * it to run_file_command. Opening ends in open_path, open_project or start_load_job, while saving
 * writes synchronously and reports its result as a status. The board, dirty and project_path
 * fields of the App decide whether a command waits and where a save goes.
 */
#include "app/file_commands.h"

#include <fmt/format.h>

#include "app/app.h"
#include "app/file_open.h"
#include "app/jobs.h"
#include "app/project_state.h"
#include "app/status.h"
#include "app/window_runner.h"
#include "store/document_io.h"
#include "store/project.h"
#include "store/recent_folders.h"

namespace kv {

namespace {

const FileFilter kProjectFilter{"Orvanta 工程", {"ovproj"}};

// The error_code overload keeps an unreadable path from throwing; such a path counts as no folder.
std::optional<std::filesystem::path> existing_folder(const std::filesystem::path& p) {
  std::error_code ec;
  if (std::filesystem::is_directory(p, ec)) return p;
  return std::nullopt;
}

}  // namespace

FileDialog folder_dialog() { return FileDialog{"选择 Gerber 文件夹", {}, std::nullopt, {}}; }

FileDialog zip_dialog() {
  return FileDialog{
      "选择 Gerber ZIP 压缩包", {FileFilter{"ZIP 压缩包", {"zip"}}}, std::nullopt, {}};
}

// Opening accepts both extensions, while the save dialog offers ovproj alone.
FileDialog open_project_dialog() {
  return FileDialog{"打开 Orvanta 工程 (.ovproj)",
                    {FileFilter{"Orvanta 工程", {"ovproj", "kvcm"}}},
                    std::nullopt,
                    {}};
}

FileDialog save_project_dialog(const App& app, bool save_as) {
  FileDialog d;
  d.title = save_as ? "另存为 Orvanta 工程 (.ovproj)" : "保存 Orvanta 工程 (.ovproj)";
  d.filters = {kProjectFilter};
  // Without a usable folder start_folder stays empty, so the dialog is given no starting place.
  if (app.project_path) d.start_folder = existing_folder(app.project_path->parent_path());
  d.proposed_name = proposed_project_name(app);
  return d;
}

std::string proposed_project_name(const App& app) {
  std::filesystem::path source;
  // The project file wins over the board's source, so saving again proposes the name already in
  // use.
  if (app.project_path) {
    source = *app.project_path;
  } else if (app.board) {
    source = app.board->source_path;
  }
  const std::string name = last_component_text(source);  // empty when not UTF-8
  // Only the last extension is dropped: "demo.v2.zip" proposes "demo.v2.ovproj".
  std::string stem = name.empty() ? std::string() : std::filesystem::path(name).stem().string();
  if (stem.empty()) stem = "project";
  return stem + ".ovproj";
}

void run_file_command(App& app, const FileCommand& command, WindowRunner* runner) {
  switch (command.kind) {
    case FileCommandKind::Exit:
      // Set before the window is told to close, and also when there is no runner.
      app.exiting = true;
      if (runner) {
        runner->hide();
        runner->close();
      }
      return;
    case FileCommandKind::OpenFolderDialog:
      open_folder_dialog(app);
      return;
    case FileCommandKind::OpenZipDialog:
      // A cancelled dialog yields no path, and the command then ends without a status.
      if (auto path = app_ui(app).pick_file(zip_dialog())) open_path(app, *path);
      return;
    case FileCommandKind::OpenProjectDialog:
      if (auto path = app_ui(app).pick_file(open_project_dialog())) open_project(app, *path);
      return;
    case FileCommandKind::OpenPath:
      open_path(app, command.path);
      return;
    case FileCommandKind::OpenRecent:
      open_recent(app, command.path);
      return;
    case FileCommandKind::OpenProject:
      open_project(app, command.path);
      return;
  }
}

// Both conditions are needed: a dirty flag without a loaded board does not hold a command back.
// The command is taken by value so that parking can move it.
void run_or_park_file_command(App& app, FileCommand command, WindowRunner* runner) {
  if (app.board && app.dirty) {
    app.pending_command = std::move(command);
    return;
  }
  run_file_command(app, command, runner);
}

void open_folder_dialog(App& app) {
  if (auto folder = app_ui(app).pick_folder(folder_dialog())) open_path(app, *folder);
}

void open_recent(App& app, const std::filesystem::path& path) {
  // An existing entry starts its load directly; the missing case is handled here rather than in
  // open_path because the recent list has to change too.
  if (!file_missing(path)) {
    start_load_job(app, path, std::nullopt);
    return;
  }
  std::string name = last_component_text(path);
  // The last component can come back empty, for instance when it is not UTF-8, and the whole path
  // is then shown instead.
  if (name.empty()) name = path_text(path);
  // Applied to the file's list (another window may have changed it); a failed write only keeps
  // the entry on disk.
  (void)remove_missing_recent_folder(app.recent_folders, path);
  std::string text = fmt::format("「{}」路径已不存在，已从最近打开记录中移除", name);
  // Copied here first, because the next call moves the text away.
  app.load_message = text;
  set_status(app, ToastKind::Warning, std::move(text));
}

bool save_project(App& app, bool save_as) {
  if (!app.board) {
    set_status(app, ToastKind::Warning, "请先打开 Gerber 资料后再保存工程");
    return false;
  }
  std::filesystem::path target;
  if (save_as || !app.project_path) {
    auto chosen = app_ui(app).save_file(save_project_dialog(app, save_as));
    // Cancelling returns false without a status, so a caller that saves before going on must treat
    // false as "not saved".
    if (!chosen) return false;
    target = std::move(*chosen);
    // The desktop's save dialog does not add the type's extension as the filter promises.
    if (!target.has_extension()) target += ".ovproj";
  } else {
    target = *app.project_path;
  }
  // The project is gathered from the App and written before any state changes, so a failed write
  // leaves project_path and dirty as they were.
  auto written = save_project_json(project_of_app(app), target);
  if (!written) {
    set_status(app, ToastKind::Error, fmt::format("保存工程失败: {}", written.error()));
    return false;
  }
  // After a save under a new name, later plain saves go to this file.
  app.project_path = target;
  app.dirty = false;
  set_status(app, ToastKind::Success, fmt::format("已保存工程: {}", path_text(target)));
  return true;
}

}  // namespace kv
